// Parser of script texts.
//
// Grammar (positions in messages count characters from 1):
//
//   text      = { call | any character }
//   call      = "$KX" name [ "(" [ argument { "," argument } ] ")" ]
//   name      = letter { letter | digit | "_" }
//   argument  = value [ ":" modifier ]
//   value     = { call | quoted | group | any character but , : ( ) " }
//   modifier  = { call | quoted | group | any character but , ( ) " }
//   group     = "(" { call | quoted | group | any character but ( ) " } ")"
//   quoted    = '"' { any character but " or \ | '\"' | '\\' | "\" } '"'
//
// - Outside calls everything is plain text, quotes included.
// - Names compare without regard to letter case. A name not followed by "("
//   is a call without arguments when it names a function, and plain text
//   otherwise; "$KX" not followed by a letter is plain text.
// - Unquoted white space at both ends of a value and of a modifier is
//   dropped. Quoted text is taken as written, without its quotes and with
//   \" and \\ read as " and \; a call inside it is not evaluated.
// - A group keeps its parentheses; commas and colons inside it are text.
// - "()" and "( )" hold no argument; "(,)" holds two empty ones.
// - Errors: a name followed by "(" that names no function, a call without its
//   ")", a quote without its end, calls nested more than MAX_DEPTH deep.
#include "KXScriptParser.h"

#include <cwchar>
#include <cwctype>

namespace {

bool IsNameStart(wchar_t c)
{
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}

bool IsNameChar(wchar_t c)
{
    return IsNameStart(c) || (c >= L'0' && c <= L'9') || c == L'_';
}

const wchar_t kPrefix[] = L"$KX";
const size_t kPrefixLen = 3;

// A piece of an argument before white space is dropped.
struct RawPiece {
    enum Kind { Plain, Quoted, Call } kind;
    std::wstring text;
    std::unique_ptr<KXScriptCall> call;
};

void AppendPlain(std::vector<RawPiece>& pieces, wchar_t ch)
{
    if (pieces.empty() || pieces.back().kind != RawPiece::Plain)
        pieces.push_back(RawPiece{RawPiece::Plain, std::wstring(), nullptr});
    pieces.back().text += ch;
}

void AppendText(KXScriptSeq& seq, const std::wstring& text)
{
    if (text.empty())
        return;
    if (!seq.empty() && !seq.back().call)
        seq.back().text += text;
    else
        seq.push_back(KXScriptNode{text, nullptr});
}

// Drops unquoted white space at both ends and turns the pieces into nodes.
void Finish(std::vector<RawPiece>& pieces, KXScriptSeq& out)
{
    if (!pieces.empty() && pieces.front().kind == RawPiece::Plain) {
        std::wstring& t = pieces.front().text;
        size_t n = 0;
        while (n < t.size() && std::iswspace(t[n]))
            ++n;
        t.erase(0, n);
    }
    if (!pieces.empty() && pieces.back().kind == RawPiece::Plain) {
        std::wstring& t = pieces.back().text;
        while (!t.empty() && std::iswspace(t.back()))
            t.pop_back();
    }
    for (RawPiece& piece : pieces) {
        if (piece.kind == RawPiece::Call)
            out.push_back(KXScriptNode{std::wstring(), std::move(piece.call)});
        else
            AppendText(out, piece.text);
    }
}

}  // namespace

bool KXScriptMayHaveCalls(const wchar_t* text)
{
    return text && std::wcsstr(text, kPrefix) != nullptr;
}

bool KXScriptParser::Fail(size_t position, const std::wstring& text)
{
    m_szError = text + L" at position " + std::to_wstring(position + 1) + L".";
    return false;
}

bool KXScriptParser::Parse(const std::wstring& text, KXScriptSeq& out)
{
    m_pText = &text;
    m_nPos = 0;
    m_szError.clear();
    out.clear();
    return ParseTop(out);
}

bool KXScriptParser::ParseTop(KXScriptSeq& out)
{
    const std::wstring& text = *m_pText;
    while (m_nPos < text.size()) {
        size_t next = text.find(kPrefix, m_nPos);
        if (next == std::wstring::npos)
            next = text.size();
        AppendText(out, text.substr(m_nPos, next - m_nPos));
        m_nPos = next;
        if (m_nPos >= text.size())
            break;
        KXScriptNode node;
        bool isCall = false;
        if (!ParseCall(node, isCall, 1))
            return false;
        if (isCall)
            out.push_back(std::move(node));
        else
            AppendText(out, node.text);
    }
    return true;
}

bool KXScriptParser::ParseCall(KXScriptNode& node, bool& isCall, int depth)
{
    const std::wstring& text = *m_pText;
    const size_t start = m_nPos;
    size_t p = start + kPrefixLen;
    isCall = false;
    if (p >= text.size() || !IsNameStart(text[p])) {
        node.text = kPrefix;
        m_nPos = p;
        return true;
    }
    while (p < text.size() && IsNameChar(text[p]))
        ++p;
    const std::wstring name = text.substr(start + kPrefixLen, p - start - kPrefixLen);
    m_nPos = p;
    const bool hasArguments = p < text.size() && text[p] == L'(';
    if (!m_IsFunction(name)) {
        if (hasArguments)
            return Fail(start, L"Unknown script function $KX" + name);
        node.text = text.substr(start, p - start);
        return true;
    }
    if (depth > MAX_DEPTH)
        return Fail(start, L"Script calls nested more than " + std::to_wstring(MAX_DEPTH) + L" deep");
    node.call.reset(new KXScriptCall);
    node.call->name = name;
    node.call->position = start;
    isCall = true;
    return !hasArguments || ParseArguments(*node.call, depth);
}

bool KXScriptParser::ParseArguments(KXScriptCall& call, int depth)
{
    const std::wstring& text = *m_pText;
    ++m_nPos;   // "("
    size_t p = m_nPos;
    while (p < text.size() && std::iswspace(text[p]))
        ++p;
    if (p < text.size() && text[p] == L')') {
        m_nPos = p + 1;
        return true;
    }
    for (;;) {
        call.args.emplace_back();
        if (!ParseArgument(call.args.back(), depth, call.position, call.name))
            return false;
        // ParseArgument stops only at "," or ")".
        if (text[m_nPos++] == L')')
            return true;
    }
}

bool KXScriptParser::ParseArgument(KXScriptArg& arg, int depth, size_t callPosition, const std::wstring& name)
{
    const std::wstring& text = *m_pText;
    std::vector<RawPiece> value, modifier;
    std::vector<RawPiece>* current = &value;
    int groups = 0;
    arg.position = m_nPos;
    for (;;) {
        if (m_nPos >= text.size())
            return Fail(callPosition, L"Missing \")\" after the arguments of $KX" + name);
        const wchar_t ch = text[m_nPos];
        if (ch == L'"') {
            std::wstring quoted;
            if (!ParseQuoted(quoted))
                return false;
            current->push_back(RawPiece{RawPiece::Quoted, quoted, nullptr});
        } else if (text.compare(m_nPos, kPrefixLen, kPrefix) == 0) {
            KXScriptNode node;
            bool isCall = false;
            if (!ParseCall(node, isCall, depth + 1))
                return false;
            if (isCall)
                current->push_back(RawPiece{RawPiece::Call, std::wstring(), std::move(node.call)});
            else
                for (wchar_t c : node.text)
                    AppendPlain(*current, c);
        } else if (groups == 0 && (ch == L',' || ch == L')')) {
            break;
        } else if (groups == 0 && ch == L':' && current == &value) {
            current = &modifier;
            arg.hasModifier = true;
            ++m_nPos;
        } else {
            if (ch == L'(')
                ++groups;
            else if (ch == L')')
                --groups;
            AppendPlain(*current, ch);
            ++m_nPos;
        }
    }
    Finish(value, arg.value);
    Finish(modifier, arg.modifier);
    return true;
}

bool KXScriptParser::ParseQuoted(std::wstring& out)
{
    const std::wstring& text = *m_pText;
    const size_t start = m_nPos++;
    while (m_nPos < text.size()) {
        const wchar_t ch = text[m_nPos];
        if (ch == L'"') {
            ++m_nPos;
            return true;
        }
        if (ch == L'\\' && m_nPos + 1 < text.size() && (text[m_nPos + 1] == L'"' || text[m_nPos + 1] == L'\\')) {
            out += text[m_nPos + 1];
            m_nPos += 2;
        } else {
            out += ch;
            ++m_nPos;
        }
    }
    return Fail(start, L"Quoted text without its closing quote");
}
