// The refresh rule: which statements a refresh job runs for the warehouses
// it keeps, and when it stops.
#include "CDS_TPCC.h"
#include "KXBenchmark.h"
#include "MessageRecorder.h"
#include "TPCC_Refresh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// The statements are kept in the order they were issued, and one that fails is kept too.
struct Outcome {
    BOOL result;
    std::vector<std::string> statements;
};

// Runs the refresh of nTable keeping dKeep, every statement failing from
// failAt on (counted from 0).
Outcome Refresh(int nTable, double dKeep, PDNBenchmark* benchmark, size_t failAt = 99)
{
    CXact job;
    job.m_dRefreshFromScale = dKeep;
    job.m_pBenchmark = benchmark;
    Outcome run;
    run.result = TPCC_Refresh(job, nTable, [&](const KXString& sql) {
        run.statements.push_back(sql.ToUTF8());
        // The statement is stored before this check, so the size counts it from 1: failAt 0 gives
        // 1 <= 0 and fails the first, failAt 1 fails the second. The default of 99 is more than
        // any case here issues, so nothing fails.
        return run.statements.size() <= failAt ? TRUE : FALSE;
    });
    return run;
}

}  // namespace

TEST(TPCCRefresh, StatementsByTableAndWarehousesKept)
{
    PDNBenchmark benchmark;
    benchmark.m_pDataSet = new CDS_TPCC;
    // The bound expected for C_Item comes from the data set instead of a literal, so that case
    // holds for whatever item count the data set has.
    const int items = TPCC_ItemCount(&benchmark);
    EXPECT_GT(items, 0);
    const std::string itemBound = std::to_string(items);
    // The value is cut toward zero before a statement is chosen: 0.9 and -0.5 both become 0 and
    // truncate, 5.7 keeps 5, and -2 still gives a delete. Tables 3 and 6 first remove rows the
    // transactions added, while table 7 is bounded by the item count and not by the 5 kept.
    const struct {
        int table;
        double keep;
        std::vector<std::string> statements;
    } cases[] = {
        {0, 0.9, {"TRUNCATE TABLE C_Warehouse"}},
        {4, -0.5, {"TRUNCATE TABLE C_New_Order"}},
        {0, 5.7, {"DELETE FROM C_Warehouse WHERE w_id > 5"}},
        {2, -2, {"DELETE FROM C_Customer WHERE c_w_id > -2"}},
        {3, 2, {"DELETE FROM C_History WHERE h_data LIKE '%$$$$%'", "DELETE FROM C_History WHERE h_w_id > 2"}},
        {6, 3, {"DELETE FROM C_Order_Line WHERE ol_o_id > 3000", "DELETE FROM C_Order_Line WHERE ol_w_id > 3"}},
        {7, 5, {"DELETE FROM C_Item WHERE i_id > " + itemBound}},
        {8, 1, {"DELETE FROM C_Stock WHERE s_w_id > 1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.statements[0]);
        const Outcome run = Refresh(c.table, c.keep, &benchmark);
        EXPECT_TRUE(run.result);
        EXPECT_EQ(run.statements, c.statements);
    }
    // The test owns the data set, so it deletes it here and clears the pointer, leaving the
    // benchmark no dangling one.
    delete benchmark.m_pDataSet;
    benchmark.m_pDataSet = nullptr;
}

TEST(TPCCRefresh, AFailureEndsTheJob)
{
    // A failing first statement: the warehouse statement does not run.
    const Outcome first = Refresh(5, 2, nullptr, 0);
    EXPECT_FALSE(first.result);
    EXPECT_EQ(first.statements, std::vector<std::string>{"DELETE FROM C_Order WHERE o_id > 3000"});
    // With failAt 1 the first statement succeeds and the warehouse statement fails, which shows
    // that the result depends on the second one too.
    EXPECT_FALSE(Refresh(5, 2, nullptr, 1).result);

    // C_Item without the benchmark's data set: nothing runs, one message.
    kxtest::RecordingDriver driver;
    CXact job;
    job.m_dRefreshFromScale = 1;
    job.m_pDriver = &driver;
    int statements = 0;
    EXPECT_FALSE(TPCC_Refresh(job, 7, [&](const KXString&) {
        ++statements;
        return TRUE;
    }));
    EXPECT_EQ(statements, 0);
    EXPECT_EQ(driver.messages.m_Messages,
              std::vector<std::string>{"The refresh of C_Item needs the TPC-C data set of its benchmark."});
}

TEST(TPCCRefresh, AValueWhoseTruncationIsNoIntRunsNothing)
{
    kxtest::RecordingDriver driver;
    CXact job;
    job.m_szXactName = L"Refresh C_Stock Table";
    job.m_pDriver = &driver;
    // The message shows the value as given.
    const struct {
        // The first three values lie just outside an int, by one or by one and a half; infinity
        // and NaN have no whole number to cut to.
        double keep;
        const char* shown;
    } cases[] = {{2147483648.0, "2147483648"}, {2147483648.5, "2147483648.5"}, {-2147483649.0, "-2147483649"},
                 {1e10, "1e+10"}, {1e300, "1e+300"}, {-double(INFINITY), "-inf"}, {double(NAN), "nan"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        job.m_dRefreshFromScale = c.keep;
        int statements = 0;
        // The callback returns TRUE, so a false result can only come from the value being refused
        // and not from a failed statement.
        EXPECT_FALSE(TPCC_Refresh(job, 8, [&](const KXString&) {
            ++statements;
            return TRUE;
        }));
        EXPECT_EQ(statements, 0);
        EXPECT_TRUE(driver.messages.TakeOneWith({std::string("Refresh C_Stock Table: the refresh value ") + c.shown +
                                                 " is out of range: it must be from -2147483648 to 2147483647 "
                                                 "(whole warehouses, as many as an int counts)."}));
    }
    // The ends of the range, fractions truncated.
    EXPECT_EQ(Refresh(8, 2147483647.9, nullptr).statements,
              std::vector<std::string>{"DELETE FROM C_Stock WHERE s_w_id > 2147483647"});
    // Cut toward zero, -2147483648.5 becomes -2147483648 and still fits, while -2147483649.0 above
    // does not. The range therefore applies to the truncated value, not to the one given.
    EXPECT_EQ(Refresh(8, -2147483648.5, nullptr).statements,
              std::vector<std::string>{"DELETE FROM C_Stock WHERE s_w_id > -2147483648"});
}
