// The script engine: prepares texts into their parsed form with one function
// object per call, runs the phase steps of those objects and evaluates the
// texts from the parsed form.
#include "KXScriptEngine.h"

#include "KXScriptParser.h"
#include "KXTestParms.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cwctype>
#include <exception>
#include <mutex>
#include <new>
#include <stdexcept>
#include <unordered_map>
#include <utility>

namespace {

const wchar_t kScriptLibrary[] = L"KXScripts";

// The script library, loaded on first use and kept loaded for the process.
const CKXScriptDLL* GetScriptLibrary(KXString& error)
{
    static std::mutex lock;
    static CKXScriptDLL* pLibrary = nullptr;
    std::lock_guard<std::mutex> guard(lock);
    // A failed load is not remembered, so the next call tries again. The loaded library is not
    // freed, because function objects need its code until they are deleted.
    if (!pLibrary) {
        std::unique_ptr<CKXScriptDLL> candidate(new CKXScriptDLL);
        if (!candidate->Load(kScriptLibrary)) {
            error = candidate->GetErrorMsg();
            return nullptr;
        }
        pLibrary = candidate.release();
    }
    return pLibrary;
}

// Accepts a whole number with an optional sign and spaces around it, and nothing else: " -12 "
// gives -12, while "12a", "+" and an empty text fail. On failure out is unchanged.
bool ParseInt(const wxString& text, int& out)
{
    size_t i = 0, n = text.length();
    while (i < n && std::iswspace(text[i]))
        ++i;
    while (n > i && std::iswspace(text[n - 1]))
        --n;
    bool negative = false;
    if (i < n && (text[i] == L'-' || text[i] == L'+'))
        negative = text[i++] == L'-';
    if (i == n)
        return false;
    long long value = 0;
    for (; i < n; ++i) {
        const wchar_t c = text[i];
        if (c < L'0' || c > L'9')
            return false;
        value = value * 10 + (c - L'0');
        // Checked after each digit, so value cannot overflow on long input. The magnitude
        // 2147483648 is let through here because -2147483648 is a valid int; without the minus
        // sign the later check refuses it.
        if (value > 2147483648LL)
            return false;
    }
    if (negative)
        value = -value;
    if (value > 2147483647LL)
        return false;
    out = static_cast<int>(value);
    return true;
}

// White space is dropped everywhere, so "1 000.5" reads as 1000.5. from_chars ignores the locale,
// so the decimal separator is a point on every system.
bool ParseFloat(const wxString& text, double& out)
{
    std::string narrow;
    for (wxUniChar c : text) {
        const wxUniChar::value_type v = c.GetValue();
        if (v > 127)
            return false;
        if (!std::iswspace(static_cast<wint_t>(v)))
            narrow += static_cast<char>(v);
    }
    const char* first = narrow.c_str();
    const char* last = first + narrow.size();
    // from_chars does not accept a leading plus sign.
    if (first != last && *first == '+')
        ++first;
    double value = 0.0;
    std::from_chars_result r = std::from_chars(first, last, value);
    // The end pointer refuses trailing text as in "12abc", and isfinite refuses "inf" and "nan",
    // which from_chars reads as valid numbers.
    if (r.ec != std::errc() || r.ptr != last || !std::isfinite(value))
        return false;
    out = value;
    return true;
}

KXScriptArg::Kind KindOfCode(wchar_t code)
{
    // The case of a letter makes no difference to the kind here; KindOfArgument uses it to decide
    // whether the last code repeats.
    switch (code) {
    case L'n':
    case L'N':
        return KXScriptArg::Int;
    case L'f':
    case L'F':
        return KXScriptArg::Flt;
    case L's':
    case L'S':
    case L'k':
    case L'K':
    case L'p':
    case L'P':
        return KXScriptArg::Str;
    default:
        return KXScriptArg::ByForm;
    }
}

// The kind of argument i under the function's argument codes: its letter;
// beyond the codes the last one when it is an uppercase (repeating) letter,
// else by the argument's form.
KXScriptArg::Kind KindOfArgument(const KXString& codes, size_t i)
{
    const size_t n = static_cast<size_t>(codes.GetLength());
    // With the codes "nS" argument 0 is an integer and arguments 1, 2 and beyond are strings. With
    // "ns" argument 2 has no code and goes by its form.
    if (i < n)
        return KindOfCode(codes[static_cast<int>(i)]);
    if (n > 0 && std::iswupper(codes[static_cast<int>(n - 1)]))
        return KindOfCode(codes[static_cast<int>(n - 1)]);
    return KXScriptArg::ByForm;
}

bool HasCalls(const KXScriptSeq& seq)
{
    // The top level is enough: a nested call sits inside the arguments of a call that is found
    // here already.
    for (const KXScriptNode& node : seq)
        if (node.call)
            return true;
    return false;
}

void AppendText(const KXScriptSeq& seq, wxString& out)
{
    for (const KXScriptNode& node : seq)
        out += node.text;
}

KXString CallLabel(const KXScriptCall& call)
{
    // Positions count from 0 in the parsed form and from 1 in messages.
    return KXString(L"$KX") + KXString(call.name) + L" at position " + KXString(std::to_wstring(call.position + 1));
}

KXString CallFailure(const KXScriptCall& call, const KXString& text)
{
    if (text.IsEmpty())
        return CallLabel(call) + L" failed.";
    return CallLabel(call) + L": " + text;
}

KXString ValueLimit(size_t nLimit)
{
    return KXString(L"a script value may be (") + KXString(std::to_wstring(nLimit)) + L" characters).";
}

const wchar_t kNoMemoryForValue[] = L"there is not enough memory for its value.";
const wchar_t kNoMemoryForScript[] = L"There is not enough memory to evaluate the script.";

// Scratch texts longer than this are given back once used, so that one
// huge value does not stay with the engine.
const size_t kKeptScratch = 64 * 1024;

void ReleaseScratch(wxString& text)
{
    // clear alone may keep the buffer, and swapping with an empty text gives it back. Smaller
    // buffers are kept so that repeated evaluations need not allocate again.
    if (text.capacity() > kKeptScratch)
        wxString().swap(text);
    else
        text.clear();
}

}  // namespace

// A prepared text.
struct KXScriptStatement {
    // The nodes own the calls and the list below only points to them, so seq must not change once
    // Bind has filled the list.
    KXScriptSeq seq;
    std::vector<KXScriptCall*> calls;     // every call, in text order
    wxString output;                      // scratch space of Execute
};

struct KXScriptEngineState {
    std::unordered_map<int, std::unique_ptr<KXScriptStatement>> statements;
    // Handles start at 1 because 0 tells the caller that a text has no calls. They are not reused
    // after removal.
    int nNextHandle = 1;
    // Counts the seeds given out, so that two calls of GetSeed do not start from the same input.
    std::uint64_t nSeeds = 0;
    std::unique_ptr<CTestParms> pDefaultParms;
    CXact* pXact = nullptr;               // the job of the evaluation under way
    size_t nMaxTextLength = CKXScriptEngine::MAX_TEXT_LENGTH;
};

namespace {

// Evaluation of prepared texts for one engine. No text it makes grows
// beyond the engine's longest text; a value that cannot be allocated fails
// the evaluation like any other failure of a call.
class Evaluator {
public:
    // Keeps references only, so it is cheap to make for one evaluation; state and error must
    // outlive it.
    Evaluator(KXScriptEngineState& state, KXString& error) : m_State(state), m_szError(error) {}

    // Appends to out instead of replacing it. The length is checked before a text is added: with a
    // limit of 10, 8 characters present and 3 to come, 11 is too long and out keeps its 8. On
    // failure out may hold a partial text, which callers must not use.
    bool Seq(const KXScriptSeq& seq, wxString& out)
    {
        for (const KXScriptNode& node : seq) {
            if (node.call) {
                if (!Call(*node.call, out))
                    return false;
            } else if (out.length() + node.text.size() > m_State.nMaxTextLength) {
                m_szError =
                    KXString(L"The script's text would be longer than ") + ValueLimit(m_State.nMaxTextLength);
                return false;
            } else {
                out += node.text;
            }
        }
        return true;
    }

    // Puts the evaluated arguments of call on its object's stacks.
    bool Arguments(KXScriptCall& call)
    {
        CScriptObject* pObject = call.object.get();
        pObject->ClearStack();
        size_t total = 0;
        for (size_t i = 0; i < call.args.size(); ++i) {
            KXScriptArg& arg = call.args[i];
            // Arguments without calls were filled in and converted by Bind and are used again. The
            // others are evaluated anew, which runs their nested calls before the outer function.
            if (!arg.constant) {
                arg.szValue.Empty();
                arg.szModifier.Empty();
                if (!Seq(arg.value, arg.szValue.m_strimpl) || !Seq(arg.modifier, arg.szModifier.m_strimpl))
                    return false;
            }
            // Together the arguments are no longer than one value may be.
            total += arg.szValue.GetLength() + arg.szModifier.GetLength();
            // The sum counts, not the single argument: with a limit of 100, arguments of 60 and 50
            // characters fail at 110 although each would fit.
            if (total > m_State.nMaxTextLength) {
                m_szError = CallFailure(call, KXString(L"its arguments are longer than ") +
                                                  ValueLimit(m_State.nMaxTextLength));
                return false;
            }
            // Convert works on a local kind, because arg.kind must stay ByForm for the next
            // evaluation, when the same argument may give a text of another form.
            KXScriptArg::Kind kind = arg.kind;
            if (!arg.constant && !Convert(call, i, kind))
                return false;
            Push(pObject, kind, arg);
        }
        return true;
    }

    // Gives back what the call's evaluation holds: its arguments on the
    // stacks, their texts and its result.
    static void Release(KXScriptCall& call)
    {
        ReleaseArguments(call);
        ReleaseScratch(call.result.m_strimpl);
    }

    static void ReleaseArguments(KXScriptCall& call)
    {
        // The stacks are cleared first, then the texts. Constant arguments keep theirs, since
        // nothing would fill them again.
        call.object->ClearStack();
        for (KXScriptArg& arg : call.args) {
            if (arg.constant)
                continue;
            ReleaseScratch(arg.szValue.m_strimpl);
            ReleaseScratch(arg.szModifier.m_strimpl);
        }
    }

private:
    // Wraps Run so that the call's arguments and result are released after success and failure
    // alike. When a nested call fails, its own message stays, because the outer call returns
    // without writing another.
    bool Call(KXScriptCall& call, wxString& out)
    {
        bool ok = false;
        try {
            ok = Run(call, out);
        } catch (const std::bad_alloc&) {
            m_szError = CallFailure(call, kNoMemoryForValue);
        } catch (const std::length_error&) {
            m_szError = CallFailure(call, kNoMemoryForValue);
        }
        Release(call);
        return ok;
    }

    bool Run(KXScriptCall& call, wxString& out)
    {
        // The arguments come before the object is set up for execution, as evaluating them runs
        // other functions.
        if (!Arguments(call))
            return false;
        CScriptObject* pObject = call.object.get();
        pObject->SetXact(m_State.pXact);
        // Removes the message of an earlier run, so that a failure now cannot report an old text.
        pObject->ClearErrorMsg();
        call.result.Empty();
        // Preset to failure, so an exception caught below ends in the same error branch as a
        // function that reports failure itself.
        int rc = CScriptObject::SCRIPT_FAILURE;
        try {
            rc = pObject->Execute(&call.result);
        } catch (const std::bad_alloc&) {
            pObject->SetErrorMsg(kNoMemoryForValue);
        } catch (const std::length_error&) {
            pObject->SetErrorMsg(kNoMemoryForValue);
        } catch (const std::exception& e) {
            pObject->SetErrorMsg(KXString(e.what()));
        }
        if (rc == CScriptObject::SCRIPT_FAILURE) {
            m_szError = CallFailure(call, pObject->GetErrorMsg());
            return false;
        }
        // The arguments go before the value is put in, so that they are not
        // held beside two copies of it; a value that is the whole text so
        // far becomes the text without a copy.
        ReleaseArguments(call);
        wxString& value = call.result.m_strimpl;
        if (out.length() + value.length() > m_State.nMaxTextLength) {
            m_szError = CallFailure(call, KXString(L"its value would make the text longer than ") +
                                              ValueLimit(m_State.nMaxTextLength));
            return false;
        }
        // After the swap, value holds the old buffer of out, which Release then clears or gives
        // back.
        if (out.empty())
            out.swap(value);
        else
            out += value;
        return true;
    }

    static void Push(CScriptObject* pObject, KXScriptArg::Kind kind, KXScriptArg& arg)
    {
        // Only strings pass a modifier on its own; for numbers Convert has already made it part of
        // the text it read. A constant argument is copied because later evaluations need it again.
        switch (kind) {
        case KXScriptArg::Int:
            pObject->PushIntParm(arg.nValue);
            break;
        case KXScriptArg::Flt:
            pObject->PushFltParm(arg.fValue);
            break;
        default:
            // An evaluated text is made anew for every call: the stack takes
            // it without a copy.
            if (arg.constant)
                pObject->PushStrParm(arg.szValue, arg.szModifier);
            else
                pObject->PushStrParm(std::move(arg.szValue), std::move(arg.szModifier));
            break;
        }
    }

public:
    // Converts argument i of call from its text (szValue, szModifier) to
    // its kind; a ByForm kind becomes the kind the text has.
    bool Convert(KXScriptCall& call, size_t i, KXScriptArg::Kind& kind)
    {
        if (kind == KXScriptArg::Str)
            return true;
        KXScriptArg& arg = call.args[i];
        wxString whole = arg.szValue.m_strimpl;
        // The modifier is joined again with its colon, so "1:5" for an integer argument is refused
        // as a whole instead of being read as 1.
        if (arg.hasModifier)
            whole += L":" + arg.szModifier.m_strimpl;
        if (kind == KXScriptArg::ByForm) {
            // The narrowest form is tried first: "7" becomes an integer, "7.5" a float,
            // "3000000000" a float because it exceeds the int range, and "abc" stays a string.
            // ByForm therefore cannot fail.
            if (ParseInt(whole, arg.nValue))
                kind = KXScriptArg::Int;
            else if (ParseFloat(whole, arg.fValue))
                kind = KXScriptArg::Flt;
            else
                kind = KXScriptArg::Str;
            return true;
        }
        if (kind == KXScriptArg::Int && !ParseInt(whole, arg.nValue)) {
            m_szError = CallFailure(call, Describe(i, L"an integer", whole));
            return false;
        }
        if (kind == KXScriptArg::Flt && !ParseFloat(whole, arg.fValue)) {
            m_szError = CallFailure(call, Describe(i, L"a number", whole));
            return false;
        }
        return true;
    }

private:
    // The text is quoted up to kQuoted characters.
    static KXString Describe(size_t i, const wchar_t* what, const wxString& text)
    {
        // Keeps a message readable when the refused value is very long.
        const size_t kQuoted = 80;
        const wxString shown = text.length() > kQuoted ? text.Left(kQuoted) + L"..." : text;
        return KXString(L"argument ") + KXString(std::to_wstring(i + 1)) + L" must be " + what + L", not \"" +
               KXString(shown) + L"\".";
    }

    KXScriptEngineState& m_State;
    KXString& m_szError;
};

// Creates the function object of every call in seq and converts the
// arguments that hold no call.
bool Bind(CKXScriptEngine* pEngine, KXScriptEngineState& state, const CKXScriptDLL& library, KXScriptSeq& seq,
          KXScriptStatement& statement, KXString& error)
{
    // Works down through nested calls by calling itself for the value and the modifier of every
    // argument. A failure returns at once; the objects created so far are freed with the
    // statement.
    for (KXScriptNode& node : seq) {
        if (!node.call)
            continue;
        KXScriptCall& call = *node.call;
        const CKXScriptDLL::Function* pFunction = library.Find(KXString(call.name));
        if (!pFunction) {
            error = CallFailure(call, L"unknown function.");
            return false;
        }
        // The object is stored with the library's own delete function, so that it is destroyed by
        // the module that created it.
        call.object = {pFunction->pCreate(pEngine, library.GetHandle()), pFunction->pDelete};
        // Added before the arguments are bound, so an outer call stands ahead of the calls nested
        // in it. RunPhase goes through the calls in this order.
        statement.calls.push_back(&call);
        const KXString codes = call.object->GetParmDef();
        // A code p or P marks a function whose set-up step needs its arguments; RunPhase reads
        // this flag.
        call.setUpArguments = codes.FindOneOf(L"pP") >= 0;
        for (size_t i = 0; i < call.args.size(); ++i) {
            KXScriptArg& arg = call.args[i];
            if (!Bind(pEngine, state, library, arg.value, statement, error) ||
                !Bind(pEngine, state, library, arg.modifier, statement, error))
                return false;
            arg.kind = KindOfArgument(codes, i);
            // Converting constants here saves the work on every execution and makes a wrong one,
            // such as "abc" for an integer, fail when the text is prepared. Passing arg.kind
            // itself also settles a ByForm kind for good.
            arg.constant = !HasCalls(arg.value) && !HasCalls(arg.modifier);
            if (!arg.constant)
                continue;
            AppendText(arg.value, arg.szValue.m_strimpl);
            AppendText(arg.modifier, arg.szModifier.m_strimpl);
            Evaluator evaluator(state, error);
            if (!evaluator.Convert(call, i, arg.kind))
                return false;
        }
    }
    return true;
}

}  // namespace

CKXScriptEngine::CKXScriptEngine(CTestParms* pTestParms)
    : m_nLastResult(0), m_pTestParms(nullptr), m_pState(new KXScriptEngineState)
{
    // Goes through the setter so that a null pointer gets the default parameters and m_pTestParms
    // is usable from the start.
    SetTestParms(pTestParms);
}

CKXScriptEngine::~CKXScriptEngine()
{
    // Frees the remaining statements with their function objects, without running PostBenchmark on
    // them.
    delete m_pState;
}

void CKXScriptEngine::SetTestParms(CTestParms* pTestParms)
{
    if (!pTestParms) {
        // The default object is made once and belongs to the engine. Parameters passed in stay the
        // caller's and must live as long as the engine uses them.
        if (!m_pState->pDefaultParms)
            m_pState->pDefaultParms.reset(new CTestParms);
        pTestParms = m_pState->pDefaultParms.get();
    }
    m_pTestParms = pTestParms;
}

size_t CKXScriptEngine::GetMaxTextLength() const
{
    return m_pState->nMaxTextLength;
}

void CKXScriptEngine::SetMaxTextLength(size_t nLength)
{
    // Applies from the next evaluation on, also to statements prepared earlier.
    m_pState->nMaxTextLength = nLength;
}

// The run fills the upper 32 bits and the user the lower: run 2 and user 3 start from
// 0x0000000200000003. Going through uint32 keeps a negative user ID from spreading into the run's
// half. The same run, user and order of calls give the same seeds again, so a test can be
// repeated.
int CKXScriptEngine::GetSeed()
{
    // splitmix64 over (run, user, count): independent sequences per user.
    std::uint64_t x = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(m_pTestParms->GetRunID())) << 32) |
                      static_cast<std::uint32_t>(m_pTestParms->GetUserID());
    x += ++m_pState->nSeeds * 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    x ^= x >> 31;
    // Keeps the lower 32 bits, so the seed may be negative.
    return static_cast<int>(static_cast<std::uint32_t>(x));
}

// There are three outcomes: failure with an error message, success with a handle, and success with
// handle 0 for a text without calls, which the caller uses unchanged. The handle is cleared first,
// so it is 0 after a failure too.
int CKXScriptEngine::PrepareStatement(const KXString& text, int* pHandle)
{
    if (!pHandle) {
        SetErrorMsg(L"No place for the script handle.");
        return SCRIPT_FAILURE;
    }
    *pHandle = 0;
    // A quick test that spares plain texts the parsing and the loading of the script library.
    if (!KXScriptMayHaveCalls(text))
        return SCRIPT_SUCCESS;
    KXString error;
    const CKXScriptDLL* pLibrary = GetScriptLibrary(error);
    if (!pLibrary) {
        SetErrorMsg(error);
        return SCRIPT_FAILURE;
    }
    try {
        std::unique_ptr<KXScriptStatement> statement(new KXScriptStatement);
        // The parser asks the library which names are functions, so both go by the same list.
        KXScriptParser parser([pLibrary](const std::wstring& name) { return pLibrary->Find(KXString(name)) != nullptr; });
        if (!parser.Parse(text.wx().ToStdWstring(), statement->seq)) {
            SetErrorMsg(KXString(parser.ErrorMsg()));
            return SCRIPT_FAILURE;
        }
        if (!Bind(this, *m_pState, *pLibrary, statement->seq, *statement, error)) {
            SetErrorMsg(error);
            return SCRIPT_FAILURE;
        }
        // The quick test only says that calls are possible; the parsed text can still turn out to
        // have none.
        if (statement->calls.empty())
            return SCRIPT_SUCCESS;
        // A handle is given out only once everything has been bound; before that, the unique_ptr
        // frees an unfinished statement on any way out.
        const int handle = m_pState->nNextHandle++;
        m_pState->statements[handle] = std::move(statement);
        *pHandle = handle;
        return SCRIPT_SUCCESS;
    } catch (const std::bad_alloc&) {
        SetErrorMsg(L"There is not enough memory to prepare the script.");
        return SCRIPT_FAILURE;
    } catch (const std::exception& e) {
        SetErrorMsg(KXString(L"Preparing the script failed: ") + KXString(e.what()));
        return SCRIPT_FAILURE;
    }
}


KXScriptStatement* CKXScriptEngine::FindStatement(int hStatement)
{
    auto it = m_pState->statements.find(hStatement);
    if (it == m_pState->statements.end()) {
        SetErrorMsg(KXString(L"Unknown script handle ") + KXString(std::to_wstring(hStatement)) + L".");
        return nullptr;
    }
    // The engine keeps ownership, and the pointer is valid until the statement is removed.
    return it->second.get();
}

// Runs one step on the calls of a statement in their stored order and stops at the first failure,
// so the calls after it do not get this step. Exceptions from a function become its error message
// and count as failure.
int CKXScriptEngine::RunPhase(CXact* pXact, int hStatement, int (CScriptObject::*phase)())
{
    KXScriptStatement* pStatement = FindStatement(hStatement);
    if (!pStatement)
        return SCRIPT_FAILURE;
    for (KXScriptCall* pCall : pStatement->calls) {
        CScriptObject* pObject = pCall->object.get();
        int rc = CScriptObject::SCRIPT_FAILURE;
        try {
            if (phase == &CScriptObject::PreBenchmark && pCall->setUpArguments) {
                // The set-up of a function that takes a file path sees the
                // call's arguments (it opens the file); one that cannot be
                // evaluated yet is left off, Execute reports it. Other set-ups
                // see none, so no call runs before the set-up of its own
                // function.
                KXString ignored;
                m_pState->pXact = pXact;
                Evaluator(*m_pState, ignored).Arguments(*pCall);
                m_pState->pXact = nullptr;
            } else if (phase == &CScriptObject::PreBenchmark) {
                // Arguments left from an earlier run must not be visible to the set-up.
                pObject->ClearStack();
            }
            pObject->SetXact(pXact);
            pObject->ClearErrorMsg();
            rc = (pObject->*phase)();
        } catch (const std::bad_alloc&) {
            pObject->SetErrorMsg(kNoMemoryForValue);
        } catch (const std::exception& e) {
            pObject->SetErrorMsg(KXString(e.what()));
        }
        // Repeated here because an exception during the arguments skips the reset above.
        m_pState->pXact = nullptr;
        // The set-up arguments were put on the stacks outside of Call, so nothing else would
        // release them.
        if (pCall->setUpArguments)
            Evaluator::Release(*pCall);
        if (rc == CScriptObject::SCRIPT_FAILURE) {
            SetErrorMsg(CallFailure(*pCall, pObject->GetErrorMsg()));
            return SCRIPT_FAILURE;
        }
    }
    return SCRIPT_SUCCESS;
}

// The steps belong in the order that ExecuteImmediate uses: PreBenchmark, PreIteration, Execute,
// PostIteration, PostBenchmark.
int CKXScriptEngine::PreBenchmark(CXact* pXact, int hStatement)
{
    return RunPhase(pXact, hStatement, &CScriptObject::PreBenchmark);
}

int CKXScriptEngine::PreIteration(CXact* pXact, int hStatement)
{
    return RunPhase(pXact, hStatement, &CScriptObject::PreIteration);
}

int CKXScriptEngine::PostIteration(CXact* pXact, int hStatement)
{
    return RunPhase(pXact, hStatement, &CScriptObject::PostIteration);
}

int CKXScriptEngine::PostBenchmark(CXact* pXact, int hStatement)
{
    return RunPhase(pXact, hStatement, &CScriptObject::PostBenchmark);
}

// Evaluates into the statement's scratch text and hands it over only on success, so *pResult keeps
// its old value after a failure.
int CKXScriptEngine::Execute(CXact* pXact, int hStatement, KXString* pResult)
{
    KXScriptStatement* pStatement = FindStatement(hStatement);
    if (!pStatement)
        return SCRIPT_FAILURE;
    if (!pResult) {
        SetErrorMsg(L"No place for the script's result.");
        return SCRIPT_FAILURE;
    }
    m_pState->pXact = pXact;
    pStatement->output.clear();
    KXString error;
    bool ok = false;
    try {
        // Calls handle their own lack of memory; the catches below are for the plain text between
        // them.
        ok = Evaluator(*m_pState, error).Seq(pStatement->seq, pStatement->output);
    } catch (const std::bad_alloc&) {
        error = kNoMemoryForScript;
    } catch (const std::length_error&) {
        error = kNoMemoryForScript;
    }
    m_pState->pXact = nullptr;
    if (!ok) {
        ReleaseScratch(pStatement->output);
        SetErrorMsg(error);
        return SCRIPT_FAILURE;
    }
    // The result takes the text without a copy; the scratch space gets the
    // result's old buffer.
    pResult->m_strimpl.swap(pStatement->output);
    ReleaseScratch(pStatement->output);
    return SCRIPT_SUCCESS;
}

// Takes a text through all steps at once and removes the statement again. A text without calls is
// its own result.
int CKXScriptEngine::ExecuteImmediate(CXact* pXact, KXString text, KXString* pResult)
{
    if (!pResult) {
        SetErrorMsg(L"No place for the script's result.");
        return SCRIPT_FAILURE;
    }
    int handle = 0;
    if (PrepareStatement(text, &handle) == SCRIPT_FAILURE)
        return SCRIPT_FAILURE;
    if (handle == 0) {
        *pResult = text;
        return SCRIPT_SUCCESS;
    }
    // The value waits in a local until the closing steps have succeeded as well, so *pResult is
    // not changed by a run that fails late.
    KXString value;
    int rc = PreBenchmark(pXact, handle);
    if (rc != SCRIPT_FAILURE)
        rc = PreIteration(pXact, handle);
    if (rc != SCRIPT_FAILURE)
        rc = Execute(pXact, handle, &value);
    if (rc != SCRIPT_FAILURE)
        rc = PostIteration(pXact, handle);
    // The functions that were set up are always closed; the first failure
    // is the one reported.
    const KXString firstError = m_szErrorMsg;
    // PostBenchmark stands first in the condition so that it runs even after a failure. It may
    // overwrite the error message, which is why the earlier one was saved and is put back.
    if (PostBenchmark(pXact, handle) == SCRIPT_FAILURE && rc != SCRIPT_FAILURE)
        rc = SCRIPT_FAILURE;
    else if (rc == SCRIPT_FAILURE)
        m_szErrorMsg = firstError;
    m_pState->statements.erase(handle);
    if (rc == SCRIPT_FAILURE)
        return SCRIPT_FAILURE;
    pResult->m_strimpl.swap(value.m_strimpl);
    return SCRIPT_SUCCESS;
}

int CKXScriptEngine::RemoveStatement(int hStatement)
{
    // Removal destroys the function objects without running PostBenchmark, so a caller that needs
    // the closing step must run it first. Since handles are not reused, an old one gives an error
    // instead of reaching another statement.
    if (m_pState->statements.erase(hStatement) == 0) {
        SetErrorMsg(KXString(L"Unknown script handle ") + KXString(std::to_wstring(hStatement)) + L".");
        return SCRIPT_FAILURE;
    }
    return SCRIPT_SUCCESS;
}

CKXScriptEngine* CKXScriptManager::CreateScriptEngine(CTestParms* pTestParms, const KXString& text)
{
    (void)text;
    // The caller owns the engine and gives it back through DeleteScriptEngine.
    return new CKXScriptEngine(pTestParms);
}

void CKXScriptManager::DeleteScriptEngine(CKXScriptEngine* pEngine)
{
    delete pEngine;
}

CKXScriptManager* PDNGetScriptManager()
{
    // Created on the first call, which the language makes safe between threads; callers share it
    // and must not delete it.
    static CKXScriptManager manager;
    return &manager;
}
