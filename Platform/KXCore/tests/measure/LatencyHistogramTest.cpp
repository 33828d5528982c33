#include "KXJobTally.h"
#include "KXLatencyHistogram.h"

// The tally is plain: how it travels is the protocol's business, and no
// unit that counts executions takes in the JSON library with it.
#ifdef INCLUDE_NLOHMANN_JSON_HPP_
#error "the tally's header brings in the JSON library"
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace kxmeasure {
namespace {

// The nearest-rank quantile of sorted values: the smallest with at least q
// of them at or below it.
uint64_t ExactQuantile(const std::vector<uint64_t>& sorted, double q)
{
    const size_t rank = std::max<size_t>(1, static_cast<size_t>(std::ceil(q * sorted.size())));
    return sorted[rank - 1];
}

TEST(LatencyHistogram, QuantilesAreWithinOnePercentOfTheExactOnes)
{
    struct Case {
        const char* what;
        uint64_t low, high;     // values drawn log-uniformly from [low, high]
    };
    const std::vector<Case> cases = {
        {"nanoseconds", 1, 300},
        {"microseconds", 1000, 900000},
        {"a statement", 50000, 20000000},
        {"from a microsecond to minutes", 1000, 300000000000ull},
        {"near the top of the range", 1ull << 60, ~0ull >> 1},
    };
    const std::vector<double> quantiles = {0.0, 0.01, 0.25, 0.5, 0.9, 0.95, 0.99, 0.999, 1.0};
    std::mt19937_64 random(7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::uniform_real_distribution<double> exponent(std::log(static_cast<double>(c.low)),
                                                        std::log(static_cast<double>(c.high)));
        std::vector<uint64_t> values;
        LatencyHistogram h;
        for (int i = 0; i < 20000; ++i) {
            const uint64_t v = std::min(c.high, std::max(c.low, static_cast<uint64_t>(std::exp(exponent(random)))));
            values.push_back(v);
            h.Record(v);
        }
        std::sort(values.begin(), values.end());
        EXPECT_EQ(h.Count(), values.size());
        for (double q : quantiles) {
            const double exact = static_cast<double>(ExactQuantile(values, q));
            const double found = static_cast<double>(h.Quantile(q));
            // Below 256 ns every value has a bucket of its own.
            EXPECT_LE(std::fabs(found - exact), exact < 256 ? 0.0 : exact * 0.01) << "q " << q << ": " << found
                                                                                   << " for " << exact;
        }
    }
}

TEST(LatencyHistogram, EveryValueFallsInABucketThatStandsForIt)
{
    // The edges of the linear range and of the powers of two, and the largest value.
    for (uint64_t v : {0ull, 1ull, 255ull, 256ull, 257ull, 511ull, 512ull, 1000000ull, (1ull << 40) - 1, 1ull << 40,
                       ~0ull}) {
        SCOPED_TRACE(v);
        const uint32_t bucket = LatencyHistogram::BucketOf(v);
        ASSERT_LT(bucket, LatencyHistogram::kBuckets);
        const double value = static_cast<double>(LatencyHistogram::BucketValue(bucket));
        EXPECT_LE(std::fabs(value - static_cast<double>(v)), static_cast<double>(v) / 256.0 + 0.5);
        if (v > 0) {
            EXPECT_GE(bucket, LatencyHistogram::BucketOf(v - 1));
        }
    }
    LatencyHistogram h;
    EXPECT_EQ(h.Quantile(0.95), 0u);
    EXPECT_FALSE(h.AddToBucket(LatencyHistogram::kBuckets, 1));
    EXPECT_EQ(h.Count(), 0u);
}

TEST(JobTally, MergedTalliesEqualOneTallyOfEveryExecution)
{
    std::mt19937_64 random(11);
    std::uniform_int_distribution<uint64_t> ns(1000, 50000000);
    JobTally whole;
    std::vector<JobTally> parts(5);
    for (int i = 0; i < 10000; ++i) {
        const bool ok = i % 17 != 0;
        const uint64_t response = ns(random), elapsed = response + ns(random);
        whole.Add(ok, response, elapsed);
        parts[static_cast<size_t>(i) % parts.size()].Add(ok, response, elapsed);
    }
    JobTally merged;
    for (const JobTally& part : parts)
        merged.Merge(part);
    EXPECT_EQ(merged.Count(), 10000u);
    EXPECT_EQ(merged.Failures(), whole.Failures());
    EXPECT_EQ(merged.SumNs(), whole.SumNs());
    EXPECT_EQ(merged.ResponseSumNs(), whole.ResponseSumNs());
    EXPECT_EQ(merged.MinNs(), whole.MinNs());
    EXPECT_EQ(merged.MaxNs(), whole.MaxNs());
    EXPECT_EQ(merged.Histogram().Sparse(), whole.Histogram().Sparse());
    EXPECT_DOUBLE_EQ(merged.AverageMs(), whole.AverageMs());

    // A cleared tally keeps nothing of what it held.
    merged.Clear();
    EXPECT_EQ(merged.Count(), 0u);
    EXPECT_TRUE(merged.Histogram().Sparse().empty());
    EXPECT_EQ(merged.QuantileMs(0.95), 0.0);
}

// One execution's time, or any number of the same, is shown as it was.
TEST(JobTally, QuantilesStayWithinTheSmallestAndLargestTime)
{
    for (double ms : {7.0, 7.5}) {
        JobTally tally, merged;
        tally.Add(true, MsToNs(ms), MsToNs(ms));
        tally.Add(false, 0, 0);
        merged.Merge(JobTally());
        merged.Merge(tally);
        merged.Merge(tally);
        for (double q : {0.0, 0.5, 0.95, 1.0}) {
            EXPECT_DOUBLE_EQ(tally.QuantileMs(q), ms);
            EXPECT_DOUBLE_EQ(merged.QuantileMs(q), ms);
        }
    }
    EXPECT_EQ(MsToNs(-1.0), 0u);
    EXPECT_EQ(MsToNs(std::nan("")), 0u);
}

}  // namespace
}  // namespace kxmeasure
