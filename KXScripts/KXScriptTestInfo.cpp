/*
 * Reports facts of the running test as decimal text and does small arithmetic on the arguments.
 * The user, run, iteration and load functions all go through TestValue, which calls one getter of
 * the test parameters; scale and node numbers come from the evaluating job and its driver, with
 * fixed answers when there is none. Sum and Prod share WriteTotal. Format picks a formatter by the
 * number of integers, because a variadic call needs its argument count at compile time.
 */
#include "KXScriptTestInfo.h"

#include "KXDriverBase.h"
#include "KXScriptLimits.h"
#include "KXTestParms.h"
#include "KXXact.h"

#include <array>
#include <climits>
#include <cmath>
#include <utility>

KX_SCRIPT_IMPLEMENT(UserID)
KX_SCRIPT_IMPLEMENT(RunID)
KX_SCRIPT_IMPLEMENT(NumberOfIterations)
KX_SCRIPT_IMPLEMENT(Userload)
KX_SCRIPT_IMPLEMENT(MaxUserload)
KX_SCRIPT_IMPLEMENT(PrevUserload)
KX_SCRIPT_IMPLEMENT(NextUserload)
KX_SCRIPT_IMPLEMENT(Scale)
KX_SCRIPT_IMPLEMENT(Node)
KX_SCRIPT_IMPLEMENT(MaxNode)
KX_SCRIPT_IMPLEMENT(Sum)
KX_SCRIPT_IMPLEMENT(Prod)
KX_SCRIPT_IMPLEMENT(Format)

namespace {

const int S = CScriptObject::str_string;
const int L = CScriptObject::lst_listctrl;
// Sizes both the formatter table and the value array in CKXFormat::Execute. The prompt and the
// syntax text mention 16 in words and have to follow a change.
const int kMaxFormatNumbers = 16;

// One value of the test parameters as "%d".
int TestValue(CScriptObject& object, KXString* pResult, int (CTestParms::*get)() const)
{
    CTestParms* pParms = object.GetTestParms();
    // Without test parameters the call fails and pResult keeps what it held.
    if (!pParms)
        return CScriptObject::SCRIPT_FAILURE;
    pResult->Format(L"%d", (pParms->*get)());
    return CScriptObject::SCRIPT_SUCCESS;
}

// The evaluating job's driver, or null.
CDriverBase* Driver(const CScriptObject& object)
{
    CXact* pXact = object.GetXact();
    return pXact ? pXact->GetDriver() : nullptr;
}

// Guards casts to int, since converting a double outside the range is undefined. NaN fails both
// comparisons and so counts as not fitting.
bool FitsInt(double value)
{
    return value >= static_cast<double>(INT_MIN) && value <= static_cast<double>(INT_MAX);
}

// A total as "%.f" when it is a whole number within int, else "%f".
int WriteTotal(CScriptObject& object, KXString* pResult, bool product)
{
    // The neutral start value is also the answer for no arguments: 0 for a sum, 1 for a product.
    double total = product ? 1.0 : 0.0;
    for (int i = 0; i < object.GetFltCnt(); ++i)
        total = product ? total * object.GetFltParm(i) : total + object.GetFltParm(i);
    // FitsInt must come first, as it keeps the cast after it in range. 1.5 + 2.5 prints "4", 1.5 +
    // 2 prints "3.500000", and 3000000000 is whole but beyond a 32-bit int, so it prints
    // "3000000000.000000".
    const bool whole = FitsInt(total) && total == static_cast<double>(static_cast<int>(total));
    pResult->Format(whole ? L"%.f" : L"%f", total);
    return CScriptObject::SCRIPT_SUCCESS;
}

typedef void (*FormatInts)(KXString&, const wchar_t*, const int*);

// For three integers the pack expands to out.Format(format, values[0], values[1], values[2]).
template <size_t... I>
void FormatWith(KXString& out, const wchar_t* format, const int* values, std::index_sequence<I...>)
{
    out.Format(format, values[I]...);
}

template <size_t N>
void FormatN(KXString& out, const wchar_t* format, const int* values)
{
    FormatWith(out, format, values, std::make_index_sequence<N>());
}

// kFormatters[k - 1] formats k integers.
template <size_t... N>
constexpr std::array<FormatInts, sizeof...(N)> MakeFormatters(std::index_sequence<N...>)
{
    // N runs from 0 to 15, so the entries are FormatN<1> to FormatN<16>.
    return {{&FormatN<N + 1>...}};
}
constexpr auto kFormatters = MakeFormatters(std::make_index_sequence<kMaxFormatNumbers>());

}  // namespace

int CKXUserID::Execute(KXString* pResult) { return TestValue(*this, pResult, &CTestParms::GetUserID); }
int CKXRunID::Execute(KXString* pResult) { return TestValue(*this, pResult, &CTestParms::GetRunID); }
int CKXNumberOfIterations::Execute(KXString* pResult)
{
    return TestValue(*this, pResult, &CTestParms::GetNumberOfIterations);
}
int CKXUserload::Execute(KXString* pResult) { return TestValue(*this, pResult, &CTestParms::GetUserLoad); }
int CKXMaxUserload::Execute(KXString* pResult) { return TestValue(*this, pResult, &CTestParms::GetMaxUserLoad); }
int CKXPrevUserload::Execute(KXString* pResult) { return TestValue(*this, pResult, &CTestParms::GetPrevUserLoad); }
int CKXNextUserload::Execute(KXString* pResult) { return TestValue(*this, pResult, &CTestParms::GetNextUserLoad); }

int CKXScale::Execute(KXString* pResult)
{
    CXact* pXact = GetXact();
    // Cuts toward zero: 2.9 gives 2 and -2.9 gives -2. Without a job the scale is 0.
    const double scale = pXact ? std::trunc(pXact->GetScale()) : 0.0;
    // Values beyond int are clamped to the nearer limit instead of being cast; NaN is not below 0
    // and ends at INT_MAX.
    pResult->Format(L"%d", FitsInt(scale) ? static_cast<int>(scale) : (scale < 0 ? INT_MIN : INT_MAX));
    return SCRIPT_SUCCESS;
}

int CKXNode::Execute(KXString* pResult)
{
    CDriverBase* pDriver = Driver(*this);
    // Without a driver the test counts as node 1 of 1, so this does not fail.
    pResult->Format(L"%d", pDriver ? pDriver->GetNodeNumber() : 1);
    return SCRIPT_SUCCESS;
}

int CKXMaxNode::Execute(KXString* pResult)
{
    CDriverBase* pDriver = Driver(*this);
    pResult->Format(L"%d", pDriver ? pDriver->GetMaxNodesNumber() : 1);
    return SCRIPT_SUCCESS;
}

void CKXSum::LoadScriptData()
{
    KXAddScriptParms(*this, {{1, S, L"Number:"},
                             {1, L, L"Number"},
                             {102, S, L"Type the number to sum then click the add button."}});
}

void CKXProd::LoadScriptData()
{
    KXAddScriptParms(*this, {{1, S, L"Number(s):"},
                             {1, L, L"Number"},
                             {102, S, L"Type the numbers to multiply and click on the add button."}});
}

void CKXFormat::LoadScriptData()
{
    KXAddScriptParms(*this, {{1, S, L"Format String:"},
                             {2, S, L"Number:"},
                             {1, L, L"Number"},
                             {102, S, L"Select up to 16 numbers to be formatted."}});
}

int CKXSum::Execute(KXString* pResult) { return WriteTotal(*this, pResult, false); }
int CKXProd::Execute(KXString* pResult) { return WriteTotal(*this, pResult, true); }

int CKXFormat::Execute(KXString* pResult)
{
    const KXString format = GetStrParm(0);
    const int count = GetIntCnt();
    // Must precede the copy loop and the table lookup, both of which have room for 16.
    if (count > kMaxFormatNumbers) {
        SetErrorMsg(L"Maximum Parameters Exceeded");
        return SCRIPT_FAILURE;
    }
    // Handled apart because count - 1 would index before the table; the result is empty even if
    // the format holds plain text.
    if (count == 0) {
        pResult->Empty();
        return SCRIPT_SUCCESS;
    }
    // The format comes from the script, and a conversion without a matching argument is undefined
    // in a variadic call, so this check has to stay ahead of the formatter.
    if (!KXScriptFitsFormat(*this, format))
        return SCRIPT_FAILURE;
    int values[kMaxFormatNumbers];
    for (int i = 0; i < count; ++i)
        values[i] = GetIntParm(i);
    kFormatters[static_cast<size_t>(count - 1)](*pResult, format, values);
    return SCRIPT_SUCCESS;
}
