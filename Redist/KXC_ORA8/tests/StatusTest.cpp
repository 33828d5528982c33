// The one rule for client statuses: each kind of job against every status
// it can meet, what the report of each outcome says, and the one-statement
// helper that judges its allocation and prepare strictly.
#include "OracleTestUtil.h"

#include "KXC_ORA8_Binds.h"
#include "KXC_ORA8_Statement.h"
#include "KXC_ORA8_Status.h"

namespace {

using Outcome = KXC_OraOutcome;
using Rule = KXC_OraRule;

TEST(KXCOraStatus, StatusesAgainstJobKinds)
{
    const struct {
        const char* job;
        Rule rule;
        sword status;
        Outcome outcome;
    } cases[] = {
        // Schema and load jobs, TPC-C and replication transactions, TPC-H
        // queries, TPC-E read-only statements: only a plain success.
        {"schema, load, TPC-C, TPC-H query", Rule::STRICT, OCI_SUCCESS, Outcome::SUCCESS},
        {"schema, load, TPC-C, TPC-H query", Rule::STRICT, OCI_SUCCESS_WITH_INFO, Outcome::FAILURE},
        {"schema, load, TPC-C, TPC-H query", Rule::STRICT, OCI_NO_DATA, Outcome::FAILURE},
        {"schema, load, TPC-C, TPC-H query", Rule::STRICT, OCI_ERROR, Outcome::FAILURE},
        {"schema, load, TPC-C, TPC-H query", Rule::STRICT, OCI_INVALID_HANDLE, Outcome::FAILURE},
        {"schema, load, TPC-C, TPC-H query", Rule::STRICT, OCI_NEED_DATA, Outcome::FAILURE},
        // Refresh statements of every benchmark, rows with information.
        {"refresh", Rule::INFO_SUCCEEDS, OCI_SUCCESS, Outcome::SUCCESS},
        {"refresh", Rule::INFO_SUCCEEDS, OCI_SUCCESS_WITH_INFO, Outcome::SUCCESS},
        {"refresh", Rule::INFO_SUCCEEDS, OCI_NO_DATA, Outcome::FAILURE},
        {"refresh", Rule::INFO_SUCCEEDS, OCI_ERROR, Outcome::FAILURE},
        {"refresh", Rule::INFO_SUCCEEDS, OCI_INVALID_HANDLE, Outcome::FAILURE},
        // The TPC-E read-write frames.
        {"TPC-E read-write frame", Rule::WRITE_FRAME, OCI_SUCCESS, Outcome::SUCCESS},
        {"TPC-E read-write frame", Rule::WRITE_FRAME, OCI_SUCCESS_WITH_INFO, Outcome::WARNING},
        {"TPC-E read-write frame", Rule::WRITE_FRAME, OCI_NO_DATA, Outcome::SUCCESS},
        {"TPC-E read-write frame", Rule::WRITE_FRAME, OCI_ERROR, Outcome::FAILURE},
        {"TPC-E read-write frame", Rule::WRITE_FRAME, OCI_INVALID_HANDLE, Outcome::FAILURE},
        {"TPC-E read-write frame", Rule::WRITE_FRAME, OCI_NEED_DATA, Outcome::FAILURE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.job) + ", status " + std::to_string(c.status));
        EXPECT_EQ(KXC_OraClassify(c.status, c.rule), c.outcome);
        EXPECT_EQ(KXC_OraFailed(c.status, c.rule), c.outcome == Outcome::FAILURE);
    }
}

class KXCOraStatusReport : public OracleTest {
protected:
    void SetUp() override
    {
        OracleTest::SetUp();
        ConnectQuietly();
    }

    // The level and text of each message.
    std::vector<std::string> Reported() const
    {
        std::vector<std::string> texts;
        for (const CError& e : errors.records)
            texts.push_back(std::to_string(e.m_eErrorLevel) + " " + U8(e.m_szErrorMessage));
        return texts;
    }

    // Executes sql on a statement of its own; the statement's status.
    sword Execute(const char* sql)
    {
        CKXOraStatement stmt;
        EXPECT_EQ(stmt.Allocate(*driver), OCI_SUCCESS);
        EXPECT_EQ(stmt.Prepare(sql), OCI_SUCCESS);
        return stmt.Execute(1);
    }
};

TEST_F(KXCOraStatusReport, EachOutcomeIsReportedOnce)
{
    si::On("UPDATE T SET A = 1").Info(1406, "fetched column value was truncated");
    si::On("UPDATE T SET A = 2").Error(1, "unique constraint violated");

    // A warning reports the information record, at error level, and succeeds.
    EXPECT_EQ(KXC_OraReport(*driver, Execute("UPDATE T SET A = 1"), Rule::WRITE_FRAME, L"not shown"),
              Outcome::WARNING);
    EXPECT_EQ(Reported(), std::vector<std::string>{"3 ORA-01406: fetched column value was truncated"});

    // The same status succeeds silently where information is success.
    errors.records.clear();
    EXPECT_EQ(KXC_OraReport(*driver, Execute("UPDATE T SET A = 1"), Rule::INFO_SUCCEEDS), Outcome::SUCCESS);
    EXPECT_TRUE(errors.records.empty());

    // A failure reports its context, then the error record.
    EXPECT_EQ(KXC_OraReport(*driver, Execute("UPDATE T SET A = 1"), Rule::STRICT, L"Step failed"),
              Outcome::FAILURE);
    EXPECT_EQ(Reported(), (std::vector<std::string>{"3 Step failed", "3 ORA-01406: fetched column value was truncated"}));

    errors.records.clear();
    EXPECT_EQ(KXC_OraReport(*driver, Execute("UPDATE T SET A = 2"), Rule::WRITE_FRAME), Outcome::FAILURE);
    EXPECT_EQ(Reported(), std::vector<std::string>{"3 ORA-00001: unique constraint violated"});

    // A failure of the job's own has no error record.
    errors.records.clear();
    KXC_OraReportFailure(*driver, L"Counts differ", OCI_SUCCESS);
    EXPECT_EQ(Reported(), std::vector<std::string>{"3 Counts differ"});
}

TEST_F(KXCOraStatusReport, AStatementPreparedWithInformationIsNotRun)
{
    // The prepare is judged strictly whatever the execute's rule: its
    // information must not pass for the execute's success.
    si::OnPrepare("^DELETE FROM T").Info(24344, "success with compilation error");
    EXPECT_FALSE(KXC_OraExecuteOnce(*driver, L"DELETE FROM T", Rule::INFO_SUCCEEDS));
    EXPECT_TRUE(si::Journal(si::CallKind::Execute).empty());
    EXPECT_EQ(Reported(), std::vector<std::string>{"3 ORA-24344: success with compilation error"});

    // The execute's information is the rule's.
    si::Reset();
    errors.records.clear();
    si::On("DELETE FROM T").Info(1406, "fetched column value was truncated");
    EXPECT_TRUE(KXC_OraExecuteOnce(*driver, L"DELETE FROM T", Rule::INFO_SUCCEEDS));
    EXPECT_TRUE(errors.records.empty());
    EXPECT_FALSE(KXC_OraExecuteOnce(*driver, L"DELETE FROM T", Rule::STRICT));
    EXPECT_EQ(Reported(), std::vector<std::string>{"3 ORA-01406: fetched column value was truncated"});
    const std::vector<si::Call> executes = si::Journal(si::CallKind::Execute);
    ASSERT_EQ(executes.size(), 2u);
    EXPECT_EQ(executes[0].mode, static_cast<ub4>(OCI_COMMIT_ON_SUCCESS));
}

TEST_F(KXCOraStatusReport, FetchesTakeRowsByTheirRule)
{
    // Row 2 comes back cut to its buffer: success with information.
    si::On("SELECT NAME FROM T").Rows({{"AB"}, {"ABCDEFGH"}, {"CD"}});
    const struct {
        Rule rule;
        std::vector<KXC_OraFetched> fetched;
        size_t warnings;
    } cases[] = {
        {Rule::STRICT, {KXC_OraFetched::ROW, KXC_OraFetched::FAILED}, 0},
        {Rule::INFO_SUCCEEDS, {KXC_OraFetched::ROW, KXC_OraFetched::ROW, KXC_OraFetched::ROW, KXC_OraFetched::END}, 0},
        {Rule::WRITE_FRAME, {KXC_OraFetched::ROW, KXC_OraFetched::ROW, KXC_OraFetched::ROW, KXC_OraFetched::END}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.rule));
        errors.records.clear();
        CKXOraStatement stmt;
        ASSERT_EQ(stmt.Allocate(*driver), OCI_SUCCESS);
        ASSERT_EQ(stmt.Prepare("SELECT NAME FROM T"), OCI_SUCCESS);
        char name[5] = {};
        ASSERT_EQ(KXC_OraDefine(stmt, {KXC_OraStr(name)}), OCI_SUCCESS);
        ASSERT_EQ(stmt.Execute(0), OCI_SUCCESS);
        std::vector<KXC_OraFetched> fetched;
        sword status = OCI_SUCCESS;
        do
            fetched.push_back(KXC_OraFetch(stmt, c.rule, status));
        while (fetched.back() == KXC_OraFetched::ROW);
        EXPECT_EQ(fetched, c.fetched);
        EXPECT_EQ(errors.records.size(), c.warnings);
    }
}

}  // namespace
