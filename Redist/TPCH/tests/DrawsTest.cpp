/*
 * Checks the draw rules of the TPC-H queries against conditions written out independently here,
 * then the date helpers and the constant tables. The main test pairs each query with its expected
 * markers and a predicate, and runs the predicate on repeated executions that share one pair of
 * generators, so that state carried between executions is exercised too. A second test swaps in a
 * generator that repeats itself, to reach the fallback for distinct values. The helpers compare a
 * value's number, text and date fields with one another, so a value that is right in one form and
 * wrong in another fails.
 */
#include "TPCH_Defs.h"
#include "TPCH_Draws.h"
#include "TPCHDistributions.h"

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

typedef std::vector<TPCH_VALUE> Values;

// Takes an rvalue so that a temporary distribution can be passed straight in. The sorted set gives
// quick membership tests and the prefix search of query 16; duplicate words collapse into one.
std::set<std::string> Words(CDistribution&& d)
{
    std::set<std::string> words;
    for (int i = 0; i < d.GetWordCount(); ++i)
        words.insert(d.GetWord(i));
    return words;
}

const std::set<std::string>& Nations()
{
    // Built on the first call and kept, because the predicates of several queries look nations up
    // in each of their executions.
    static const std::set<std::string> words = Words(CNations2Distribution());
    return words;
}

bool Within(long n, long lo, long hi) { return n >= lo && n <= hi; }

bool IsDate(const TPCH_VALUE& v, int year, int month, int day)
{
    char text[16];
    // Zero-padded, as in "1995-03-07": ten characters and the terminator, which fit the buffer for
    // four-digit years.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
    return v.year == year && v.month == month && v.day == day && v.text == text;
}

// The month r + shift after January 1993, as the value's date.
bool IsMonth(const TPCH_VALUE& v, int shift)
{
    // Months counted from January 1993 as 0. With shift -1, draw 1 gives index 0, 1993-01-01, and
    // draw 58 gives 57, which is 1993 + 4 and month 9 + 1: 1997-10-01. The callers check the
    // draw's range first, so the index is not negative here.
    const int index = static_cast<int>(v.number) + shift;
    return IsDate(v, 1993 + index / 12, index % 12 + 1, 1);
}

// Draws 1 to 5 stand for the years 1993 to 1997.
bool IsYear(const TPCH_VALUE& v) { return Within(v.number, 1, 5) && IsDate(v, 1992 + static_cast<int>(v.number), 1, 1); }

bool IsBrand(const TPCH_VALUE& v)
{
    // The pattern limits both digits to 1 to 5, and the comparison ties them to the number: M = 3
    // and N = 4 must give 34 and "Brand#34".
    return std::regex_match(v.text, std::regex("Brand#[1-5][1-5]")) && v.text == "Brand#" + std::to_string(v.number);
}

// Looks at the half-open index range from..to; a repeated number leaves the set smaller than the
// range.
bool Distinct(const Values& v, size_t from, size_t to)
{
    std::set<long> seen;
    for (size_t i = from; i < to; ++i)
        seen.insert(v[i].number);
    return seen.size() == to - from;
}

// The position of a marker in markers is the index holds uses for its value, so both must change
// together when a query's draw order changes.
struct DrawCase {
    int query;
    std::vector<const char*> markers;
    std::function<bool(const Values&)> holds;
};

}  // namespace

// One row per query: its markers in draw order and what every execution's
// values satisfy.
TEST(TPCHDraws, EveryQuerysRules)
{
    // Made once, outside the table, because the lambdas capture these sets by reference and run
    // for each execution; they must outlive cases.
    const auto types = Words(CTypesDistribution());
    const auto colors = Words(CColorsDistribution());
    const auto regions = Words(CRegionsDistribution());
    const auto modes = Words(CSModeDistribution());
    const DrawCase cases[] = {
        {1, {"DELTA"}, [](const Values& v) {
             // Computes the date through the calendar classes as a second opinion on the draw: 90
             // days before 1998-12-01 must be 1998-09-02.
             const kxDateTime d = kxDateTime(1998, 12, 1) - kxDateTimeSpan::Days(v[0].number);
             return Within(v[0].number, 60, 120) && IsDate(v[0], d.GetYear(), d.GetMonth(), d.GetDay());
         }},
        {2, {"SIZE", "TYPE", "REGION"}, [&](const Values& v) {
             static const std::set<std::string> third{"TIN", "NICKEL", "BRASS", "STEEL", "COPPER"};
             return Within(v[0].number, 1, 50) && v[0].text == std::to_string(v[0].number) && third.count(v[1].text)
                 && regions.count(v[2].text);
         }},
        {3, {"SEGMENT", "DATE"}, [](const Values& v) {
             return Words(CMarketSegmentDistribution()).count(v[0].text) && Within(v[1].number, 1, 31)
                 && IsDate(v[1], 1995, 3, static_cast<int>(v[1].number));
         }},
        {4, {"DATE"}, [](const Values& v) { return Within(v[0].number, 1, 58) && IsMonth(v[0], -1); }},
        {5, {"DATE", "REGION"}, [&](const Values& v) { return IsYear(v[0]) && regions.count(v[1].text); }},
        {6, {"DATE", "DISCOUNT", "QUANTITY"}, [](const Values& v) {
             return IsYear(v[0]) && Within(v[1].number, 2, 9) && Within(v[2].number, 24, 25);
         }},
        {7, {"NATION1", "NATION2"}, [](const Values& v) {
             return Nations().count(v[0].text) && Nations().count(v[1].text) && v[0].text != v[1].text;
         }},
        {8, {"NATION", "REGION", "TYPE"}, [&](const Values& v) {
             return Nations().count(v[0].text) && regions.count(v[1].text) && types.count(v[2].text);
         }},
        {9, {"COLOR"}, [&](const Values& v) { return colors.count(v[0].text) == 1; }},
        {10, {"DATE"}, [](const Values& v) { return Within(v[0].number, 1, 24) && IsMonth(v[0], 0); }},
        {11, {"NATION"}, [](const Values& v) { return Nations().count(v[0].text) == 1; }},
        {12, {"DATE", "SHIPMODE1", "SHIPMODE2"}, [&](const Values& v) {
             return IsYear(v[0]) && modes.count(v[1].text) && modes.count(v[2].text) && v[1].text != v[2].text;
         }},
        {13, {"WORD1", "WORD2"}, [](const Values& v) {
             return Words(CWord1Distribution()).count(v[0].text) && Words(CWord2Distribution()).count(v[1].text);
         }},
        {14, {"DATE"}, [](const Values& v) { return Within(v[0].number, 1, 60) && IsMonth(v[0], -1); }},
        {15, {"DATE"}, [](const Values& v) { return Within(v[0].number, 1, 58) && IsMonth(v[0], -1); }},
        {16, {"BRAND", "TYPE", "SIZE1", "SIZE2", "SIZE3", "SIZE4", "SIZE5", "SIZE6", "SIZE7", "SIZE8"},
         [&](const Values& v) {
             const std::string& t = v[1].text;
             // Values 0 and 1 are the brand and the type, so the eight sizes are at 2 to 9.
             bool sizes = Distinct(v, 2, 10);
             for (size_t i = 2; i < 10; ++i)
                 sizes = sizes && Within(v[i].number, 1, 50);
             // The type ends in "%", which is cut off to get the prefix. In a sorted set, if any
             // word starts with the prefix, the first word not less than it does, so one
             // lower_bound is enough; rfind from position 0 tests only the start of that word.
             return IsBrand(v[0]) && t.size() <= 25 && t.back() == '%'
                 && types.lower_bound(t.substr(0, t.size() - 1))->rfind(t.substr(0, t.size() - 1), 0) == 0 && sizes;
         }},
        {17, {"BRAND", "CONTAINER"}, [](const Values& v) {
             return IsBrand(v[0]) && Words(CContainerDistribution()).count(v[1].text);
         }},
        {18, {"QUANTITY"}, [](const Values& v) { return Within(v[0].number, 312, 315); }},
        {19, {"QUANTITY1", "QUANTITY2", "QUANTITY3", "BRAND1", "BRAND2", "BRAND3"}, [](const Values& v) {
             return Within(v[0].number, 1, 10) && Within(v[1].number, 10, 20) && Within(v[2].number, 20, 30)
                 && IsBrand(v[3]) && IsBrand(v[4]) && IsBrand(v[5]);
         }},
        {20, {"DATE", "NATION", "COLOR"}, [&](const Values& v) {
             return IsYear(v[0]) && Nations().count(v[1].text) && colors.count(v[2].text);
         }},
        {21, {"NATION"}, [](const Values& v) { return Nations().count(v[0].text) == 1; }},
        {22, {"I1", "I2", "I3", "I4", "I5", "I6", "I7"}, [](const Values& v) {
             bool codes = Distinct(v, 0, 7);
             for (const TPCH_VALUE& c : v)
                 codes = codes && Within(c.number, 1, 25) && c.text == std::to_string(c.number);
             return codes;
         }},
    };
    // A query added without a row here fails at once instead of going untested.
    ASSERT_EQ(std::size(cases), static_cast<size_t>(TPCH_QUERY_COUNT));
    for (const DrawCase& c : cases) {
        SCOPED_TRACE("Q" + std::to_string(c.query));
        int count = 0;
        const TPCH_DRAW* draws = TPCH_Draws(c.query, count);
        // Asserted, not expected, because the loop below indexes both lists by count.
        ASSERT_EQ(count, static_cast<int>(c.markers.size()));
        for (int i = 0; i < count; ++i)
            EXPECT_STREQ(draws[i].marker, c.markers[i]);
        // One user's generators over many executions: unique ranges run out
        // and start again (Q16 in its 7th execution, Q22 in its 4th).
        CRandom random(11);
        CUniqueRandom unique(11);
        std::set<std::string> seen;
        // Query 16 takes 8 of 50 sizes each time, so six executions use 48 and the seventh has
        // only 2 left; query 22 takes 7 of 25 codes and has 4 left for its fourth. Sixty
        // executions cross such a cycle change many times.
        for (int execution = 0; execution < 60; ++execution) {
            const Values v = TPCH_Draw(c.query, random, unique, 3);
            ASSERT_EQ(v.size(), c.markers.size());
            ASSERT_TRUE(c.holds(v)) << "execution " << execution << ": " << v[0].text;
            seen.insert(v.back().text);
        }
        // The predicates accept a constant that lies in range; this catches a last parameter stuck
        // on one value.
        EXPECT_GT(seen.size(), 1u) << "the last parameter never changes";
    }
    // Starts at -1 so that the 0 expected below must have been written by the call.
    int none = -1;
    EXPECT_EQ(TPCH_Draws(23, none), nullptr);
    EXPECT_EQ(none, 0);
}

TEST(TPCHDraws, DistinctValuesFromAGeneratorThatRepeatsItself)
{
    // Returns the lower bound on each call, so plain redrawing would never find a second distinct
    // value.
    struct Stuck : CUniqueRandom {
        long GetRandom(long a, long) override { return a; }
    } stuck;
    CRandom random(5);
    const Values q16 = TPCH_Draw(16, random, stuck, 1);
    std::vector<long> sizes;
    for (size_t i = 2; i < q16.size(); ++i)
        sizes.push_back(q16[i].number);
    // The first size is the repeated 1 and the others step up from it, which pins the order of the
    // fallback and not just distinctness.
    EXPECT_EQ(sizes, (std::vector<long>{1, 2, 3, 4, 5, 6, 7, 8}));
    const Values q22 = TPCH_Draw(22, random, stuck, 1);
    EXPECT_TRUE(Distinct(q22, 0, 7));
}

TEST(TPCHDraws, DateHelpers)
{
    int year = 1993, month = 10;
    // The helper changes its arguments in place: month 10 + 3 wraps to January 1994, and the next
    // call goes back from there across the same year boundary.
    TPCH_AddMonths(year, month, 3);
    EXPECT_EQ(year, 1994);
    EXPECT_EQ(month, 1);
    TPCH_AddMonths(year, month, -1);
    EXPECT_EQ(year, 1993);
    EXPECT_EQ(month, 12);
    EXPECT_EQ(TPCH_ShortDate(1995, 3, 7), "1995-3-7");
}

TEST(TPCHDefs, TablesCaptionsAndRefreshOrder)
{
    EXPECT_STREQ(TPCH_TABLES[0].name, "H_Part");
    EXPECT_STREQ(TPCH_TABLES[6].name, "H_Nation");
    EXPECT_EQ(TPCH_TABLES[6].generator, TPCH_NATION);
    EXPECT_EQ(TPCH_TABLES[7].generator, TPCH_REGION);
    EXPECT_EQ(TPCH_TABLES[5].rowsPerUnit, 6001215);
    EXPECT_EQ(TPCH_REFRESH_ORDER[7], 4);   // H_Order last
    EXPECT_EQ(TPCH_REFRESH[2].baseGenerator, TPCH_PART);
    EXPECT_EQ(TPCH_REFRESH[5].rowsPerBatch, 500);
    // One-digit queries have two spaces before the bracket and two-digit ones a single space, so
    // the endings are equally long.
    EXPECT_STREQ(TPCH_QueryTitle(2), L"Minimum Cost Supplier Query  (Q2)");
    EXPECT_STREQ(TPCH_QueryTitle(22), L"Global Sales Opportunity Query (Q22)");
    EXPECT_EQ(TPCH_QueryName(12), KXString(L"Shipping Modes and Order Priority"));
    for (int q = 1; q <= TPCH_QUERY_COUNT; ++q) {
        const KXString title(TPCH_QueryTitle(q));
        const KXString tail = KXString(L"(Q") + KXString(std::to_string(q).c_str()) + L")";
        EXPECT_EQ(title.Right(tail.GetLength()), tail) << q;
        // A floor on the length, so that an empty or cut-off description fails.
        EXPECT_GT(wcslen(TPCH_QueryDescription(q)), 100u) << q;
    }
}
