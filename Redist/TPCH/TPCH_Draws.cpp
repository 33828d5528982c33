/*
 * Draws the substitution values of the 22 queries. Each query has a constant list of rules, and
 * TPCH_Draw works through it in order, handing every rule the values drawn before it, because some
 * rules must avoid an earlier result. Numbers come from the caller's two generators, which advance
 * with each draw; words come from lists that a Drawer creates on first use and seeds with the user
 * number. The sequence of rules is therefore part of the result: moving one changes which random
 * numbers the others receive.
 */
#include "TPCH_Draws.h"

#include "KXDateTime.h"
#include "KXRandom.h"
#include "TPCHDistributions.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <memory>

namespace {

// Three shapes of the same initializer: a numeric range, a word list, and a range of months with a
// shift. Each fills the fields its rules do not read with neutral values, so the order here must
// match the fields of TPCH_DRAW.
#define TPCH_D(marker, rule, lo, hi) {marker, rule, lo, hi, TPCH_NO_WORDS, 0}
#define TPCH_W(marker, rule, words) {marker, rule, 0, 0, words, 0}
#define TPCH_M(marker, lo, hi, shift) {marker, TPCH_MONTH, lo, hi, TPCH_NO_WORDS, shift}

// Counted back from 1998-12-01: a draw of 90 gives 1998-09-02.
const TPCH_DRAW kQ1[] = {TPCH_D("DELTA", TPCH_DAYS_BEFORE_END, 60, 120)};
const TPCH_DRAW kQ2[] = {TPCH_D("SIZE", TPCH_UNIFORM, 1, 50), TPCH_W("TYPE", TPCH_SYLLABLE3, TPCH_TYPES),
                         TPCH_W("REGION", TPCH_WORD, TPCH_REGIONS)};
const TPCH_DRAW kQ3[] = {TPCH_W("SEGMENT", TPCH_WORD, TPCH_SEGMENTS), TPCH_D("DATE", TPCH_DAY_OF_MARCH_1995, 1, 31)};
// The shift of -1 turns 1 to 58 into 0 to 57 months after January 1993, so the last possible month
// is October 1997.
const TPCH_DRAW kQ4[] = {TPCH_M("DATE", 1, 58, -1)};
const TPCH_DRAW kQ5[] = {TPCH_D("DATE", TPCH_YEAR, 1, 5), TPCH_W("REGION", TPCH_WORD, TPCH_REGIONS)};
const TPCH_DRAW kQ6[] = {TPCH_D("DATE", TPCH_YEAR, 1, 5), TPCH_D("DISCOUNT", TPCH_UNIFORM, 2, 9),
                         TPCH_D("QUANTITY", TPCH_UNIFORM, 24, 25)};
// The second nation is compared with the value directly before it, so nothing may be placed
// between these two rules.
const TPCH_DRAW kQ7[] = {TPCH_W("NATION1", TPCH_WORD, TPCH_NATIONS), TPCH_W("NATION2", TPCH_OTHER_WORD, TPCH_NATIONS)};
const TPCH_DRAW kQ8[] = {TPCH_W("NATION", TPCH_WORD, TPCH_NATIONS), TPCH_W("REGION", TPCH_WORD, TPCH_REGIONS),
                         TPCH_W("TYPE", TPCH_WORD, TPCH_TYPES)};
const TPCH_DRAW kQ9[] = {TPCH_W("COLOR", TPCH_WORD, TPCH_COLORS)};
// Without a shift the months start one later: February 1993 to January 1995.
const TPCH_DRAW kQ10[] = {TPCH_M("DATE", 1, 24, 0)};
const TPCH_DRAW kQ11[] = {TPCH_W("NATION", TPCH_WORD, TPCH_NATIONS)};
const TPCH_DRAW kQ12[] = {TPCH_D("DATE", TPCH_YEAR, 1, 5), TPCH_W("SHIPMODE1", TPCH_WORD, TPCH_SHIP_MODES),
                          TPCH_W("SHIPMODE2", TPCH_OTHER_WORD, TPCH_SHIP_MODES)};
const TPCH_DRAW kQ13[] = {TPCH_W("WORD1", TPCH_WORD, TPCH_WORDS1), TPCH_W("WORD2", TPCH_WORD, TPCH_WORDS2)};
const TPCH_DRAW kQ14[] = {TPCH_M("DATE", 1, 60, -1)};
const TPCH_DRAW kQ15[] = {TPCH_M("DATE", 1, 58, -1)};
// The eight sizes share one rule, and that is what makes them differ from each other: a unique
// draw avoids the earlier values of its own rule only.
const TPCH_DRAW kQ16[] = {
    TPCH_D("BRAND", TPCH_BRAND, 1, 5),    TPCH_W("TYPE", TPCH_SYLLABLE12, TPCH_TYPES),
    TPCH_D("SIZE1", TPCH_UNIQUE, 1, 50),  TPCH_D("SIZE2", TPCH_UNIQUE, 1, 50), TPCH_D("SIZE3", TPCH_UNIQUE, 1, 50),
    TPCH_D("SIZE4", TPCH_UNIQUE, 1, 50),  TPCH_D("SIZE5", TPCH_UNIQUE, 1, 50), TPCH_D("SIZE6", TPCH_UNIQUE, 1, 50),
    TPCH_D("SIZE7", TPCH_UNIQUE, 1, 50),  TPCH_D("SIZE8", TPCH_UNIQUE, 1, 50)};
const TPCH_DRAW kQ17[] = {TPCH_D("BRAND", TPCH_BRAND, 1, 5), TPCH_W("CONTAINER", TPCH_WORD, TPCH_CONTAINERS)};
const TPCH_DRAW kQ18[] = {TPCH_D("QUANTITY", TPCH_UNIFORM, 312, 315)};
const TPCH_DRAW kQ19[] = {TPCH_D("QUANTITY1", TPCH_UNIFORM, 1, 10), TPCH_D("QUANTITY2", TPCH_UNIFORM, 10, 20),
                          TPCH_D("QUANTITY3", TPCH_UNIFORM, 20, 30), TPCH_D("BRAND1", TPCH_BRAND, 1, 5),
                          TPCH_D("BRAND2", TPCH_BRAND, 1, 5),        TPCH_D("BRAND3", TPCH_BRAND, 1, 5)};
const TPCH_DRAW kQ20[] = {TPCH_D("DATE", TPCH_YEAR, 1, 5), TPCH_W("NATION", TPCH_WORD, TPCH_NATIONS),
                          TPCH_W("COLOR", TPCH_WORD, TPCH_COLORS)};
const TPCH_DRAW kQ21[] = {TPCH_W("NATION", TPCH_WORD, TPCH_NATIONS)};
// Seven different numbers from 1 to the number of words in the nation list; the words themselves
// are not used.
const TPCH_DRAW kQ22[] = {TPCH_W("I1", TPCH_UNIQUE_CODE, TPCH_NATIONS), TPCH_W("I2", TPCH_UNIQUE_CODE, TPCH_NATIONS),
                          TPCH_W("I3", TPCH_UNIQUE_CODE, TPCH_NATIONS), TPCH_W("I4", TPCH_UNIQUE_CODE, TPCH_NATIONS),
                          TPCH_W("I5", TPCH_UNIQUE_CODE, TPCH_NATIONS), TPCH_W("I6", TPCH_UNIQUE_CODE, TPCH_NATIONS),
                          TPCH_W("I7", TPCH_UNIQUE_CODE, TPCH_NATIONS)};

#undef TPCH_D
#undef TPCH_W
#undef TPCH_M

struct QueryDraws {
    const TPCH_DRAW* draws;
    int count;
};
// std::size takes the length from the array itself, so adding a rule needs no count to be updated.
#define TPCH_Q(q) {q, static_cast<int>(std::size(q))}
const QueryDraws kQueries[] = {TPCH_Q(kQ1),  TPCH_Q(kQ2),  TPCH_Q(kQ3),  TPCH_Q(kQ4),  TPCH_Q(kQ5),  TPCH_Q(kQ6),
                               TPCH_Q(kQ7),  TPCH_Q(kQ8),  TPCH_Q(kQ9),  TPCH_Q(kQ10), TPCH_Q(kQ11), TPCH_Q(kQ12),
                               TPCH_Q(kQ13), TPCH_Q(kQ14), TPCH_Q(kQ15), TPCH_Q(kQ16), TPCH_Q(kQ17), TPCH_Q(kQ18),
                               TPCH_Q(kQ19), TPCH_Q(kQ20), TPCH_Q(kQ21), TPCH_Q(kQ22)};
#undef TPCH_Q

// Equal draws of a second word before the next word of the list is taken.
const int kOtherWordTries = 64;

// The caller owns the new list. TPCH_NO_WORDS ends in the default and gives null, so a rule that
// picks words must name a list.
std::unique_ptr<CDistribution> NewWords(enumTPCHWords words)
{
    switch (words) {
    case TPCH_REGIONS: return std::make_unique<CRegionsDistribution>();
    case TPCH_NATIONS: return std::make_unique<CNations2Distribution>();
    case TPCH_TYPES: return std::make_unique<CTypesDistribution>();
    case TPCH_COLORS: return std::make_unique<CColorsDistribution>();
    case TPCH_CONTAINERS: return std::make_unique<CContainerDistribution>();
    case TPCH_SEGMENTS: return std::make_unique<CMarketSegmentDistribution>();
    case TPCH_SHIP_MODES: return std::make_unique<CSModeDistribution>();
    case TPCH_WORDS1: return std::make_unique<CWord1Distribution>();
    case TPCH_WORDS2: return std::make_unique<CWord2Distribution>();
    default: return nullptr;
    }
}

// Sets the date parts and the zero-padded text but leaves the number alone, which keeps the value
// that was drawn.
void SetDate(TPCH_VALUE& v, const kxDateTime& date)
{
    v.year = date.GetYear();
    v.month = date.GetMonth();
    v.day = date.GetDay();
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", v.year, v.month, v.day);
    v.text = text;
}

// Carries the state of one execution. The generators are held by reference and must outlive it;
// the word lists are its own and go with it.
class Drawer {
public:
    Drawer(CRandom& random, CUniqueRandom& unique, int nUser) : m_Random(random), m_Unique(unique), m_nUser(nUser) {}

    // Draw d; before: the values of the rules before it.
    TPCH_VALUE Draw(const TPCH_DRAW& d, const std::vector<TPCH_VALUE>& before, const TPCH_DRAW* rules)
    {
        TPCH_VALUE v;
        switch (d.rule) {
        case TPCH_UNIFORM: Number(v, m_Random.GetRandom(d.lo, d.hi)); break;
        case TPCH_DAYS_BEFORE_END:
            v.number = m_Random.GetRandom(d.lo, d.hi);
            SetDate(v, kxDateTime(1998, 12, 1) - kxDateTimeSpan::Days(v.number));
            break;
        case TPCH_DAY_OF_MARCH_1995:
            v.number = m_Random.GetRandom(d.lo, d.hi);
            SetDate(v, kxDateTime(1995, 3, static_cast<int>(v.number)));
            break;
        case TPCH_MONTH: {
            v.number = m_Random.GetRandom(d.lo, d.hi);
            int year = 1993, month = 1;
            // The rule's shift is added to the draw before the month is computed, always starting
            // from January 1993.
            TPCH_AddMonths(year, month, static_cast<int>(v.number) + d.shift);
            SetDate(v, kxDateTime(year, month, 1));
            break;
        }
        case TPCH_YEAR:
            v.number = m_Random.GetRandom(d.lo, d.hi);
            // A draw of 1 to 5 becomes January 1 of 1993 to 1997.
            SetDate(v, kxDateTime(1992 + static_cast<int>(v.number), 1, 1));
            break;
        case TPCH_WORD: v.text = Words(d.words).PickString(); break;
        // Reads the last value, so this rule must never be the first of a query.
        case TPCH_OTHER_WORD: v.text = OtherWord(Words(d.words), before.back().text); break;
        case TPCH_SYLLABLE3: v.text = Words(d.words).PickSyllable3(); break;
        case TPCH_SYLLABLE12: v.text = Words(d.words).PickSyllable12(); break;
        case TPCH_BRAND: {
            // Two separate statements fix which draw becomes the tens digit: 3 and then 4 give 34
            // and "Brand#34".
            const long m = m_Random.GetRandom(d.lo, d.hi);
            const long n = m_Random.GetRandom(d.lo, d.hi);
            v.number = 10 * m + n;
            char text[32];
            std::snprintf(text, sizeof text, "Brand#%02ld", v.number);
            v.text = text;
            break;
        }
        case TPCH_UNIQUE: Number(v, Unique(d, d.lo, d.hi, before, rules)); break;
        case TPCH_UNIQUE_CODE: {
            // The count of a list made for this only, neither seeded nor asked.
            const int n = NewWords(d.words)->GetWordCount();
            Number(v, Unique(d, 1, n, before, rules));
            break;
        }
        }
        return v;
    }

private:
    static void Number(TPCH_VALUE& v, long n)
    {
        v.number = n;
        v.text = std::to_string(n);
    }

    // One list per kind for the execution, seeded with the user number.
    CDistribution& Words(enumTPCHWords words)
    {
        // A reference into the array, so that the list made below is kept. A second draw from the
        // same kind continues its sequence instead of starting again from the seed.
        std::unique_ptr<CDistribution>& d = m_Words[words];
        if (!d) {
            d = NewWords(words);
            d->SetSeed(m_nUser);
        }
        return *d;
    }

    static std::string OtherWord(CDistribution& d, const std::string& first)
    {
        for (int i = 0; i < kOtherWordTries; ++i) {
            const char* word = d.PickString();
            if (first != word)
                return word;
        }
        // Reached when every try gave the first word again. Takes the word after it, with the
        // remainder leading from the last word back to the first.
        for (int i = 0; i < d.GetWordCount(); ++i)
            if (first == d.GetWord(i))
                return d.GetWord((i + 1) % d.GetWordCount());
        return d.GetWord(0);
    }

    // A value of lo..hi that no earlier draw of the same rule in this
    // execution gave (when the range holds one). A new cycle of the unique
    // generator holds every value, so its draws find one; a generator that
    // keeps repeating itself gets the smallest value left.
    long Unique(const TPCH_DRAW& d, long lo, long hi, const std::vector<TPCH_VALUE>& before, const TPCH_DRAW* rules)
    {
        // Value i was drawn by rule i, so the two lists are read with one index to pick out the
        // values of this rule.
        std::vector<long> taken;
        for (size_t i = 0; i < before.size(); ++i)
            if (rules[i].rule == d.rule)
                taken.push_back(before[i].number);
        const long size = hi - lo + 1;
        const auto free = [&taken](long v) { return std::find(taken.begin(), taken.end(), v) == taken.end(); };
        // For sizes 1 to 50 that is up to 100 tries, enough to finish a cycle already begun and go
        // through a whole new one.
        for (long tries = 0; tries < 2 * size; ++tries) {
            const long v = m_Unique.GetRandom(lo, hi);
            if (free(v))
                return v;
        }
        for (long v = lo; v <= hi; ++v)
            if (free(v))
                return v;
        // Only when the whole range is taken; a repeated value is then unavoidable.
        return m_Unique.GetRandom(lo, hi);
    }

    CRandom& m_Random;
    CUniqueRandom& m_Unique;
    int m_nUser;
    // Indexed by the word kind, so TPCH_WORDS2 has to remain the highest value of the enumeration.
    std::unique_ptr<CDistribution> m_Words[TPCH_WORDS2 + 1];
};

}  // namespace

// Returns the constant rules of a query, which the caller must not free. The count is set on both
// paths, to 0 along with null for an unknown number, so a loop over it is then simply empty.
const TPCH_DRAW* TPCH_Draws(int nQuery, int& nCount)
{
    if (nQuery < 1 || nQuery > static_cast<int>(std::size(kQueries))) {
        nCount = 0;
        return nullptr;
    }
    nCount = kQueries[nQuery - 1].count;
    return kQueries[nQuery - 1].draws;
}

// Value i of the result belongs to rule i of TPCH_Draws; an unknown query gives an empty result
// and draws nothing.
std::vector<TPCH_VALUE> TPCH_Draw(int nQuery, CRandom& random, CUniqueRandom& unique, int nUser)
{
    int count = 0;
    const TPCH_DRAW* draws = TPCH_Draws(nQuery, count);
    Drawer drawer(random, unique, nUser);
    std::vector<TPCH_VALUE> values;
    for (int i = 0; i < count; ++i)
        values.push_back(drawer.Draw(draws[i], values, draws));
    return values;
}

void TPCH_AddMonths(int& year, int& month, int nMonths)
{
    // Counts months from year 0 with January as 0, so carrying into the year is a plain division.
    // January 1993 plus 57 is 23973, which gives 1997 and remainder 9, October. Negative steps
    // work too, as long as the sum stays at or above 0.
    const int index = year * 12 + (month - 1) + nMonths;
    year = index / 12;
    month = index % 12 + 1;
}

std::string TPCH_ShortDate(int year, int month, int day)
{
    char text[48];
    // No zero padding, unlike SetDate: March 5, 1995 becomes "1995-3-5".
    std::snprintf(text, sizeof text, "%d-%d-%d", year, month, day);
    return text;
}
