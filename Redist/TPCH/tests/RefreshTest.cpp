/*
 * Tests the refresh arithmetic without a database: how scales become row ranges, how a range is
 * split into batches with their keys and progress, the message text, and the refusal of scales
 * outside the limits. The batch cases go through a helper that drains the iterator into a list,
 * which is compared with hand-worked values. The last test builds a job with a real data set and a
 * recording driver, since the range check reports through the job.
 */
#include "TPCH_Refresh.h"

#include "CDS_TPCH.h"
#include "KXBenchmark.h"
#include "KXXact.h"
#include "MessageRecorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <tuple>
#include <vector>

namespace {

struct Batch {
    __int64 low, high;
    bool open;
    double percent;
};

std::vector<Batch> Batches(double f0, double f1, __int64 n, int batch, bool orderKeys)
{
    CTPCH_RefreshBatches batches(TPCH_RefreshRange(f0, f1, n), batch, orderKeys);
    std::vector<Batch> out;
    TPCH_REFRESH_BATCH b;
    // The limit of 100 ends the test with a wrong count, instead of a hang, if no open batch ever
    // comes.
    while (batches.Next(b) && out.size() < 100)
        out.push_back({b.lowKey, b.highKey, b.open, batches.Percent()});
    return out;
}

}  // namespace

TEST(TPCHRefresh, RangesTruncateTowardZero)
{
    const TPCH_REFRESH_RANGE r = TPCH_RefreshRange(1.0, 1.05, 200000);
    EXPECT_EQ(std::make_tuple(r.start, r.end), std::make_tuple(200000LL, 210000LL));
    // 0.15 becomes 0 and 14999.85 becomes 14999; rounding to nearest would give 15000.
    const TPCH_REFRESH_RANGE t = TPCH_RefreshRange(0.00001, 0.99999, 15000);
    EXPECT_EQ(std::make_tuple(t.start, t.end), std::make_tuple(0LL, 14999LL));
}

TEST(TPCHRefresh, WorkedExamples)
{
    struct Case {
        const char* what;
        double f0, f1;
        __int64 n;
        int batch;
        bool orderKeys;
        std::vector<Batch> expected;
    };
    // The expected order keys use 8 of each 32 numbers. Index 15500 is the 4th in its group after
    // 1937 full ones, so its key is 1937 x 32 + 4 = 61988; 5000 rows are 625 groups, which puts
    // the bounds 20000 apart.
    const Case cases[] = {
        // The batch that would pass the end is the last, and open.
        {"part", 1.0, 1.05, 200000, 5000, false,
         {{200000, 205000, false, 50.0}, {205000, 210000, false, 100.0}, {210000, 215000, true, 100.0}}},
        {"order", 1.0, 1.01, 1500000, 5000, true,
         {{5999976, 6019976, false, 100.0 / 3}, {6019976, 6039976, false, 200.0 / 3},
          {6039976, 6059976, false, 100.0}, {6059976, 6079976, true, 100.0}}},
        {"order from 8", 8.0 / 15000, 8.0 / 15000, 15000, 5000, true, {{8, 20008, true, 100.0}}},
        // Rows above the start of a larger earlier load go too.
        {"start above end", 1.0, 0.5, 200000, 5000, false, {{200000, 205000, true, 100.0}}},
        {"equal bounds", 0.5, 0.5, 2000, 1000, false, {{1000, 2000, true, 100.0}}},
        // Orders and their line items, 5000 and 500 a batch, both end open
        // above the same key.
        {"orders at equal bounds", 0.01, 0.01, 1500000, 5000, true, {{59976, 79976, true, 100.0}}},
        {"line items at equal bounds", 0.01, 0.01, 1500000, 500, true, {{59976, 61988, true, 100.0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<Batch> got = Batches(c.f0, c.f1, c.n, c.batch, c.orderKeys);
        ASSERT_EQ(got.size(), c.expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].low, c.expected[i].low) << i;
            EXPECT_EQ(got[i].high, c.expected[i].high) << i;
            EXPECT_EQ(got[i].open, c.expected[i].open) << i;
            // Thirds have no exact double value, so percentages are compared with a tolerance.
            EXPECT_NEAR(got[i].percent, c.expected[i].percent, 1e-9) << i;
        }
    }
}

TEST(TPCHRefresh, Message)
{
    // Two decimals are kept, and the percent sign must appear once although the format doubles it.
    EXPECT_EQ(TPCH_RefreshMessage(L"H_Part", 100.0 / 3), KXString(L"Refresh Table H_Part (33.33%) was completed."));
    EXPECT_EQ(TPCH_RefreshMessage(L"H_Order", 100.0), KXString(L"Refresh Table H_Order (100.00%) was completed."));
}

// Refresh values are scales whose keys the tables hold: none is computed
// into a range otherwise (1e10 once made a loop of 3e11 batches).
TEST(TPCHRefresh, ValuesBeyondTheKeysGiveNoRange)
{
    // The job only points at the benchmark and the driver; declared before it, they are destroyed
    // after it.
    PDNBenchmark benchmark;
    benchmark.m_pDataSet = new CDS_TPCH;
    kxtest::RecordingDriver driver;
    CXact job;
    job.m_szXactName = L"Refresh H_Part";
    job.m_pBenchmark = &benchmark;
    job.m_pDriver = &driver;
    // Covers a bad value in either position: too large, negative, not a number, infinite, and just
    // above the limit.
    const double values[][2] = {{0.0, 1e10},   {1e300, 1e300},    {-0.5, 1.0},
                                {NAN, 1.0},    {1.0, INFINITY},   {0.0, TPCH_MAX_REFRESH_SCALE * 1.0000001}};
    for (const auto& v : values) {
        SCOPED_TRACE(std::to_string(v[0]) + " " + std::to_string(v[1]));
        job.m_dRefreshFromScale = v[0];
        job.m_dRefreshToScale = v[1];
        // The -1 values show that a refused refresh leaves its outputs unwritten.
        long start = -1, end = -1;
        EXPECT_FALSE(TPCH_JobRefreshRange(job, 0, start, end));
        EXPECT_EQ(std::make_tuple(start, end), std::make_tuple(-1L, -1L));
        EXPECT_TRUE(driver.messages.TakeOneWith({"Refresh H_Part: the refresh value ",
                                                 " is out of range: it must be from 0 to 214748.3647 (the largest "
                                                 "scale whose supplier keys fit their 32-bit key column)."}));
    }
    // The largest value: the supplier keys reach the 32-bit limit.
    job.m_dRefreshFromScale = TPCH_MAX_REFRESH_SCALE;
    job.m_dRefreshToScale = TPCH_MAX_REFRESH_SCALE;
    long start = 0, end = 0;
    EXPECT_TRUE(TPCH_JobRefreshRange(job, 1, start, end));
    // The limit times 10000 may land just under 2147483647 in floating point and be truncated to
    // 2147483646, so both are accepted.
    EXPECT_GE(start, 2147483646L);
    EXPECT_LE(end, 2147483647L);
    delete benchmark.m_pDataSet;
    // Cleared after the delete so that benchmark holds no dangling pointer when it is destroyed.
    benchmark.m_pDataSet = nullptr;
}
