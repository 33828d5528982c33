// The refresh jobs on the scripted client: the range from the refresh
// fractions and the data set's base counts, TRUNCATE or committed DELETE
// batches over plain or sparse order keys, messages, cancel and failures.
#include "TPCHOraTestSupport.h"

#include "TPCH_Refresh.h"

#include <cmath>

namespace {

class RefreshTest : public tpchora::PluginTest {
protected:
    // One run of refresh job id from f0 to f1; the texts it executed.
    std::vector<std::string> Run(int id, double f0, double f1)
    {
        si::Reset();
        errors.records.clear();
        CXact& job = Job(id);
        job.m_dRefreshFromScale = f0;
        job.m_dRefreshToScale = f1;
        lastResult = job.Execute();
        return Executed();
    }

    BOOL lastResult = FALSE;
};

// Cancels its job at the first information message.
class CancelOnInfo : public CErrorHandler {
public:
    explicit CancelOnInfo(CXact& job) : m_job(job) {}
    void HandleError(CError* pError) override
    {
        if (pError->m_eErrorLevel == INFO_LEVEL)
            m_job.RequestCancel();
    }

private:
    CXact& m_job;
};

}  // namespace

// f0 = 0 empties every table with one TRUNCATE and says nothing.
TEST_F(RefreshTest, StartAtZeroTruncates)
{
    const char* tables[] = {"H_Part", "H_Supplier", "H_Partsupp", "H_Customer", "H_Order", "H_Lineitem", "H_Nation",
                            "H_Region"};
    for (int n = 0; n < 8; ++n) {
        SCOPED_TRACE(tables[n]);
        EXPECT_EQ(Run(901 + n, 0.0, 1.0), std::vector<std::string>{std::string("TRUNCATE TABLE ") + tables[n]});
        EXPECT_TRUE(lastResult);
        EXPECT_EQ(Executes()[0].mode, static_cast<ub4>(OCI_COMMIT_ON_SUCCESS));
        EXPECT_TRUE(errors.records.empty());
    }
}

// Batches of keys above the start, each committed and reported, up to the
// end; the last takes every key above it, so a larger earlier load leaves
// nothing behind, whatever the table's batch size.
TEST_F(RefreshTest, KeyBatchesWithProgress)
{
    const struct {
        int id;
        double f0, f1;
        std::vector<std::string> texts;
        std::vector<std::string> messages;
    } cases[] = {
        {901, 1.0, 1.05,
         {"DELETE FROM H_Part WHERE p_partkey > 200000 AND p_partkey <= 205000",
          "DELETE FROM H_Part WHERE p_partkey > 205000 AND p_partkey <= 210000",
          "DELETE FROM H_Part WHERE p_partkey > 210000"},
         {"Refresh Table H_Part (50.00%) was completed.", "Refresh Table H_Part (100.00%) was completed.",
          "Refresh Table H_Part (100.00%) was completed."}},
        // Partsupp counts in parts, 1000 a batch; the range end equals the start.
        {903, 0.5, 0.5, {"DELETE FROM H_Partsupp WHERE ps_partkey > 100000"},
         {"Refresh Table H_Partsupp (100.00%) was completed."}},
        {902, 2.0, 2.5,
         {"DELETE FROM H_Supplier WHERE s_suppkey > 20000 AND s_suppkey <= 25000",
          "DELETE FROM H_Supplier WHERE s_suppkey > 25000"},
         {"Refresh Table H_Supplier (100.00%) was completed.", "Refresh Table H_Supplier (100.00%) was completed."}},
        {904, 0.1, 0.12, {"DELETE FROM H_Customer WHERE c_custkey > 15000"},
         {"Refresh Table H_Customer (100.00%) was completed."}},
        // Sparse order keys: key(750000) = 2999976. Orders go 5000 a batch,
        // their line items 500: both keep the same orders.
        {905, 0.5, 0.5, {"DELETE FROM H_Order WHERE o_orderkey > 2999976"},
         {"Refresh Table H_Order (100.00%) was completed."}},
        {906, 0.5, 0.5, {"DELETE FROM H_Lineitem WHERE l_orderkey > 2999976"},
         {"Refresh Table H_Lineitem (100.00%) was completed."}},
        // (750000, 750525]: one batch of 500, then the rest above it.
        {906, 0.5, 0.50035,
         {"DELETE FROM H_Lineitem WHERE l_orderkey > 2999976 and l_orderkey <= 3001988",
          "DELETE FROM H_Lineitem WHERE l_orderkey > 3001988"},
         {"Refresh Table H_Lineitem (95.24%) was completed.", "Refresh Table H_Lineitem (100.00%) was completed."}},
        // key(8) = 8, key(5008) = 20008: the first eight keys of every 32.
        {905, 8.0 / 1500000, 8.0 / 1500000,
         {"DELETE FROM H_Order WHERE o_orderkey > 8"},
         {"Refresh Table H_Order (100.00%) was completed."}},
        {907, 2.0, 3.0, {"DELETE FROM H_Nation WHERE n_nationkey > 24"}, {}},
        {908, 0.5, 1.0, {"DELETE FROM H_Region WHERE r_regionkey > 4"}, {}},
        // Start above the end: the rows above the start go.
        {901, 1.2, 1.1, {"DELETE FROM H_Part WHERE p_partkey > 240000"},
         {"Refresh Table H_Part (100.00%) was completed."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(Run(c.id, c.f0, c.f1), c.texts);
        EXPECT_TRUE(lastResult);
        EXPECT_EQ(Messages(INFO_LEVEL), c.messages);
        EXPECT_EQ(errors.records.size(), c.messages.size());
        for (const si::Call& call : Executes()) {
            EXPECT_EQ(call.mode, static_cast<ub4>(OCI_COMMIT_ON_SUCCESS));
            EXPECT_EQ(call.tx, si::TxState::Committed);
        }
    }
}

// One statement handle serves every statement of the job until
// PostBenchmark.
TEST_F(RefreshTest, OneStatementHandleUntilPostBenchmark)
{
    Run(901, 1.0, 1.05);
    const auto executes = Executes();
    ASSERT_EQ(executes.size(), 3u);
    EXPECT_EQ(executes[0].stmt, executes[2].stmt);
    Run(901, 0.0, 1.0);
    EXPECT_EQ(Executes()[0].stmt, executes[0].stmt);
    EXPECT_EQ(si::Counts(si::HandleKind::Stmt).live, 1u);
    EXPECT_TRUE(Job(901).PostBenchmark());
    EXPECT_EQ(si::Counts(si::HandleKind::Stmt).live, 0u);
}

// A cancel between batches ends the refresh as done.
TEST_F(RefreshTest, CancelBetweenBatches)
{
    CXact& part = Job(901);
    CancelOnInfo cancel(part);
    driver->AddHandler(&cancel);
    EXPECT_EQ(Run(901, 1.0, 1.1).size(), 1u);
    EXPECT_TRUE(lastResult);
    part.ResetCancel();
}

// A failed batch stops the refresh with the earlier batches committed.
TEST_F(RefreshTest, FailedBatchStops)
{
    si::On("DELETE FROM H_Lineitem WHERE l_orderkey > 2999976 and l_orderkey <= 3001988").Info(24347, "null value");
    si::On("DELETE FROM H_Lineitem WHERE l_orderkey > 3001988 and l_orderkey <= 3003976").Error(60, "deadlock detected");
    CXact& lineitem = Job(906);
    lineitem.m_dRefreshFromScale = 0.5;
    lineitem.m_dRefreshToScale = 0.51;
    EXPECT_FALSE(lineitem.Execute());
    const auto executes = Executes();
    ASSERT_EQ(executes.size(), 2u);
    EXPECT_EQ(executes[0].tx, si::TxState::Committed);
    EXPECT_TRUE(errors.Has("ORA-00060"));
    EXPECT_EQ(Messages(INFO_LEVEL).size(), 1u) << "a success with information is a done batch";
}

// Without its benchmark's data set a refresh changes nothing.
TEST_F(RefreshTest, NoDataSetNoStatement)
{
    for (int id : {901, 905}) {
        SCOPED_TRACE(id);
        si::Reset();
        errors.records.clear();
        CXact& job = Job(id);
        job.SetBenchmark(nullptr);
        job.m_dRefreshFromScale = 1.0;
        EXPECT_FALSE(job.Execute());
        EXPECT_TRUE(Executed().empty());
        EXPECT_TRUE(errors.Has("needs the TPC-H data set")) << ::testing::PrintToString(errors.Messages());
    }
}

// Refresh values beyond what the keys hold fail the job before it sends a
// statement, Nation's and Region's too; the message shows the value as
// given; the largest value is taken.
TEST_F(RefreshTest, ValuesBeyondTheKeysSendNothing)
{
    const double values[][2] = {{0.0, 1e10},  {1e300, 1e300},        {-0.5, 1.0},
                                {NAN, 1.0},   {1.0, INFINITY},       {0.0, 214748.3648}};
    for (const auto& v : values) {
        for (int id : {901, 903, 905, 906, 907, 908}) {
            SCOPED_TRACE(std::to_string(id) + " " + std::to_string(v[0]) + " " + std::to_string(v[1]));
            EXPECT_TRUE(Run(id, v[0], v[1]).empty());
            EXPECT_FALSE(lastResult);
            ASSERT_EQ(Messages(ERROR_LEVEL).size(), 1u);
            EXPECT_NE(Messages(ERROR_LEVEL)[0].find("is out of range: it must be from 0 to 214748.3647"),
                      std::string::npos)
                << Messages(ERROR_LEVEL)[0];
        }
    }
    Run(907, 0.0, 214748.3648);
    EXPECT_EQ(Messages(ERROR_LEVEL),
              std::vector<std::string>{"Refresh H_Nation: the refresh value 214748.3648 is out of range: it must be "
                                       "from 0 to 214748.3647 (the largest scale whose supplier keys fit their "
                                       "32-bit key column)."});
    EXPECT_EQ(Run(902, 0.0, TPCH_MAX_REFRESH_SCALE), std::vector<std::string>{"TRUNCATE TABLE H_Supplier"});
    EXPECT_TRUE(lastResult);
}

// Queries above the loaded scale, and a refresh that keeps a scale below it,
// are refused before any statement; 0 empties the tables and may be kept.
TEST_F(RefreshTest, QueriesAndRefreshesAreHeldAgainstTheLoadedScale)
{
    CXact& query = Job(501);
    CXact& refresh = Job(904);
    const struct {
        CXact* job;
        double scale;       // the run's, or the kept one
        bool starts;
    } cases[] = {
        {&query, 0.02, false}, {&query, 0.01, true},   {&query, 0.005, true},  {&refresh, 0.005, false},
        {&refresh, 0.01, true}, {&refresh, 0.02, true}, {&refresh, 0.0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(U8(c.job->GetName()) + " at " + std::to_string(c.scale));
        benchmark->SetBenchmarkScale(c.job == &query ? c.scale : 1.0);
        c.job->m_dRefreshFromScale = c.job == &query ? 0.0 : c.scale;
        const std::string words = c.job == &query
                                      ? "the run's scale 0.02 is above the scale 0.01 the tables were loaded at"
                                      : "the refresh would keep scale 0.005, below the scale 0.01 the tables were "
                                        "loaded at";
        EXPECT_EQ(oraplugin::StartsOnLoadedScale(*c.job, errors, "0.01", words), c.starts);
    }
}
