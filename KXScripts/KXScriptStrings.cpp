/*
 * Turns the arguments of a script call into one text: a character code, a length, a slice, or a
 * recased, trimmed or joined string. KX_SCRIPT_IMPLEMENT gives each class its constructor, which
 * runs LoadScriptData once to list the argument descriptors. Execute later reads the arguments by
 * kind and index and writes its answer to pResult, numbers as decimal text. Every Execute here
 * returns SCRIPT_SUCCESS, and no state passes from one call to the next.
 */
#include "KXScriptStrings.h"

KX_SCRIPT_IMPLEMENT(Asc)
KX_SCRIPT_IMPLEMENT(Chr)
KX_SCRIPT_IMPLEMENT(Len)
KX_SCRIPT_IMPLEMENT(Left)
KX_SCRIPT_IMPLEMENT(Right)
KX_SCRIPT_IMPLEMENT(Mid)
KX_SCRIPT_IMPLEMENT(Lower)
KX_SCRIPT_IMPLEMENT(Upper)
KX_SCRIPT_IMPLEMENT(TrimLeft)
KX_SCRIPT_IMPLEMENT(TrimRight)
KX_SCRIPT_IMPLEMENT(Trim)
KX_SCRIPT_IMPLEMENT(Concat)

namespace {

const int S = CScriptObject::str_string;
const int L = CScriptObject::lst_listctrl;

// Shared by the three trim functions; being static, it outlives the descriptors built from it.
const wchar_t kTrimPrompt[] = L"Type the string to trim.";

}  // namespace

void CKXAsc::LoadScriptData()
{
    KXAddScriptParms(*this, {{1, S, L"String:"}, {102, S, L"Type the appropriate string."}});
}

void CKXChr::LoadScriptData()
{
    KXAddScriptParms(*this, {{1, S, L"ANSI:"}, {102, S, L"Type the appropriate ANSI numeric value."}});
}

void CKXLen::LoadScriptData()
{
    KXAddScriptParms(*this, {{1, S, L"String:"}, {102, S, L"Type the string to retrieve the length."}});
}

void CKXLeft::LoadScriptData()
{
    KXAddScriptParms(*this, {{1, S, L"String:"},
                             {2, S, L"Length:"},
                             {102, S, L"Type the string and number of characters to retrieve."}});
}

void CKXRight::LoadScriptData()
{
    KXAddScriptParms(*this, {{1, S, L"String:"},
                             {2, S, L"Length:"},
                             {102, S, L"Type the string and length of criteria."}});
}

void CKXMid::LoadScriptData()
{
    KXAddScriptParms(*this, {{1, S, L"String:"},
                             {2, S, L"Start:"},
                             {3, S, L"Length:"},
                             {102, S, L"Type the retrieval criteria."}});
}

void CKXLower::LoadScriptData()
{
    KXAddScriptParms(*this, {{1, S, L"String:"}, {102, S, L"Type the string to convert to lowercase."}});
}

void CKXUpper::LoadScriptData()
{
    KXAddScriptParms(*this, {{1, S, L"String value:"}});
}

void CKXTrimLeft::LoadScriptData()
{
    KXAddScriptParms(*this, {{1, S, L"String:"}, {102, S, kTrimPrompt}});
}

void CKXTrimRight::LoadScriptData()
{
    KXAddScriptParms(*this, {{1, S, L"String:"}, {102, S, kTrimPrompt}});
}

void CKXTrim::LoadScriptData()
{
    KXAddScriptParms(*this, {{1, S, L"String:"}, {102, S, kTrimPrompt}});
}

void CKXConcat::LoadScriptData()
{
    // Field 1 appears twice on purpose: once as the string to type and once as the list that
    // collects the strings.
    KXAddScriptParms(*this, {{1, S, L"String:"},
                             {1, L, L"String"},
                             {102, S, L"Type the appropriate string(s) to concatenate and click on the add button."}});
}

int CKXAsc::Execute(KXString* pResult)
{
    // The first character's full code; an empty string gives 0.
    pResult->Format(L"%d", static_cast<int>(GetStrParm(0).GetAt(0)));
    return SCRIPT_SUCCESS;
}

// Worked values: 321 & 0xFF is 65, the same character as 65 itself; 256 leaves 0 and so an empty
// result; 233 passes through -23 as a signed char.
int CKXChr::Execute(KXString* pResult)
{
    // Only the low 8 bits count, taken as a signed narrow character; a zero
    // character gives an empty text rather than an embedded terminator.
    const char ch = static_cast<char>(static_cast<signed char>(GetIntParm(0) & 0xFF));
    if (ch == 0)
        pResult->Empty();
    else
        *pResult = ch;
    return SCRIPT_SUCCESS;
}

int CKXLen::Execute(KXString* pResult)
{
    pResult->Format(L"%d", GetStrParm(0).GetLength());
    return SCRIPT_SUCCESS;
}

// Arguments are numbered per kind, so the second argument of the call, the length, is integer 0
// and not integer 1.
int CKXLeft::Execute(KXString* pResult)
{
    *pResult = GetStrParm(0).Left(GetIntParm(0));
    return SCRIPT_SUCCESS;
}

int CKXRight::Execute(KXString* pResult)
{
    *pResult = GetStrParm(0).Right(GetIntParm(0));
    return SCRIPT_SUCCESS;
}

int CKXMid::Execute(KXString* pResult)
{
    const KXString text = GetStrParm(0);
    const int start = GetIntParm(0);
    // A count of 3 is passed on as the length; 0 or -1 selects the Mid without a length, so a
    // count below 1 means no limit rather than an empty slice.
    const int count = GetIntParm(1);
    *pResult = count < 1 ? text.Mid(start) : text.Mid(start, count);
    return SCRIPT_SUCCESS;
}

// The argument is copied first and the copy is changed in place, so the stored parameter keeps its
// case. Upper and the trims work the same way.
int CKXLower::Execute(KXString* pResult)
{
    *pResult = GetStrParm(0);
    pResult->MakeLower();
    return SCRIPT_SUCCESS;
}

int CKXUpper::Execute(KXString* pResult)
{
    *pResult = GetStrParm(0);
    pResult->MakeUpper();
    return SCRIPT_SUCCESS;
}

int CKXTrimLeft::Execute(KXString* pResult)
{
    *pResult = GetStrParm(0);
    pResult->TrimLeft();
    return SCRIPT_SUCCESS;
}

int CKXTrimRight::Execute(KXString* pResult)
{
    *pResult = GetStrParm(0);
    pResult->TrimRight();
    return SCRIPT_SUCCESS;
}

int CKXTrim::Execute(KXString* pResult)
{
    *pResult = GetStrParm(0);
    // Each call works on its own end of the text, so the order of the two does not affect the
    // result.
    pResult->TrimRight();
    pResult->TrimLeft();
    return SCRIPT_SUCCESS;
}

int CKXConcat::Execute(KXString* pResult)
{
    // Unlike the other functions, this one never clears pResult. With "x" already in it and the
    // arguments "a" and "b" the result is "xab"; with no arguments it stays as it was.
    for (int i = 0; i < GetStrCnt(); ++i)
        *pResult += GetStrParm(i);
    return SCRIPT_SUCCESS;
}
