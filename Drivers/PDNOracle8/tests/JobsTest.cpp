// The SQL core's jobs run through this driver against scripted answers.
#include "OracleTestUtil.h"

#include "KXJobCycle.h"
#include "KXSQLFileXact.h"
#include "KXSQLStatementXact.h"
#include "KXSQLXact.h"
#include "KXScriptEngine.h"
#include "KXSettings.h"
#include "WideCapture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using si::Value;

// Adds a script engine to the connected driver, so that jobs can evaluate functions in their
// texts. The user number 5 is what $KXUserID() gives in the expected statements and binds.
class JobsTest : public OracleTest {
protected:
    // The user number is set before the log-on and before the engine is made from the same
    // parameters.
    void SetUp() override
    {
        OracleTest::SetUp();
        parms.SetUserID(5);
        ConnectQuietly();
        engine = std::make_unique<CKXScriptEngine>(&parms);
    }
    void TearDown() override
    {
        // The engine was made with a pointer to the parameters, so it goes before the base fixture
        // is taken down.
        engine.reset();
        OracleTest::TearDown();
    }
    // Runs the job's whole cycle for the given number of iterations on the fixture's driver and
    // engine. The result keeps one execute outcome per iteration, and AllSucceeded takes the
    // number expected.
    kxtest::JobCycleResult Run(CXact& job, int iterations)
    {
        return kxtest::RunJobCycle(job, driver.get(), nullptr, iterations, engine.get());
    }

    std::unique_ptr<CKXScriptEngine> engine;
};

}  // namespace

TEST_F(JobsTest, PlainSQLJobsWriteTheirRowsAndFailWithTheirStatement)
{
    // The script holds the evaluated text. If the job sent $KXUserID() unreplaced, this answer
    // would not be found and the page would lack its rows.
    si::On("SELECT a, b FROM t WHERE u = 5").Rows({{1, "one"}, {2, "two"}});
    CSQLXact job;
    job.SetName(L"query");
    job.SetSQL(L"SELECT a, b FROM t WHERE u = $KXUserID();");
    kxtest::WideCapture page;
    job.SetResultsFile(&page.Stream());
    job.SetOutputResults(TRUE);
    EXPECT_TRUE(Run(job, 2).AllSucceeded(2)) << ::testing::PrintToString(errors.Messages());
    EXPECT_EQ(Executed(), (std::vector<std::string>(2, "SELECT a, b FROM t WHERE u = 5")));
    // Two iterations with three fetches each: one for each of the two rows and one that finds the
    // end.
    EXPECT_EQ(si::Journal(si::CallKind::Fetch).size(), 6u);
    const std::string html = KXString(page.str()).ToUTF8();
    EXPECT_NE(html.find("two"), std::string::npos) << html;
    // The timer shows the rows of one iteration, 2, and not the 4 of both.
    EXPECT_EQ(job.GetTimer().GetRows(), 2);
    EXPECT_EQ(si::Counts(si::HandleKind::Stmt).live, 0u);

    // The page shows rows up to the job's limit.
    page.str(L"");
    job.SetMaxRowCount(1);
    EXPECT_TRUE(Run(job, 1).AllSucceeded(1));
    const std::string limited = KXString(page.str()).ToUTF8();
    EXPECT_NE(limited.find("one"), std::string::npos) << limited;
    EXPECT_EQ(limited.find("two"), std::string::npos) << limited;

    // Forgets the scripted answers and the journal, so the failing job is judged by its own calls
    // alone.
    si::Reset();
    si::On("DELETE FROM t").Error(2292, "integrity constraint violated - child record found");
    CSQLXact failing;
    failing.SetSQL(L"DELETE FROM t");
    const kxtest::JobCycleResult run = Run(failing, 1);
    ASSERT_EQ(run.execute.size(), 1u);
    EXPECT_FALSE(run.execute[0]) << "a failed statement fails the job";
    EXPECT_TRUE(errors.Has("ORA-02292"));
    EXPECT_EQ(si::Counts(si::HandleKind::Stmt).live, 0u);
}

// The job prepares its statement once it has two typed binds, and each iteration executes it with
// evaluated values: the integer bind becomes the number 5, and the text reaches the client as
// UTF-8, with é as two bytes. Each execution is committed, and the end of the job leaves no
// prepared statement in the driver's map.
TEST_F(JobsTest, StatementJobsPrepareBindAndExecuteTheirStatement)
{
    CSQLStatementXact job;
    job.SetName(L"upd");
    job.SetSQLType(KX_SQLTYPE_PREPARE);
    job.SetSQL(L"UPDATE t SET a = :a WHERE b = :b");
    job.GetBindParameters()->Add(NewBind(L":a", CBindParameter::BIND_INTEGER, L"$KXUserID()"));
    job.GetBindParameters()->Add(NewBind(L":b", CBindParameter::BIND_STRING, L"x\u00e9"));
    EXPECT_TRUE(Run(job, 2).AllSucceeded(2)) << ::testing::PrintToString(errors.Messages());
    const auto calls = si::Journal(si::CallKind::Execute);
    ASSERT_EQ(calls.size(), 2u);
    for (const si::Call& call : calls) {
        EXPECT_EQ(call.sql, "UPDATE t SET a = :a WHERE b = :b");
        EXPECT_EQ(call.Bound(0, ":a")->value, Value(5));
        EXPECT_EQ(call.Bound(0, ":b")->value, Value("x\xc3\xa9"));
        EXPECT_EQ(call.tx, si::TxState::Committed);
    }
    EXPECT_TRUE(driver->m_PreparedStatementsMap.IsEmpty());
    EXPECT_EQ(si::Counts(si::HandleKind::Stmt).live, 0u);
    EXPECT_EQ(driver->m_pStmt, nullptr);
}

// Three statements in the file give two executions: p1 is only prepared, because its
// EXECUTE_AFTER_PREPARE is 0, then e1 runs it by name and q1 runs its own text.
TEST_F(JobsTest, FileJobsRunTheirStatementsInOrder)
{
    namespace fs = std::filesystem;
    // mkdtemp writes the final name over the X characters in place, so it needs the string's own
    // writable buffer.
    std::string folder = (fs::temp_directory_path() / "pdnoracle8.XXXXXX").string();
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    PDNGetSettingsManager()->SetBaseDirPath(folder.c_str());
    const std::string path = folder + "/statements.xml";
    {
        // The stream lives in its own block, so the text is flushed and the file closed before the
        // job reads it.
        std::ofstream out(path);
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Statements>\n"
               "<Statement SQLType=\"PrepareSQL\"><NAME>p1</NAME><SQL>UPDATE t SET a = :a</SQL>"
               "<EXECUTE_AFTER_PREPARE>0</EXECUTE_AFTER_PREPARE>"
               "<BIND_PARAMETERS><ELEMENT class=\"CBindParameter\"><BIND_PARAMETER>:a</BIND_PARAMETER>"
               "<BASE_VALUE>p</BASE_VALUE><BIND_TYPE>3</BIND_TYPE></ELEMENT></BIND_PARAMETERS></Statement>\n"
               "<Statement SQLType=\"ExecutePreparedSQL\"><NAME>e1</NAME><PREPAREDSQLNAME>p1</PREPAREDSQLNAME>"
               "<BIND_PARAMETERS><ELEMENT class=\"CBindParameter\"><BIND_PARAMETER>:A</BIND_PARAMETER>"
               "<BASE_VALUE>v$KXUserID()</BASE_VALUE><BIND_TYPE>3</BIND_TYPE></ELEMENT></BIND_PARAMETERS>"
               "</Statement>\n"
               "<Statement SQLType=\"ExecuteSQL\"><NAME>q1</NAME><SQL>SELECT x FROM dual</SQL></Statement>\n"
               "</Statements>\n";
    }
    // The bind of e1 is written ":A" and still replaces the value of p1's ":a", so names match
    // without regard to case. Its text v$KXUserID() becomes "v5", which must win over the prepared
    // "p".
    si::On("SELECT x FROM dual").Rows({{"X"}});
    CSQLFileXact job;
    job.SetFileName(path.c_str());
    EXPECT_TRUE(Run(job, 1).AllSucceeded(1)) << ::testing::PrintToString(errors.Messages());
    // Removed before the fatal checks below, which would leave the test and the folder behind.
    fs::remove_all(folder);

    const auto calls = si::Journal(si::CallKind::Execute);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].sql, "UPDATE t SET a = :a");
    EXPECT_EQ(calls[0].Bound(0, ":a")->value, Value("v5"));
    EXPECT_EQ(calls[1].sql, "SELECT x FROM dual");
    EXPECT_TRUE(errors.records.empty());
    EXPECT_EQ(si::Counts(si::HandleKind::Stmt).live, 0u);
}

// Each of the three jobs is refused without reaching the server. The file job is refused silently;
// the other two each leave a message, hence two messages for three refusals.
TEST_F(JobsTest, DynamicSQLRefusesWhatItCannotRun)
{
    CSQLFileXact file;
    EXPECT_FALSE(driver->DynamicSQL(&file));

    CExecutePreparedSQLXact byName;
    byName.SetPreparedSQLName(L"nope");
    EXPECT_FALSE(driver->DynamicSQL(&byName));

    CPrepareSQLXact unprepared;
    // A text waiting on the driver must not be run in place of the statement that was not
    // prepared.
    driver->SetSQL(L"DELETE FROM everything", nullptr);
    EXPECT_FALSE(driver->DynamicSQL(&unprepared));

    EXPECT_TRUE(Executed().empty()) << "nothing ran";
    EXPECT_EQ(errors.Messages(),
              (std::vector<std::string>{"Could not find prepared stmt 'nope'", "No prepared statement to execute."}));
}

// The first query is left open on purpose. The job must replace it and run its own text, and both
// statement handles must be gone at the end.
TEST_F(JobsTest, PlainJobsRunTheirOwnTextAfterAStatementLeftOpen)
{
    driver->SetSQL(L"SELECT a FROM t", nullptr);
    ASSERT_TRUE(driver->ExecuteSQL(FALSE));
    CSQLXact job;
    job.SetSQL(L"SELECT b FROM u");
    EXPECT_TRUE(Run(job, 1).AllSucceeded(1));
    EXPECT_EQ(Executed(), (std::vector<std::string>{"SELECT a FROM t", "SELECT b FROM u"}));
    EXPECT_EQ(si::Counts(si::HandleKind::Stmt).live, 0u);
}
