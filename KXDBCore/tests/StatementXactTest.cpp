/*
 * Checks how statement jobs prepare, execute and free SQL, and how other jobs find a prepared
 * statement by name in the driver's registry. The driver's journal gives each prepared statement a
 * number and shows the bind values sent, so a statement's lifetime can be read from the order of
 * its entries. Most tests attach a driver and script engine first, then call the cycle's phases by
 * hand. A statement prepared for others stays available until the preparing job's PostIteration.
 * The remaining tests cover messages, naming, archives, password masking and published properties.
 */
#include "DBCoreTestUtil.h"

#include "KXArchive.h"
#include "KXJobCycle.h"
#include "KXUserXact.h"
#include "WideCapture.h"

#include <sstream>

using Journal = std::vector<std::wstring>;

namespace {

// Allocates a bind that callers pass straight to a job's bind array without deleting it
// themselves. The value may hold script calls, which are evaluated at execution.
CBindParameter* NewBind(const wchar_t* name, const wchar_t* value)
{
    CBindParameter* bind = new CBindParameter;
    bind->SetBindParameter(name);
    bind->SetBaseValue(value);
    return bind;
}

// The job receives addresses of fixture members, so the fixture is declared before the job and
// outlives it.
template <typename T>
void Attach(T& job, DriverFixture& f)
{
    job.SetDriver(&f.driver);
    job.SetScriptEngine(&f.engine);
}

// A statement job executing "PrepareStmt" by name with one bind value.
void ExecuteByName(CSQLStatementXact& job, DriverFixture& f, const wchar_t* bind, const wchar_t* value)
{
    Attach(job, f);
    // This type makes Execute look up a prepared statement instead of preparing the job's own SQL.
    job.SetSQLType(KX_SQLTYPE_EXECUTE_PREPARED);
    // A CPrepareSQLXact that was given no name registers its statement under this one.
    job.SetPreparedSQLName(L"PrepareStmt");
    job.GetBindParameters()->Add(NewBind(bind, value));
}

}  // namespace

TEST(StatementXact, OutsideAUserTransactionTheStatementLivesForOneIteration)
{
    DriverFixture f;
    CSQLStatementXact job;
    Attach(job, f);
    job.SetName(L"s");
    job.SetSQL(L"SELECT :a");
    // The counter belongs to the bind's script, which lasts from PreBenchmark to PostBenchmark. It
    // therefore runs on across iterations as v1, v2, v3, while the statement number moves from 1
    // to 2.
    job.GetBindParameters()->Add(NewBind(L":a", L"v$KXSeq()"));

    ASSERT_TRUE(job.PreBenchmark());
    ASSERT_TRUE(job.PreIteration());
    EXPECT_TRUE(job.Execute());
    // The second execution reuses statement 1; only PostIteration frees it.
    EXPECT_TRUE(job.Execute());
    EXPECT_TRUE(job.PostIteration());
    ASSERT_TRUE(job.PreIteration());
    EXPECT_TRUE(job.Execute());
    EXPECT_TRUE(job.PostIteration());
    EXPECT_TRUE(job.PostBenchmark());
    EXPECT_EQ(f.driver.m_Journal, (Journal{L"prepare SELECT :a", L"execute 1 [v1]", L"execute 1 [v2]", L"free 1",
                                           L"prepare SELECT :a", L"execute 2 [v3]", L"free 2"}));
    // The registry entry under the job's name must go along with the statement.
    EXPECT_EQ(f.driver.GetStatement(L"s"), nullptr);
    EXPECT_TRUE(f.engine.texts.empty()) << "scripts of text and binds are removed";
}

TEST(StatementXact, WithoutExecuteAfterPrepareNothingIsExecuted)
{
    DriverFixture f;
    CSQLStatementXact job;
    job.SetSQL(L"SELECT 1");
    // Each of the two iterations still prepares and frees a statement, but nothing is sent for
    // execution.
    job.SetExecuteAfterPrepare(FALSE);
    const auto run = kxtest::RunJobCycle(job, &f.driver, nullptr, 2, &f.engine);
    EXPECT_TRUE(run.AllSucceeded(2));
    EXPECT_EQ(f.driver.m_nDynamicCalls, 0);
    EXPECT_EQ(f.driver.m_Journal, (Journal{L"prepare SELECT 1", L"free 1", L"prepare SELECT 1", L"free 2"}));
}

TEST(StatementXact, InsideAUserTransactionEveryExecutionPreparesAgain)
{
    // Overriding IsUserXact makes the parent count as a user transaction, which switches the job
    // to preparing on every execution.
    struct Scenario : CUserXact {
        BOOL IsUserXact() override { return TRUE; }
    };
    DriverFixture f;
    Scenario scenario;
    scenario.SetName(L"scenario");
    CSQLStatementXact job;
    job.SetParentXact(&scenario);
    Attach(job, f);
    job.SetSQL(L"SELECT 1");
    ASSERT_TRUE(job.PreBenchmark());
    ASSERT_TRUE(job.PreIteration());
    EXPECT_TRUE(job.Execute());
    EXPECT_TRUE(job.Execute());
    // The second Execute frees statement 1 before preparing statement 2. The journal is read
    // before PostIteration, so it ends with statement 2 still in use.
    EXPECT_EQ(f.driver.m_Journal,
              (Journal{L"prepare SELECT 1", L"execute 1 []", L"free 1", L"prepare SELECT 1", L"execute 2 []"}));
    job.PostIteration();
    job.PostBenchmark();
}

TEST(StatementXact, FailuresOfTheStatementJob)
{
    DriverFixture f;
    CSQLStatementXact empty;
    Attach(empty, f);
    empty.SetName(L"blank");
    // Having no SQL counts as success: the job answers 1, logs a warning and leaves the driver
    // alone.
    EXPECT_EQ(empty.Execute(), 1);
    EXPECT_EQ(f.errors.Messages(WARNING_LEVEL),
              Journal{L"Transaction 'blank' was not executed because it contains no SQL."});
    // This check relies on the empty job going first, since the later jobs share the same driver
    // and journal.
    EXPECT_TRUE(f.driver.m_Journal.empty());

    kxtest::FakeResult noPrepare;
    noPrepare.prepareFails = true;
    f.driver.Script(L"BAD", noPrepare);
    CSQLStatementXact bad;
    Attach(bad, f);
    bad.SetSQL(L"BAD");
    EXPECT_EQ(bad.Execute(), 0);
    EXPECT_EQ(f.driver.GetStatement(L"SQLStatementStmt"), nullptr);
    // The timer has to be ended on the failure path too.
    EXPECT_TRUE(bad.GetTimer().HasEnded());

    kxtest::FakeResult fails;
    // An error text is set here instead of prepareFails, so this job covers a failing execution
    // rather than a failing preparation.
    fails.error = L"no such table";
    f.driver.Script(L"SELECT x", fails);
    CSQLStatementXact failing;
    Attach(failing, f);
    failing.SetSQL(L"SELECT x");
    EXPECT_EQ(failing.Execute(), FALSE) << "the statement job answers what the driver answers";
}

TEST(StatementXact, PrepareAndExecuteByNameThroughTheRegistry)
{
    DriverFixture f;
    CPrepareSQLXact prepare;
    Attach(prepare, f);
    prepare.SetSQL(L"UPDATE t SET a = :a");
    // Creates the bind for :a from the SQL text; its value is supplied further down.
    prepare.GetBindParameters()->SetParametersFromSQL(L"UPDATE t SET a = :a");
    ASSERT_TRUE(prepare.PreBenchmark());
    ASSERT_TRUE(prepare.PreIteration());
    ASSERT_TRUE(prepare.Execute());
    EXPECT_EQ(f.driver.m_nDynamicCalls, 0) << "PrepareStmt executes only when told to";
    ASSERT_NE(f.driver.GetStatement(L"PrepareStmt"), nullptr);

    CExecutePreparedSQLXact execute;
    Attach(execute, f);
    EXPECT_EQ(W(execute.GetPreparedSQLName()), L"PrepareStmt");
    prepare.GetBindParameters()->GetAt(0)->SetBaseValue(L"p$KXSeq()");
    // The job's own PreBenchmark ran before this value existed, so the bind is set up again to
    // have its script evaluated.
    prepare.GetBindParameters()->GetAt(0)->PreBenchmark(&prepare, &f.engine, &f.driver);
    // This job has no binds of its own, so the preparing job's bind is used and the journal shows
    // p1.
    EXPECT_TRUE(execute.Execute());

    CSQLStatementXact byName;
    // The bind name matches :a despite its case, and its own value replaces the prepared one. Its
    // script counts separately, giving mine1 rather than mine2.
    ExecuteByName(byName, f, L":A", L"mine$KXSeq()");
    EXPECT_TRUE(byName.Execute());
    EXPECT_EQ(f.driver.m_Journal,
              (Journal{L"prepare UPDATE t SET a = :a", L"execute 1 [p1]", L"execute 1 [mine1]"}));

    // Ending the preparing job's iteration removes the statement, so the next execution by name
    // fails.
    prepare.PostIteration();
    EXPECT_EQ(f.driver.GetStatement(L"PrepareStmt"), nullptr);
    EXPECT_FALSE(execute.Execute());
    prepare.PostBenchmark();
}

TEST(StatementXact, PrepareJobReportsTheDriversFailure)
{
    DriverFixture f;
    CPrepareSQLXact prepare;
    Attach(prepare, f);
    prepare.SetSQL(L"SELECT 1");
    // Without this the driver would not be asked to execute, and its failure could not reach the
    // job's result.
    prepare.SetExecuteAfterPrepare(TRUE);
    f.driver.m_bDynamicResult = FALSE;
    ASSERT_TRUE(prepare.PreBenchmark());
    EXPECT_EQ(prepare.Execute(), FALSE);
    EXPECT_EQ(f.engine.m_nLastResult, FALSE);
    f.driver.m_bDynamicResult = TRUE;
    // The same job succeeds once the driver does, so a failed execution leaves nothing behind that
    // blocks the next.
    EXPECT_EQ(prepare.Execute(), TRUE);
    prepare.PostBenchmark();
}

TEST(StatementXact, ExecutionByNameChecksTheBinds)
{
    DriverFixture f;
    CPrepareSQLXact prepare;
    Attach(prepare, f);
    prepare.SetSQL(L"SELECT :a");
    prepare.GetBindParameters()->Add(NewBind(L":a", L"$KXSeq()"));
    ASSERT_TRUE(prepare.PreBenchmark());
    // The statement has to exist, so that the failure below comes from the bind and not from a
    // missing name. Preparing alone adds nothing to the dynamic call count.
    ASSERT_TRUE(prepare.Execute());

    CSQLStatementXact byName;
    // The bind's script fails when evaluated, which stops the execution before the driver is
    // called.
    ExecuteByName(byName, f, L":a", L"$KXSeq()$FAIL_EXECUTE");
    EXPECT_FALSE(byName.Execute());
    EXPECT_EQ(f.driver.m_nDynamicCalls, 0);
    prepare.PostBenchmark();
}

TEST(StatementXact, MissingStatementMessages)
{
    DriverFixture f;
    // These parameters carry a profile built with 1 and select the short message. With the
    // fixture's own parameters the statement name is appended.
    CTestParms odbc;
    CProfile profile(1);
    odbc.CopyProfile(&profile);

    const struct {
        bool driverOne;
        bool statementJob;
        const wchar_t* message;
    } cases[] = {
        {true, true, L"The prepared statement was not found."},
        {true, false, L"The prepared statement was not found."},
        {false, true, L"The prepared statement was not found: missing"},
        {false, false, L"The prepared statement was not found:missing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(W(c.message));
        f.driver.UpdateTestParms(c.driverOne ? &odbc : &f.parms);
        // Each case compares the complete error list, so messages from the previous case must be
        // gone.
        f.errors.records.clear();
        std::unique_ptr<CXact> job;
        // The prepared name is set through the concrete type; after that both kinds of job run
        // through the CXact base.
        if (c.statementJob) {
            auto* s = new CSQLStatementXact;
            s->SetSQLType(KX_SQLTYPE_EXECUTE_PREPARED);
            s->SetPreparedSQLName(L"missing");
            job.reset(s);
        } else {
            auto* e = new CExecutePreparedSQLXact;
            e->SetPreparedSQLName(L"missing");
            job.reset(e);
        }
        job->SetDriver(&f.driver);
        EXPECT_FALSE(job->Execute());
        EXPECT_EQ(f.errors.Messages(ERROR_LEVEL), Journal{c.message});
    }
}

TEST(StatementXact, CursorNamesNameTheExecuteJob)
{
    const struct {
        const wchar_t* jobName;
        const wchar_t* prepared;
        const wchar_t* expected;
    } cases[] = {
        {L"", L"PrepCursor12", L"Execute cursor #12"},
        {L"", L"xPrepCursor 7", L"Execute cursor #7"},
        {L"named", L"PrepCursor12", L"named"},
        {L"", L"PrepCursor", L"Execute cursor #0"},
        {L"", L"Other", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(W(c.prepared));
        CExecutePreparedSQLXact job;
        job.SetName(c.jobName);
        job.SetPreparedSQLName(c.prepared);
        EXPECT_EQ(W(job.GetName()), c.expected);
        EXPECT_EQ(W(job.GetPreparedSQLName()), c.prepared);
    }
}

TEST(StatementXact, ArchiveRoundTrips)
{
    CSQLStatementXact prepares;
    prepares.SetSQL(L"SELECT :a");
    // A preparing job does not archive the name of a prepared statement, so this value must be
    // empty after loading.
    prepares.SetPreparedSQLName(L"dropped");
    prepares.SetExecuteAfterPrepare(FALSE);
    prepares.GetBindParameters()->Add(NewBind(L":a", L"1"));
    auto loaded = Load<CSQLStatementXact>(Store(prepares));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(W(loaded->GetSQL()), L"SELECT :a");
    EXPECT_TRUE(loaded->GetPreparedSQLName().IsEmpty());
    EXPECT_FALSE(loaded->GetExecuteAfterPrepare());
    ASSERT_EQ(loaded->GetBindParameters()->GetSize(), 1);
    EXPECT_EQ(W(loaded->GetBindParameters()->GetAt(0)->GetBaseValue()), L"1");

    CSQLStatementXact byName;
    byName.SetSQLType(KX_SQLTYPE_EXECUTE_PREPARED);
    // Here the rule is reversed: a job that executes by name archives that name and drops its SQL
    // text.
    byName.SetSQL(L"dropped");
    byName.SetPreparedSQLName(L"p");
    loaded = Load<CSQLStatementXact>(Store(byName));
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->GetSQL().IsEmpty());
    EXPECT_EQ(W(loaded->GetPreparedSQLName()), L"p");
    // The flag comes back as -1, which is neither TRUE nor FALSE, so callers should not compare it
    // with TRUE.
    EXPECT_EQ(loaded->GetExecuteAfterPrepare(), -1);
    EXPECT_EQ(loaded->GetSQLType(), KX_SQLTYPE_EXECUTE_PREPARED);

    CPrepareSQLXact prepare;
    prepare.SetSQL(L"SELECT :b");
    prepare.SetExecuteAfterPrepare(TRUE);
    prepare.GetBindParameters()->Add(NewBind(L":b", L"2"));
    auto loadedPrepare = Load<CPrepareSQLXact>(Store(prepare));
    ASSERT_TRUE(loadedPrepare);
    EXPECT_EQ(W(loadedPrepare->GetSQL()), L"SELECT :b");
    EXPECT_TRUE(loadedPrepare->GetExecuteAfterPrepare());
    EXPECT_EQ(loadedPrepare->GetBindParameters()->GetSize(), 1);

    CExecutePreparedSQLXact execute;
    // The default is "PrepareStmt", so a different name proves that the value came from the
    // archive.
    execute.SetPreparedSQLName(L"other");
    auto loadedExecute = Load<CExecutePreparedSQLXact>(Store(execute));
    ASSERT_TRUE(loadedExecute);
    EXPECT_EQ(W(loadedExecute->GetPreparedSQLName()), L"other");
}

TEST(StatementXact, DetailsAndPreparationLineMaskThePassword)
{
    DriverFixture f;
    CSQLStatementXact job;
    Attach(job, f);
    job.SetName(L"s");
    job.SetUserID(3);
    job.SetSQL(L"SELECT 1");
    // Without a parent, the text names only the user and the transaction; agent and scenario
    // appear once a parent is set below.
    EXPECT_EQ(W(job.GetDetailInformation()),
              L"The statement \"SELECT 1\" which was running failed by virtual user 3 is included in transaction \"s\"");

    CUserXact scenario;
    scenario.SetName(L"scenario");
    job.SetParentXact(&scenario);
    job.SetVirtualStationID(2);
    job.SetSQL(L"SELECT '$KXPassword()'");
    job.GetBindParameters()->Add(NewBind(L":a", L"x"));
    kxtest::WideCapture results;
    job.SetResultsFile(&results.Stream());
    // Output is switched on along with the results stream so that the preparation line can be
    // checked.
    job.SetOutputResults(TRUE);
    ASSERT_TRUE(job.PreBenchmark());
    ASSERT_TRUE(job.PreIteration());
    ASSERT_TRUE(job.Execute());
    const std::wstring detail = W(job.GetDetailInformation());
    EXPECT_EQ(detail.find(L"s3cret"), std::wstring::npos);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // It also fixes how a bind is listed: name, type, value.
    EXPECT_EQ(detail.rfind(L"The statement \"SELECT '********'\" with bind parameter(s) { (:a, STRING, x) } which", 0),
              0u)
        << W(detail);
    EXPECT_NE(detail.find(L" in agent 2 of "), std::wstring::npos);
    EXPECT_NE(detail.find(L"under user scenario \"scenario\""), std::wstring::npos);

    const std::wstring written = results.str();
    // The results file must mask the password as well, since it receives the SQL separately from
    // the detail text.
    EXPECT_EQ(written.rfind(L"Executed 's'SQL : SELECT '********'\n", 0), 0u) << written;
    EXPECT_EQ(written.find(L"s3cret"), std::wstring::npos);
    job.PostIteration();
    job.PostBenchmark();
}

TEST(StatementXact, ChildObjectsAndPublishedProperties)
{
    CSQLStatementXact job;
    job.GetBindParameters()->Add(NewBind(L":a", L"1"));
    KXString binds = L"BIND_PARAMETERS", element = L"element", none, bindClass = L"CBindParameter",
             other = L"CSQLXact";
    // Opening the bind list empties it and returns the job itself, so the elements that follow are
    // handed to the job.
    EXPECT_EQ(job.SetChildObject(binds, none), &job);
    EXPECT_EQ(job.GetBindParameters()->GetSize(), 0);
    // Only an element of class CBindParameter is accepted and added. The two refused calls return
    // null and add nothing, which leaves one bind.
    EXPECT_NE(job.SetChildObject(element, bindClass), nullptr);
    EXPECT_EQ(job.SetChildObject(element, other), nullptr);
    EXPECT_EQ(job.SetChildObject(element, none), nullptr);
    EXPECT_EQ(job.GetBindParameters()->GetSize(), 1);

    CPrepareSQLXact prepare;
    // The preparing job answers with its bind array instead of itself.
    EXPECT_EQ(prepare.SetChildObject(binds, none), prepare.GetBindParameters());

    REST_PROPERTY_TABLE table;
    job.GetPropertyTable(table);
    ASSERT_GE(table.size(), 4u);
    // The job's own rows come first and in this order; the lookups by index below depend on it.
    const char* names[] = {"SQL", "PREPAREDSQLNAME", "EXECUTE_AFTER_PREPARE", "XACTTYPE"};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_STREQ(table[i].lpName, names[i]);
    int type = 0;
    // The callback writes the current value through the pointer, here the SQL type of a job whose
    // type was not changed.
    ASSERT_TRUE(table[3].callback(&type));
    EXPECT_EQ(type, KX_SQLTYPE_PREPARE);
    EXPECT_STREQ(table[4].lpName, "NAME") << "the job base's rows follow";
}
