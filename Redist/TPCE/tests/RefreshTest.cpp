// The refresh jobs' key ranges, batches, messages and statement texts.
#include "TPCE_Refresh.h"

#include "CDS_TPCE.h"
#include "MessageRecorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {

// One delete step: keys above low, up to and including high. The last field holds the whole
// progress message, not a bare number.
struct Batch {
    __int64 low, high;
    std::string percent;
};

// Runs the batch loop as a refresh job would and records each step, so that the tests can compare
// the sequence without a database.
std::vector<Batch> Batches(const TPCE_KEY_RANGE& range, int batch)
{
    std::vector<Batch> batches;
    for (CTPCE_RefreshBatches b(range, batch); b.More(); b.Done()) {
        const __int64 low = b.Low(), high = b.High();
        // The percentage wanted is the one that holds after this batch. Calling Done on a copy
        // gives it without moving the loop's own position, which the for statement advances.
        CTPCE_RefreshBatches copy = b;
        copy.Done();
        batches.push_back({low, high, TPCE_RefreshMessage("T", copy.Percent()).ToUTF8()});
    }
    return batches;
}

const TPCE_REFRESH_DEF& Def(int id)
{
    // The id must be one the table holds, because the result is dereferenced even after the
    // expectation has failed.
    const TPCE_REFRESH_DEF* def = TPCE_RefreshDef(id);
    EXPECT_TRUE(def) << id;
    return *def;
}

TPCE_KEY_RANGE RangeOf(int id, double f0, double f1) { return TPCE_RefreshRange(Def(id), f0, f1); }

}  // namespace

TEST(TPCERefresh, BatchesReachPastTheEndAndCapThePercent)
{
    // A batch is made as long as its low bound is not above the end of the range. For 100 to 12000
    // the lows are 100, 5100 and 10100; the percentages are 5000/11900 = 42.02 and 10000/11900 =
    // 84.03, and the third, 15000/11900, is cut to 100. Equal bounds still give one batch, a start
    // above the end gives none.
    const struct {
        TPCE_KEY_RANGE range;
        int batch;
        std::vector<Batch> expected;
    } cases[] = {
        {{100, 12000},
         5000,
         {{100, 5100, "Refresh Table T (42.02%) was completed."},
          {5100, 10100, "Refresh Table T (84.03%) was completed."},
          {10100, 15100, "Refresh Table T (100.00%) was completed."}}},
        {{10000, 10000}, 5000, {{10000, 15000, "Refresh Table T (100.00%) was completed."}}},
        {{5000, 4000}, 5000, {}},
        // A range that is a multiple of the batch: the last batch lies wholly above the end.
        {{0, 10}, 5, {{0, 5, "Refresh Table T (50.00%) was completed."},
                      {5, 10, "Refresh Table T (100.00%) was completed."},
                      {10, 15, "Refresh Table T (100.00%) was completed."}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.range.start) + ".." + std::to_string(c.range.end));
        const std::vector<Batch> batches = Batches(c.range, c.batch);
        // A wrong count has to stop the test here, since the loop below indexes both lists with
        // the same i.
        ASSERT_EQ(batches.size(), c.expected.size());
        for (size_t i = 0; i < batches.size(); ++i) {
            EXPECT_EQ(batches[i].low, c.expected[i].low);
            EXPECT_EQ(batches[i].high, c.expected[i].high);
            EXPECT_EQ(batches[i].percent, c.expected[i].percent);
        }
    }
}

TEST(TPCERefresh, RangesOfTheJobGroups)
{
    // Bounds are the scale times the rows per unit, with the fraction dropped: for job 913 a scale
    // of 0.0015 is 1.5 customers, so 1, and at ten ids each the start is 10. The batch count
    // follows from the job's batch size: job 928 spans 8640000 keys in steps of 5000, which makes
    // 1728 batches and one more that starts at the end. A scale of exactly 0 gives 0 and not the
    // minimum of one row.
    const struct {
        int id;
        double f0, f1;
        __int64 start, end;
        size_t batches;
        __int64 lastHigh;
    } cases[] = {
        // Permissions: ten account ids per customer.
        {913, 2.0, 3.0, 20000, 30000, 3, 35000},
        {913, 0.0015, 0.0025, 10, 20, 1, 5010},
        {912, 2.0, 3.0, 2000, 3000, 2, 4000},
        {925, 1.0, 2.0, 1000, 2000, 21, 2050},
        {926, 1.0, 1.0, 17280000, 17280000, 1, 17285000},
        // Trade jobs count the trades of a scale unit, key jobs their generator's.
        {928, 0.5, 1.0, 8640000, 17280000, 1729, 17285000},
        {910, 0.5, 1.25, 500, 1250, 1, 5500},
        // A small scale still loads one broker, customer, ... and four addresses: they stay.
        {915, 0.002, 0.004, 1, 1, 1, 5001},
        {910, 0.0005, 1.0, 1, 1000, 1, 5001},
        {913, 0.0005, 0.001, 10, 10, 1, 5010},
        {914, 0.001, 1.0, 4, 1500, 1, 5004},
        {915, 0.0, 1.0, 0, 10, 1, 5000},
        {911, 2.0, 3.0, 2000, 3000, 1, 4000},
        {914, 1.0, 1.0, 1500, 1500, 1, 6500},
        {919, 1.0, 1.5, 500, 750, 2, 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const TPCE_KEY_RANGE range = RangeOf(c.id, c.f0, c.f1);
        EXPECT_EQ(range.start, c.start);
        EXPECT_EQ(range.end, c.end);
        const std::vector<Batch> batches = Batches(range, Def(c.id).rowsPerBatch);
        ASSERT_EQ(batches.size(), c.batches);
        // Each case expects at least one batch and the assertion above enforces the count, so
        // back() has an element to return.
        EXPECT_EQ(batches.back().high, c.lastHigh);
    }
}

TEST(TPCERefresh, SymbolRangesAndTheirPercent)
{
    // 685 securities per unit: ids 686 to 1370 are deleted one by one.
    const TPCE_SYMBOL_RANGE symbols = TPCE_SymbolRange(RangeOf(923, 1.0, 2.0));
    // The range's start is the last security kept, 685, so deleting begins one above it and
    // includes the end.
    EXPECT_EQ(symbols.first, 686);
    EXPECT_EQ(symbols.end, 1370);
    EXPECT_EQ(symbols.end - symbols.first + 1, 685);
    // The total is the difference of the two ids, one less than the number of symbols, so the last
    // of 685 symbols reports slightly over 100 percent.
    EXPECT_EQ(symbols.total, 684);
    // Not capped; an empty range does not divide by zero.
    EXPECT_DOUBLE_EQ(TPCE_SymbolPercent(685, 684), 100.0 * 685 / 684);
    EXPECT_DOUBLE_EQ(TPCE_SymbolPercent(1, 0), 100.0);
    // With equal bounds the first id, 6, lies above the end, 5, so a loop from first to end does
    // nothing.
    EXPECT_TRUE(TPCE_SymbolRange({5, 5}).first > TPCE_SymbolRange({5, 5}).end);
}

TEST(TPCERefresh, StatementTexts)
{
    // The low bound is exclusive and the high one inclusive, so batches that share a bound neither
    // overlap nor skip a key.
    EXPECT_EQ(TPCE_RefreshBatchSQL(Def(926), 17280000, 17285000),
              L"DELETE FROM E_CASH_TRANSACTION WHERE CT_T_ID > 17280000 AND CT_T_ID <= 17285000");
    // The tail statement has no upper bound: it removes whatever lies above the key, however far
    // the table reaches.
    EXPECT_EQ(TPCE_RefreshTailSQL(Def(913), 20000), L"DELETE FROM E_ACCOUNT_PERMISSION WHERE AP_CA_ID > 20000");
    EXPECT_EQ(TPCE_RefreshTailSQL(Def(912), 2000), L"DELETE FROM E_CUSTOMER_ACCOUNT WHERE CA_C_ID > 2000");
    EXPECT_EQ(TPCE_RefreshSymbolSQL(Def(920), "BAAB"), L"DELETE FROM E_LAST_TRADE WHERE LT_S_SYMB = 'BAAB'");
    // The message prints the percentage it is given; the cut at 100 seen in the batch test is made
    // by the batch loop.
    EXPECT_EQ(TPCE_RefreshMessage("E_TRADE", 126.05), L"Refresh Table E_TRADE (126.05%) was completed.");
}

// Refresh values are scales whose customer ids the data set holds.
TEST(TPCERefresh, ValuesBeyondTheKeysAreRefused)
{
    kxtest::RecordingDriver driver;
    CXact job;
    job.m_szXactName = L"Refresh E_TRADE";
    job.m_pDriver = &driver;
    // One bad value in either position is enough for a refusal. NAN needs its own case because
    // every ordered comparison with it is false, so a test for "below 0 or above the maximum"
    // would let it through; the last pair exceeds the limit by only a thousandth.
    const double values[][2] = {{0.0, 1e10}, {1e300, 1.0}, {-1.0, 1.0}, {NAN, 1.0}, {0.0, 214748.365}};
    for (const auto& v : values) {
        SCOPED_TRACE(std::to_string(v[0]) + " " + std::to_string(v[1]));
        job.m_dRefreshFromScale = v[0];
        job.m_dRefreshToScale = v[1];
        EXPECT_FALSE(TPCE_RefreshValuesFit(job));
        EXPECT_TRUE(driver.messages.TakeOneWith({"Refresh E_TRADE: the refresh value ",
                                                 " is out of range: it must be from 0 to 214748.364 (the largest "
                                                 "scale whose customer ids the data set holds)."}));
    }
    // Up to the largest value, whose customer ids the data set still counts.
    job.m_dRefreshFromScale = 0.0;
    job.m_dRefreshToScale = TPCE_MAX_REFRESH_SCALE;
    EXPECT_TRUE(TPCE_RefreshValuesFit(job));
    // Nothing may be left over: each refusal above reported exactly one message, which was taken
    // out, and the accepted pair reports none.
    EXPECT_TRUE(driver.messages.m_Messages.empty());
    CDS_TPCE dataSet;
    dataSet.SetBenchmarkScale(TPCE_MAX_REFRESH_SCALE);
    // At 1000 customers per unit the count is 214748.364 * 1000; the exact result also shows that
    // rounding does not lose the last customer.
    EXPECT_EQ(dataSet.GetCustomerCount(), 214748364);
}
