/*
 * Draws numbers, list items and strings for scripts. LoadScriptData describes the parameters,
 * PreBenchmark seeds the generators, and Execute reads the parameters of the current call and
 * draws from them. The generators are members, so successive calls continue one sequence, and
 * seeding has to come before the first draw. CKXList also keeps the last item it returned, from
 * which its SEQUENTIAL mode goes on. Two draws are used throughout: CRandom's GetRandomInt(n)
 * gives 0 to n, while GetRandom(n) counts from 1 to n.
 */
#include "KXScriptRandom.h"

#include "KXScriptLimits.h"

#include <algorithm>
#include <climits>
#include <cwchar>
#include <iterator>
#include <vector>

KX_SCRIPT_IMPLEMENT(Rand)
KX_SCRIPT_IMPLEMENT(URand)
KX_SCRIPT_IMPLEMENT(RandRange)
KX_SCRIPT_IMPLEMENT(URandRange)
KX_SCRIPT_IMPLEMENT(List)
KX_SCRIPT_IMPLEMENT(RandList)
KX_SCRIPT_IMPLEMENT(RandMultiList)
KX_SCRIPT_IMPLEMENT(URandList)
KX_SCRIPT_IMPLEMENT(RandStr)

namespace {

const int S = CScriptObject::str_string;
const int C = CScriptObject::c_constant;
const int L = CScriptObject::lst_listctrl;

// The leading base-10 number of a text (0 without one).
long LeadingNumber(const KXString& text)
{
    // Parsing stops at the first character that does not belong to the number: "12abc" gives 12. A
    // number out of range comes back as LONG_MAX or LONG_MIN.
    return std::wcstol(text, nullptr, 10);
}

void AppendChar(KXString* pResult, int code)
{
    *pResult += static_cast<char>(code);
}

}  // namespace

void CKXRand::LoadScriptData()
{
    KXAddScriptParms(*this, {{1, S, L"Number:"}, {102, S, L"Type the maximum number to return."}});
}

void CKXURand::LoadScriptData()
{
    KXAddScriptParms(*this, {{1, S, L"Number:"}, {102, S, L"Type the appropriate number."}});
}

void CKXRandRange::LoadScriptData()
{
    KXAddScriptParms(*this, {{1, S, L"Minimum:"},
                             {2, S, L"Maximum:"},
                             {102, S, L"Type the minimum and maximum limits to retrieve."}});
}

void CKXURandRange::LoadScriptData()
{
    KXAddScriptParms(*this, {{1, S, L"Minimum number:"},
                             {2, S, L"Maximum number:"},
                             {102, S, L"Type the appropriate minimum and maximum number."}});
}

void CKXRandList::LoadScriptData()
{
    KXAddScriptParms(*this, {{1, S, L"Text:"},
                             {2, S, L"Weight:"},
                             {1, L, L"Text"},
                             {2, L, L"Weight"},
                             {102, S, L"Type the text and weight of the item to retrieve."}});
}

void CKXRandMultiList::LoadScriptData()
{
    KXAddScriptParms(*this, {{1, S, L"Text:"},
                             {2, S, L"Probability:"},
                             {1, L, L"Text"},
                             {2, L, L"Probability"},
                             {102, S, L"Type the text and the probability of the item to retrieve."}});
}

void CKXURandList::LoadScriptData()
{
    KXAddScriptParms(*this, {{1, S, L"Item:"},
                             {1, L, L"Item"},
                             {102, S, L"Type the appropriate item and click on the add button."}});
}

void CKXList::LoadScriptData()
{
    KXAddScriptParms(*this, {{1, S, L"Retrieval Mode:"},
                             {2, S, L"Text:"},
                             {1, C, L"RANDOM;UNIQUE;SEQUENTIAL"},
                             {2, L, L"Text"},
                             {102, S, L"Type the retrieval mode and enter the text list."}});
}

void CKXRandStr::LoadScriptData()
{
    KXAddScriptParms(*this, {{1, S, L"Length:"},
                             {2, S, L"Mode:"},
                             {3, S, L"Minimum:"},
                             {4, S, L"Maximum:"},
                             {5, C, L"ANY;ALPHA;ALPHA_NUM;ALPHA_UPPER;ALPHA_LOWER;NUM;RANGE"},
                             {102, S, L"Type the length and retrieval criteria."}});
}

// Functions with one generator seed it before the test.
#define KX_SEED_BEFORE_TEST(Name, generator) \
    int CKX##Name::PreBenchmark()         \
    {                                     \
        generator.Seed(GetSeed());        \
        return SCRIPT_NORMAL;             \
    }

// CKXList is absent from these lines because it has two generators and a position to set up.
KX_SEED_BEFORE_TEST(Rand, m_CRandom)
KX_SEED_BEFORE_TEST(URand, m_CUniqueRandom)
KX_SEED_BEFORE_TEST(RandRange, m_CRandom)
KX_SEED_BEFORE_TEST(URandRange, m_CUniqueRandom)
KX_SEED_BEFORE_TEST(RandList, m_CRandom)
KX_SEED_BEFORE_TEST(RandMultiList, m_CRandom)
KX_SEED_BEFORE_TEST(URandList, m_CUniqueRandom)
KX_SEED_BEFORE_TEST(RandStr, m_CRandom)

int CKXList::PreBenchmark()
{
    // A repeated call while bInit is set leaves the position and both generators alone, so the
    // sequence goes on instead of starting over.
    if (m_Status.bInit)
        return SCRIPT_NORMAL;
    m_nCurrentItem = 0;
    // Each generator takes its own GetSeed() call, so swapping these two lines would change which
    // seed goes to which mode.
    m_CUniqueRandom.Seed(GetSeed());
    m_CRandom.Seed(GetSeed());
    m_Status.bInit = true;
    return SCRIPT_NORMAL;
}

int CKXRand::Execute(KXString* pResult)
{
    // Without a numeric parameter there is no upper limit to draw from, and the call fails with no
    // error text set here.
    if (GetIntCnt() == 0)
        return SCRIPT_FAILURE;
    // The limit itself can be drawn: a parameter of 5 gives 0 to 5.
    pResult->Format(L"%d", m_CRandom.GetRandomInt(GetIntParm(0)));
    return SCRIPT_SUCCESS;
}

int CKXURand::Execute(KXString* pResult)
{
    if (GetIntCnt() == 0)
        return SCRIPT_FAILURE;
    // Works like CKXRand but draws from the unique generator, whose state has to last between
    // calls.
    pResult->Format(L"%d", m_CUniqueRandom.GetRandomInt(GetIntParm(0)));
    return SCRIPT_SUCCESS;
}

int CKXRandRange::Execute(KXString* pResult)
{
    pResult->Format(L"%d", m_CRandom.GetRandomInt(GetIntParm(0), GetIntParm(1)));
    return SCRIPT_SUCCESS;
}

int CKXURandRange::Execute(KXString* pResult)
{
    pResult->Format(L"%d", m_CUniqueRandom.GetRandomInt(GetIntParm(0), GetIntParm(1)));
    return SCRIPT_SUCCESS;
}

int CKXRandList::Execute(KXString* pResult)
{
    const int n = GetStrCnt();
    // An empty list is a success with an empty text; going on would draw from a total of 0.
    if (n == 0) {
        pResult->Empty();
        return SCRIPT_SUCCESS;
    }
    std::vector<long> weights(static_cast<size_t>(n));
    long total = 0;
    for (int i = 0; i < n; ++i) {
        // Capped so that the total cannot overflow.
        const long weight = std::min<long>(LeadingNumber(GetStrModifier(i)), INT_MAX);
        // Weights below 1 count as 1, so an item with a missing, zero or unreadable weight can
        // still be chosen.
        weights[static_cast<size_t>(i)] = weight < 1 ? 1 : weight;
        total += weights[static_cast<size_t>(i)];
    }
    // Subtracts weights from r until it reaches 0 or less. With weights 1, 3 and 2 the total is 6;
    // a draw of 4 becomes 3 after the first item and 0 after the second, which is chosen. Draws of
    // 1, 2 to 4, and 5 to 6 thus select the first, second and third item.
    long r = m_CRandom.GetRandom(total);
    int chosen = 0;
    // The loop stops before the last item, which takes whatever draws remain, so chosen stays a
    // valid index.
    for (; chosen < n - 1; ++chosen) {
        r -= weights[static_cast<size_t>(chosen)];
        if (r <= 0)
            break;
    }
    *pResult = GetStrParm(chosen);
    return SCRIPT_SUCCESS;
}

int CKXRandMultiList::Execute(KXString* pResult)
{
    pResult->Empty();
    // Items are decided independently, so the result can join several of them, without a
    // separator, or be empty.
    for (int i = 0; i < GetStrCnt(); ++i) {
        long probability = LeadingNumber(GetStrModifier(i));
        // A missing or zero probability means 100, so such an item is included on each call; it
        // does not switch the item off.
        if (probability < 1)
            probability = 100;
        // With a probability of 30, draws of 1 to 30 out of 100 include the item. The draw is made
        // even at 100, so the number of draws depends on the length of the list alone.
        if (m_CRandom.GetRandom(100L) <= probability)
            *pResult += GetStrParm(i);
    }
    return SCRIPT_SUCCESS;
}

int CKXURandList::Execute(KXString* pResult)
{
    // The draw below counts from 1 and parameters from 0, hence the - 1 there; an empty list has
    // to be handled first.
    const int n = GetStrCnt();
    if (n == 0) {
        pResult->Empty();
        return SCRIPT_SUCCESS;
    }
    *pResult = GetStrParm(static_cast<int>(m_CUniqueRandom.GetRandom(static_cast<long>(n))) - 1);
    return SCRIPT_SUCCESS;
}

int CKXList::Execute(KXString* pResult)
{
    const KXString mode = GetStrParm(0);
    const int n = GetStrCnt();
    // Parameter 0 is the mode, so the items are 1 to n - 1 and a count of 1 means an empty list.
    // This returns before the mode is looked at, so an unknown mode is not reported for an empty
    // list.
    if (n <= 1) {
        pResult->Empty();
        return SCRIPT_SUCCESS;
    }
    int item;
    if (mode == L"RANDOM") {
        // The 1-based draw is already the index of the item, because the mode occupies index 0.
        item = static_cast<int>(m_CRandom.GetRandom(static_cast<long>(n - 1)));
    } else if (mode == L"UNIQUE") {
        item = static_cast<int>(m_CUniqueRandom.GetRandom(static_cast<long>(n - 1)));
    } else if (mode == L"SEQUENTIAL") {
        // The position starts at 0, so the first call returns item 1. With three items n is 4 and
        // the calls give 1, 2, 3 and 1 again. The wrap also covers a list shorter than the one in
        // the previous call.
        item = m_nCurrentItem + 1;
        if (item > n - 1)
            item = 1;
    } else {
        SetErrorMsg(mode + L" is an unknown mode.");
        return SCRIPT_FAILURE;
    }
    *pResult = GetStrParm(item);
    // Stored in the other modes too, so a SEQUENTIAL call continues after the item last returned,
    // however it was chosen.
    m_nCurrentItem = item;
    return SCRIPT_SUCCESS;
}

int CKXRandStr::Execute(KXString* pResult)
{
    static const wchar_t* const kModes[] = {L"ANY", L"ALPHA", L"ALPHA_NUM", L"ALPHA_UPPER", L"ALPHA_LOWER",
                                            L"NUM", L"RANGE"};
    // A negative length is refused here, before the casts to unsigned types below would turn it
    // into a huge one. A length of 0 gives an empty text.
    const int length = GetIntParm(0);
    if (length < 0)
        return SCRIPT_FAILURE;
    pResult->Empty();
    // The mode may be omitted and its case does not matter.
    KXString mode = GetStrCnt() >= 1 ? GetStrParm(0) : KXString(L"ANY");
    mode.MakeUpper();
    // Unknown modes are rejected here, so the chain of branches below needs no final else. A new
    // mode has to be added both to kModes and to that chain.
    if (std::none_of(std::begin(kModes), std::end(kModes), [&](const wchar_t* known) { return mode == known; })) {
        SetErrorMsg(KXString(L"$KXRandStr - Unknown Constant(") + mode +
                    L")\nAvailable Constants(ANY,ALPHA,ALPHA_UPPER,ALPHA_LOWER,ALPHA_NUM,NUM,RANGE)");
        return SCRIPT_FAILURE;
    }
    // A text too long is refused before it is made; one that fits is made
    // in one allocation. RANGE without both bounds makes none.
    if (mode != L"RANGE" || GetStrCnt() == 3) {
        if (!KXScriptFitsText(*this, static_cast<unsigned long long>(length)))
            return SCRIPT_FAILURE;
        pResult->m_strimpl.reserve(static_cast<size_t>(length));
    }
    CRandom& random = m_CRandom;
    if (mode == L"ANY") {
        // Gives the codes 48 to 127, starting at the digit 0.
        for (int i = 0; i < length; ++i)
            AppendChar(pResult, random.GetRandomInt(79) + 48);
    } else if (mode == L"ALPHA") {
        // Two draws for each character: the first chooses the case, the second the letter. 97 and
        // 65 are the codes of a and A.
        for (int i = 0; i < length; ++i)
            AppendChar(pResult, random.GetRandomInt(1) ? random.GetRandomInt(25) + 97 : random.GetRandomInt(25) + 65);
    } else if (mode == L"ALPHA_NUM") {
        for (int i = 0; i < length; ++i) {
            // The kind of character is drawn first, so digits come up as often as capitals or
            // small letters, although there are 10 of them against 26.
            switch (random.GetRandomInt(2)) {
            case 0:
                AppendChar(pResult, random.GetRandomInt(25) + 65);
                break;
            case 1:
                AppendChar(pResult, random.GetRandomInt(25) + 97);
                break;
            default:
                AppendChar(pResult, random.GetRandomInt(9) + 48);
                break;
            }
        }
    } else if (mode == L"ALPHA_UPPER") {
        for (int i = 0; i < length; ++i)
            AppendChar(pResult, random.GetRandomInt(25) + 65);
    } else if (mode == L"ALPHA_LOWER") {
        for (int i = 0; i < length; ++i)
            AppendChar(pResult, random.GetRandomInt(25) + 97);
    } else if (mode == L"NUM") {
        for (int i = 0; i < length; ++i)
            AppendChar(pResult, random.GetRandomInt(9) + 48);
    } else if (mode == L"RANGE") {
        // A count of 3 is the mode and the two bounds. With another count RANGE succeeds with an
        // empty text.
        if (GetStrCnt() == 3) {
            // Codes lo..hi-1; wide bounds are computed without overflow.
            const long long lo = LeadingNumber(GetStrParm(1));
            const long long hi = LeadingNumber(GetStrParm(2));
            // Bounds of 65 and 70 give a span of 4, so the codes drawn are 65 to 69 and the
            // maximum itself is left out. The mask below keeps the low byte, so that 321 becomes
            // 65.
            const int span = static_cast<int>(std::clamp<long long>(hi - lo - 1, INT_MIN, INT_MAX));
            for (int i = 0; i < length; ++i)
                AppendChar(pResult, static_cast<int>((lo + random.GetRandomInt(span)) & 0xFF));
        }
    }
    return SCRIPT_SUCCESS;
}
