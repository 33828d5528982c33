// The parsed form of a script text: plain text and calls, each call with its
// arguments. The engine binds every call to a function object once and then
// evaluates the tree as often as it is asked.
#pragma once

#include "KXScriptObject.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct KXScriptCall;

// A piece of text: plain text, or a call whose result takes its place.
struct KXScriptNode {
    std::wstring text;
    std::unique_ptr<KXScriptCall> call;   // null for plain text
};
typedef std::vector<KXScriptNode> KXScriptSeq;

struct KXScriptArg {
    // How the engine passes the argument; ByForm: by what the value looks
    // like (an integer, a number, else a string).
    enum Kind { Int, Flt, Str, ByForm };

    KXScriptArg() = default;
    KXScriptArg(const KXScriptArg&) = delete;
    KXScriptArg(KXScriptArg&&) = default;

    KXScriptSeq value;
    KXScriptSeq modifier;
    bool hasModifier = false;
    size_t position = 0;          // offset of the argument in the text

    // Filled by the engine.
    Kind kind = ByForm;
    bool constant = false;        // no call inside: converted once
    int nValue = 0;
    double fValue = 0.0;
    KXString szValue;             // text of a constant, or scratch space
    KXString szModifier;
};

struct KXScriptCall {
    std::wstring name;            // as written
    size_t position = 0;          // offset of its "$KX"
    std::vector<KXScriptArg> args;

    // Filled by the engine: the function object and where its result goes.
    std::unique_ptr<CScriptObject, CKXScriptDLL::PFN_DeleteScriptObject> object{nullptr, nullptr};
    KXString result;
    bool setUpArguments = false;  // its set-up reads the arguments (a file path)
};

class KXScriptParser {
public:
    // Whether a name (without "$KX") is a known function; names that are not
    // and stand without "(" are plain text.
    typedef std::function<bool(const std::wstring&)> IsFunction;

    explicit KXScriptParser(IsFunction isFunction) : m_IsFunction(std::move(isFunction)) {}

    // Parses text into out; false with ErrorMsg() on a malformed text.
    bool Parse(const std::wstring& text, KXScriptSeq& out);
    const std::wstring& ErrorMsg() const { return m_szError; }

    enum { MAX_DEPTH = 64 };

private:
    bool ParseTop(KXScriptSeq& out);
    // At "$KX": parses a call into node, or leaves isCall false for text.
    bool ParseCall(KXScriptNode& node, bool& isCall, int depth);
    bool ParseArguments(KXScriptCall& call, int depth);
    bool ParseArgument(KXScriptArg& arg, int depth, size_t callPosition, const std::wstring& name);
    bool ParseQuoted(std::wstring& out);
    bool Fail(size_t position, const std::wstring& text);

    IsFunction m_IsFunction;
    const std::wstring* m_pText = nullptr;
    size_t m_nPos = 0;
    std::wstring m_szError;
};

// Whether text could hold a call (it contains "$KX").
bool KXScriptMayHaveCalls(const wchar_t* text);
