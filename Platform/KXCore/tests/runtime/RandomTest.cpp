/*
 * Draws many values from three random generators and compares what came out with the exact range
 * or sequence expected. The seeds are fixed, so a check that every value turns up gives the same
 * answer on each run. The ranges are small and the draws many, so a missing end value shows up as
 * a missing set member. For the generator without repeats, expectFullCycle sorts one cycle and
 * compares it with the whole range.
 */
#include "KXDateTime.h"
#include "KXRandom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>
#include <vector>

namespace {

// a and b are passed as they stand, in either order; lo and hi are the inclusive ends expected.
struct Range {
    long a, b, lo, hi;
};

TEST(CRandom, RangesAreInclusiveInEitherOrder)
{
    CRandom r(7);
    // (a, b) pairs and the interval each call must cover exactly.
    const Range ranges[] = {{3, 5, 3, 5}, {5, 3, 3, 5}, {-2, 2, -2, 2}, {4, 4, 4, 4}};
    for (const Range& range : ranges) {
        // The int and the long form are separate functions, so each gets its own set.
        std::set<long> seenInt, seenLong;
        for (int i = 0; i < 400; ++i) {
            seenInt.insert(r.GetRandomInt(static_cast<int>(range.a), static_cast<int>(range.b)));
            seenLong.insert(r.GetRandom(range.a, range.b));
        }
        for (const std::set<long>* seen : {&seenInt, &seenLong}) {
            // A set is ordered, so its first and last members are the smallest and largest draw.
            // With the size check this proves there are no gaps: -2..2 must give 2 - (-2) + 1 = 5
            // values.
            EXPECT_EQ(*seen->begin(), range.lo) << range.a << ".." << range.b;
            EXPECT_EQ(*seen->rbegin(), range.hi) << range.a << ".." << range.b;
            EXPECT_EQ(seen->size(), static_cast<size_t>(range.hi - range.lo + 1));
        }
    }
}

TEST(CRandom, SingleBoundForms)
{
    CRandom r(11);
    std::set<int> zeroToN, negative;
    std::set<long> oneToN, zeroArg;
    for (int i = 0; i < 400; ++i) {
        // The int form runs between 0 and its bound, also a negative one. The long form runs
        // between 1 and its bound, so a bound of 0 gives 0 and 1. The L suffix picks the long
        // form.
        zeroToN.insert(r.GetRandomInt(3));
        negative.insert(r.GetRandomInt(-3));
        oneToN.insert(r.GetRandom(4L));
        zeroArg.insert(r.GetRandom(0L));
    }
    EXPECT_EQ(zeroToN, (std::set<int>{0, 1, 2, 3}));
    EXPECT_EQ(negative, (std::set<int>{-3, -2, -1, 0}));
    EXPECT_EQ(oneToN, (std::set<long>{1, 2, 3, 4}));
    EXPECT_EQ(zeroArg, (std::set<long>{0, 1}));
    for (int i = 0; i < 100; ++i) {
        const double d = r.GetRandomDouble();
        EXPECT_GE(d, 0.0);
        EXPECT_LT(d, 1.0);
    }
}

TEST(CRandom, EqualSeedsGiveEqualSequences)
{
    CRandom a(42), b(1), c(43);
    b.Seed(42);
    bool differs = false;
    for (int i = 0; i < 50; ++i) {
        const int x = a.GetRandomInt(1000000);
        EXPECT_EQ(x, b.GetRandomInt(1000000));
        // One difference in 50 draws is enough, as two seeds may agree on a single value. The |=
        // does not short-circuit, so c is drawn from in each round.
        differs |= x != c.GetRandomInt(1000000);
    }
    EXPECT_TRUE(differs);
}

// Draws one full cycle and checks it is the range, each value once.
template <typename Draw>
void expectFullCycle(long lo, long hi, Draw draw)
{
    std::vector<long> values;
    for (long i = lo; i <= hi; ++i)
        values.push_back(draw());
    // After sorting, the value i must stand at index i - lo: for -3..4, -3 at 0 and 4 at 7. A
    // repeated value pushes another out of the range and breaks the match.
    std::sort(values.begin(), values.end());
    for (long i = lo; i <= hi; ++i)
        ASSERT_EQ(values[static_cast<size_t>(i - lo)], i) << "range " << lo << ".." << hi;
}

TEST(CUniqueRandom, EachValueOncePerCycleThenANewCycle)
{
    // 1..10 uses the shuffled table, 1..200000 the keyed permutation.
    for (long n : {10L, 200000L}) {
        CUniqueRandom u(5);
        std::vector<long> first, second;
        // The draws are also kept in the order they came, because expectFullCycle sorts its own
        // list and the two orders are compared below.
        expectFullCycle(1, n, [&] { first.push_back(u.GetRandom(n)); return first.back(); });
        expectFullCycle(1, n, [&] { second.push_back(u.GetRandom(n)); return second.back(); });
        EXPECT_NE(first, second) << "a new cycle should come in a new order, n = " << n;
    }
    CUniqueRandom u(9);
    // Here a single int bound starts at 1, where the same form of CRandom starts at 0. The next
    // line gives its bounds in reverse order.
    expectFullCycle(1, 7, [&] { return static_cast<long>(u.GetRandomInt(7)); });
    expectFullCycle(-3, 4, [&] { return static_cast<long>(u.GetRandomInt(4, -3)); });
}

TEST(CUniqueRandom, RangeChangeStartsANewCycle)
{
    CUniqueRandom u(3);
    std::set<long> seen;
    for (int i = 0; i < 3; ++i)
        seen.insert(u.GetRandom(1L, 5L));
    // Another range, then back: the first range starts over, so all five
    // values can come again.
    EXPECT_EQ(u.GetRandom(100L, 100L), 100);
    // Had the old cycle gone on, its two unused values would come first and the three after them
    // could repeat one.
    expectFullCycle(1, 5, [&] { return u.GetRandom(1L, 5L); });
}

TEST(CUniqueRandom, SeedRestartsTheSequence)
{
    CUniqueRandom a(1), b(2);
    // Leaves a cycle partly used, which Seed has to discard.
    a.GetRandom(50L);
    a.Seed(77);
    b.Seed(77);
    // Sixty draws from fifty values go ten past the first cycle, so the order of the second is
    // compared too.
    for (int i = 0; i < 60; ++i)
        EXPECT_EQ(a.GetRandom(50L), b.GetRandom(50L));
}

TEST(CRandGen, SkipSeedsEqualsSingleSteps)
{
    // Starts at 0, where a skip must leave the seed as it is. One draw counts as one step.
    for (long long n = 0; n <= 40; ++n) {
        CRandGen stepped(12345), skipped;
        for (long long i = 0; i < n; ++i)
            stepped.UnifInt(0, 1000000000);
        skipped.SetSeed(12345);
        skipped.SkipSeeds(n);
        for (int i = 0; i < 5; ++i)
            ASSERT_EQ(stepped.UnifInt(0, 1000000000), skipped.UnifInt(0, 1000000000)) << "n = " << n;
    }
}

TEST(CRandGen, SkipSeedsStartsFromTheSeedAndComposes)
{
    // Skipping counts from the seed, also one written directly, not from
    // where earlier draws left the generator.
    CRandGen a, c(5);
    a.SetSeed(99);
    a.UnifInt(1, 10);
    // Replaces seed 99 and the draw made from it. The skip then has to count from 5, as it does
    // for c.
    a.m_nSeed = 5;
    a.SkipSeeds(1000);
    c.SkipSeeds(1000);
    EXPECT_EQ(a.UnifInt(0, 1 << 30), c.UnifInt(0, 1 << 30));

    // A long skip is one draw past a skip one shorter.
    CRandGen longSkip(5), shorter(5);
    longSkip.SkipSeeds(30000000);
    shorter.SkipSeeds(29999999);
    // A draw moves the generator one step whatever its bounds, so this makes up for the step left
    // out.
    shorter.UnifInt(0, 1);
    EXPECT_EQ(longSkip.UnifInt(0, 1 << 30), shorter.UnifInt(0, 1 << 30));

    // A negative skip goes back: three draws after -3 land on the seed.
    CRandGen back(5), start(5);
    back.SkipSeeds(-3);
    for (int i = 0; i < 3; ++i)
        back.UnifInt(0, 100);
    EXPECT_EQ(back.UnifInt(0, 1 << 30), start.UnifInt(0, 1 << 30));
}

TEST(CRandGen, UniformRangesAndTexts)
{
    CRandGen g(2024);
    std::set<long long> ints, reversed;
    for (int i = 0; i < 500; ++i) {
        ints.insert(g.UnifInt(-2, 3));
        reversed.insert(g.UnifInt(3, -2));
        const double x = g.UnifReal(20.0, 30.0);
        EXPECT_GE(x, 20.0);
        EXPECT_LT(x, 30.0);
    }
    EXPECT_EQ(ints, (std::set<long long>{-2, -1, 0, 1, 2, 3}));
    EXPECT_EQ(reversed, ints);
    EXPECT_EQ(g.UnifInt(7, 7), 7);

    std::set<int> lengths;
    for (int i = 0; i < 300; ++i) {
        char buf[6];
        // The filler is neither a terminator nor alphanumeric, so a place left unwritten is
        // noticed. Six bytes hold the longest text of five and its terminator.
        std::memset(buf, '#', sizeof buf);
        const int len = g.MakeAlphaString(1, 5, buf);
        lengths.insert(len);
        ASSERT_EQ(buf[len], '\0');
        for (int k = 0; k < len; ++k)
            ASSERT_TRUE(std::isalnum(static_cast<unsigned char>(buf[k]))) << buf;
        std::string s;
        ASSERT_EQ(g.MakeAlphaString(3, 3, s), 3);
        ASSERT_EQ(s.size(), 3u);
    }
    EXPECT_EQ(lengths, (std::set<int>{1, 2, 3, 4, 5}));
}

TEST(CRandGen, GenerateDateStaysWithinBothEnds)
{
    CRandGen g(8);
    // Two seconds apart, so just three whole seconds are possible and both ends must turn up.
    const kxDateTime from(2001, 3, 4, 0, 0, 0), to(2001, 3, 4, 0, 0, 2);
    std::set<int> seconds;
    for (int i = 0; i < 200; ++i) {
        kxDateTime d;
        g.GenerateDate(from.ToDouble(), to.ToDouble(), d);
        ASSERT_GE(d, from);
        ASSERT_LE(d, to);
        ASSERT_EQ(d.GetMillisecond(), 0);
        seconds.insert(d.GetSecond());
    }
    EXPECT_EQ(seconds, (std::set<int>{0, 1, 2}));

    const kxDateTime wideFrom(1950, 1, 1), wideTo(2500, 12, 30, 12, 12, 12);
    for (int i = 0; i < 200; ++i) {
        kxDateTime d;
        g.GenerateDate(wideFrom.ToDouble(), wideTo.ToDouble(), d);
        ASSERT_GE(d, wideFrom);
        ASSERT_LE(d, wideTo);
        // Four digits of year, five fields of two and five separators make 4 + 10 + 5 = 19.
        ASSERT_EQ(d.Format(L"%Y/%m/%d %H:%M:%S").GetLength(), 19);
    }
}

}  // namespace
