/*
 * Follows statements through the Oracle driver, from their text through preparing, binding,
 * executing and fetching to cancelling and freeing. The tests script a simulated OCI with si::On,
 * call the driver, and then read the journal of OCI calls, the count of live handles and the
 * recorded errors. There are two paths: SetSQL, ExecuteSQL and FetchRow work on the driver's
 * current statement until CloseSQL, while PrepareStatement gives the caller a handle of its own,
 * which runs through DynamicSQL and ends with FreeStatement or PostUserSession. Answers have to be
 * scripted before the statement runs, and si::Reset starts a fresh journal between steps.
 */
#include "OracleTestUtil.h"

#include "KXBindParameter.h"
#include "KXSQLStatementXact.h"
#include "KXScriptEngine.h"
#include "KXUserXact.h"

#include <chrono>
#include <thread>

namespace {

using si::Value;

// Bind parameters evaluated through a script engine for the driver.
class Binds {
public:
    // The driver is only remembered here; the first Evaluate hands it to PreBenchmark.
    Binds(CDatabaseDriver* pDriver, CTestParms* pParms) : m_Engine(pParms), m_pDriver(pDriver) {}
    // The counterpart of PreBenchmark. Standing in the destructor, it also runs when a failed
    // assertion leaves the test early, and for the cursor tests, which never call Evaluate.
    ~Binds() { m_Array.PostBenchmark(); }

    // The pointer returned lets a test change the base value later; the change takes effect with
    // the next Evaluate.
    CBindParameter* Add(const wchar_t* name, int type, const wchar_t* value)
    {
        CBindParameter* bind = NewBind(name, type, value);
        m_Array.Add(bind);
        return bind;
    }
    // Evaluates every value anew.
    void Evaluate()
    {
        // PreBenchmark runs once and Execute on each call. A failing ASSERT leaves only this
        // function, not the calling test, and as the flag is then still false, a later call
        // prepares again.
        if (!m_bPrepared) {
            ASSERT_TRUE(m_Array.PreBenchmark(&m_Job, &m_Engine, m_pDriver));
        }
        m_bPrepared = true;
        ASSERT_TRUE(m_Array.Execute());
    }
    CBindParameterArray* Array() { return &m_Array; }

private:
    CKXScriptEngine m_Engine;
    CDatabaseDriver* m_pDriver;
    CXact m_Job;
    CBindParameterArray m_Array;
    bool m_bPrepared = false;
};

// Runs the statement handle once through DynamicSQL, as a statement job.
BOOL RunPrepared(COracle8Driver& driver, __int64 handle)
{
    // The job carries the handle instead of a text, and the type KX_SQLTYPE_PREPARE makes
    // DynamicSQL run that handle.
    CSQLStatementXact job;
    job.SetSQLType(KX_SQLTYPE_PREPARE);
    job.SetStatementData(handle);
    return driver.DynamicSQL(&job);
}

}  // namespace

TEST_F(OracleTest, SetSQLNormalisesTheText)
{
    ConnectQuietly();
    // Outer blanks and a query's closing semicolon go, and a carriage return becomes a blank, so
    // "a\r\nFROM" is stored as "a \nFROM". A PL/SQL block keeps its last semicolon, without which
    // it would not compile, and a semicolon inside a literal stays.
    const struct {
        const wchar_t* text;
        const char* stored;
    } cases[] = {
        {L"  SELECT a FROM t;  ", "SELECT a FROM t"},
        {L"\tSELECT a\r\nFROM t\t", "SELECT a \nFROM t"},
        {L"BEGIN NULL; END;", "BEGIN NULL; END;"},
        {L"SELECT ';' FROM t", "SELECT ';' FROM t"},
        {L"", ""},
    };
    for (const auto& c : cases) {
        driver->SetSQL(c.text, nullptr);
        EXPECT_EQ(U8(driver->GetSQL()), c.stored);
    }
    EXPECT_EQ(driver->m_pStmt, nullptr) << "setting text opens no statement";
}

TEST_F(OracleTest, ChangesCommitOnSuccessAndQueriesDoNot)
{
    ConnectQuietly();
    Query(L"SELECT a FROM t");
    driver->SetSQL(L"UPDATE t SET a = 1", nullptr);
    ASSERT_TRUE(driver->ExecuteSQL(FALSE));
    // The open statement runs again: its handle, not the next text.
    driver->SetSQL(L"DELETE FROM t", nullptr);
    ASSERT_TRUE(driver->ExecuteSQL(FALSE));
    driver->CloseSQL();

    const auto calls = si::Journal(si::CallKind::Execute);
    ASSERT_EQ(calls.size(), 3u);
    // Zero iterations execute a query without fetching rows yet; a change needs at least one
    // iteration to do anything. Only the change carries the commit mode.
    EXPECT_EQ(calls[0].iters, 0u);
    EXPECT_EQ(calls[0].mode, static_cast<ub4>(OCI_DEFAULT));
    EXPECT_EQ(calls[1].sql, "UPDATE t SET a = 1");
    EXPECT_EQ(calls[1].iters, 1u);
    EXPECT_EQ(calls[1].mode, static_cast<ub4>(OCI_COMMIT_ON_SUCCESS));
    EXPECT_EQ(calls[1].tx, si::TxState::Committed);
    EXPECT_EQ(calls[2].sql, "UPDATE t SET a = 1");
    EXPECT_EQ(si::Counts(si::HandleKind::Stmt).live, 0u);
}

TEST_F(OracleTest, ANewStatementReplacesTheOpenOneAndItsColumns)
{
    ConnectQuietly();
    si::On("SELECT a, b, c FROM t").Rows({{1, 2, 3}});
    si::On("SELECT d FROM t").Rows({{4}});
    driver->SetSQL(L"SELECT a, b, c FROM t", nullptr);
    ASSERT_TRUE(driver->ExecuteSQL(FALSE));
    ASSERT_TRUE(driver->FetchRow());
    EXPECT_EQ(driver->m_column.GetSize(), 3);

    // Preparing anew closes the open statement instead of losing its handle.
    driver->SetSQL(L"SELECT d FROM t", nullptr);
    ASSERT_TRUE(driver->PrepareSQL());
    EXPECT_EQ(si::Counts(si::HandleKind::Stmt).live, 1u);
    // Executing drops the columns of the statement before.
    ASSERT_TRUE(driver->ExecuteSQL(FALSE));
    ASSERT_TRUE(driver->FetchRow());
    // Columns kept from the first query would make this 3 or 4.
    EXPECT_EQ(driver->m_column.GetSize(), 1);
    driver->CloseSQL();
}

TEST_F(OracleTest, BindsByNameAndPositionWithTheValuesOfEachExecution)
{
    ConnectQuietly();
    Binds binds(driver.get(), &parms);
    binds.Add(L":ID", CBindParameter::BIND_INTEGER, L"42");
    CBindParameter* name = binds.Add(L":NAME", CBindParameter::BIND_STRING, L"h\u00e9llo w\u00f6rld \u20ac");
    binds.Add(L":PRICE", CBindParameter::BIND_FLOAT, L"2.5");
    binds.Add(L":D", CBindParameter::BIND_DATETIME, L"2004-03-25 14:05:09");
    // Evaluated before the statement is prepared, so the parameters hold their values by the time
    // their buffers are bound.
    binds.Evaluate();

    driver->SetSQL(L"INSERT INTO item (id, name, price, d) VALUES (:ID, :NAME, :PRICE, :D)", nullptr);
    __int64 handle = 0;
    ASSERT_TRUE(driver->PrepareStatement(binds.Array(), &handle));
    ASSERT_NE(handle, 0);
    EXPECT_EQ(driver->m_pStmt, nullptr) << "the handle is the caller's, not the current statement";

    // The next plain statement runs its own text and leaves the handle alone.
    EXPECT_EQ(Query(L"SELECT 1 FROM DUAL").size(), 0u);
    EXPECT_NE(si::IdOf(reinterpret_cast<void*>(handle)), 0u);

    ASSERT_TRUE(RunPrepared(*driver, handle));
    name->SetBaseValue(L"NULL");
    // The statement is not prepared again: the new value alone must reach the next execution of
    // the same handle, while :ID keeps its 42.
    binds.Evaluate();
    ASSERT_TRUE(RunPrepared(*driver, handle));

    const auto calls = si::Journal(si::CallKind::Execute);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].sql, "SELECT 1 FROM DUAL");
    const si::Call& first = calls[1];
    // The outer index is the iteration, so the four parameters of one execution still make a
    // single entry.
    ASSERT_EQ(first.binds.size(), 1u);
    EXPECT_EQ(first.Bound(0, ":ID")->value, Value(42));
    // The text arrives as UTF-8: the accented letters take two bytes each and the euro sign three.
    EXPECT_EQ(first.Bound(0, ":NAME")->value, Value("h\xc3\xa9llo w\xc3\xb6rld \xe2\x82\xac"));
    EXPECT_EQ(first.Bound(0, ":NAME")->type, SQLT_STR);
    EXPECT_EQ(first.Bound(0, ":PRICE")->value, Value(2.5));
    EXPECT_EQ(first.Bound(0, ":D")->value, Value::DateTime(2004, 3, 25, 14, 5, 9));
    EXPECT_EQ(first.tx, si::TxState::Committed);
    EXPECT_TRUE(calls[2].Bound(0, ":NAME")->value.IsNull());
    EXPECT_EQ(calls[2].Bound(0, ":ID")->value, Value(42));

    // The longest text a parameter holds, two bytes a character when narrow.
    const std::wstring longest(CBindParameter::BUFFER_CHARS - 1, L'\u00e9');
    name->SetBaseValue(longest.c_str());
    binds.Evaluate();
    ASSERT_TRUE(RunPrepared(*driver, handle));
    const si::Value bound = si::Journal(si::CallKind::Execute).back().Bound(0, ":NAME")->value;
    EXPECT_EQ(bound.AsText().size(), 2 * longest.size());
    EXPECT_EQ(bound.AsText().substr(0, 4), "\xc3\xa9\xc3\xa9");

    // The count is compared before and after, so that freeing is shown to pass no handle that is
    // already gone.
    const std::size_t invalid = si::InvalidHandleCalls();
    driver->FreeStatement(handle, binds.Array());
    EXPECT_EQ(si::InvalidHandleCalls(), invalid);
    EXPECT_EQ(si::Counts(si::HandleKind::Stmt).live, 0u);

    si::Reset();
    Binds positions(driver.get(), &parms);
    // A name that is a number is a position, counted from 1. Position 2 is added first on purpose:
    // the number decides and not the order of adding, so "b" lands in the second placeholder and 7
    // in the first.
    positions.Add(L"2", CBindParameter::BIND_STRING, L"b");
    positions.Add(L"1", CBindParameter::BIND_INTEGER, L"7");
    positions.Evaluate();
    driver->SetSQL(L"UPDATE t SET a = :x WHERE b = :y", nullptr);
    ASSERT_TRUE(driver->PrepareStatement(positions.Array(), &handle));
    ASSERT_TRUE(RunPrepared(*driver, handle));
    const si::Call update = si::Journal(si::CallKind::Execute).at(0);
    EXPECT_EQ(update.Bound(0, ":X")->value, Value(7));
    EXPECT_EQ(update.Bound(0, ":Y")->value, Value("b"));
    driver->FreeStatement(handle, positions.Array());
    EXPECT_TRUE(errors.records.empty()) << ::testing::PrintToString(errors.Messages());
}

TEST_F(OracleTest, FailedBindsFreeTheStatement)
{
    ConnectQuietly();
    // Positions start at 1, so "0" is refused, and "x" is neither a number nor a name with a
    // colon; the driver rejects both itself. ":nope" has a valid form and fails only in OCIBind,
    // which adds the server's message.
    const struct {
        const wchar_t* placeholder;
        std::vector<std::string> messages;
    } cases[] = {
        {L"0", {"Invalid bind position given"}},
        {L"x", {"Invalid bind position given"}},
        {L":nope", {"OCIBind error", "ORA-01036: illegal variable name/number"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(U8(c.placeholder));
        errors.records.clear();
        Binds binds(driver.get(), &parms);
        binds.Add(c.placeholder, CBindParameter::BIND_INTEGER, L"1");
        binds.Evaluate();
        driver->SetSQL(L"UPDATE t SET a = :a", nullptr);
        // Starts as a nonzero value, so the 0 expected below shows that a failure clears the
        // caller's handle.
        __int64 handle = 123;
        EXPECT_FALSE(driver->PrepareStatement(binds.Array(), &handle));
        EXPECT_EQ(handle, 0);
        EXPECT_EQ(driver->m_pStmt, nullptr);
        EXPECT_EQ(errors.Messages(), c.messages);
        EXPECT_EQ(si::Counts(si::HandleKind::Stmt).live, 0u);
    }
    // After the failures the driver must still run a plain statement with its own text.
    EXPECT_EQ(Query(L"SELECT 1 FROM DUAL").size(), 0u);
    EXPECT_EQ(si::Journal(si::CallKind::Execute).back().sql, "SELECT 1 FROM DUAL");
}

TEST_F(OracleTest, CursorBindsGetAStatementOfTheirOwn)
{
    ConnectQuietly();
    Binds binds(driver.get(), &parms);
    CBindParameter* cursor = binds.Add(L":c", CBindParameter::BIND_CURSOR, L"");
    driver->SetSQL(L"BEGIN OPEN :c FOR SELECT 1 FROM DUAL; END;", nullptr);
    __int64 first = 0, second = 0;
    ASSERT_TRUE(driver->PrepareStatement(binds.Array(), &first));
    EXPECT_EQ(cursor->GetNativeBindType(), SQLT_CUR);
    EXPECT_EQ(si::Journal(si::CallKind::Bind).at(0).type, SQLT_RSET);
    // One handle is the prepared statement, the other the cursor's own.
    EXPECT_EQ(si::Counts(si::HandleKind::Stmt).live, 2u);

    ASSERT_TRUE(driver->PrepareStatement(binds.Array(), &second));
    // Preparing again adds a statement and a new cursor and frees the old cursor: 2 + 2 - 1 = 3.
    EXPECT_EQ(si::Counts(si::HandleKind::Stmt).live, 3u) << "the older cursor was freed";
    // The first statement goes without the bind array, because the cursor now belongs to the
    // second one and must live until that is freed.
    driver->FreeStatement(first, nullptr);
    driver->FreeStatement(second, binds.Array());
    EXPECT_EQ(cursor->GetNativeBindVar(), nullptr);
    EXPECT_EQ(si::Counts(si::HandleKind::Stmt).live, 0u);
}

TEST_F(OracleTest, CancelFromAnotherThreadStopsTheFetch)
{
    using namespace std::chrono_literals;
    ConnectQuietly();
    // The cancel comes from another thread while the execution blocks.
    const auto cancelWhileBlocked = [this] {
        // The cancel waits until the execution is known to block, so it cannot come too early. If
        // that does not happen within five seconds there is no cancel, and the checks fail instead
        // of the test hanging.
        return std::thread([this] {
            if (si::WaitForBlockedExecute(5s))
                driver->CancelSQL();
        });
    };
    si::On("SELECT a FROM big").Rows({{1}, {2}, {3}}).Block(500ms);
    std::thread canceller = cancelWhileBlocked();
    driver->SetSQL(L"SELECT a FROM big", nullptr);
    // The cancel does not break the execution, which finishes and succeeds; it is the fetch that
    // is refused. EXPECT rather than ASSERT, because leaving the test before the join would
    // destroy a running thread object and end the program.
    EXPECT_TRUE(driver->ExecuteSQL(FALSE));
    canceller.join();
    EXPECT_TRUE(driver->SQLCancelled());
    EXPECT_FALSE(driver->FetchRow());
    EXPECT_TRUE(si::Journal(si::CallKind::Fetch).empty()) << "no fetch after the cancel";
    // Quietly and without an error status; without a stop nothing is
    // recorded for the runner either.
    EXPECT_FALSE(driver->SQLErrored());
    EXPECT_TRUE(errors.records.empty()) << ::testing::PrintToString(errors.Messages());
    EXPECT_EQ(driver->EndedByStopCount(), 0);
    driver->CloseSQL();

    // TableExist goes by the rows when no error is recorded: the cancelled
    // fetch found none.
    si::Reset();
    si::On("SELECT 1 FROM USER_OBJECTS WHERE OBJECT_TYPE IN ('TABLE') AND OBJECT_NAME = 'BIG'")
        .Rows({{1}})
        .Block(500ms);
    canceller = cancelWhileBlocked();
    // The name is looked up in upper case, so "big" matches the scripted 'BIG'. That answer has a
    // row, yet the result is FALSE because the row is not fetched.
    EXPECT_FALSE(driver->TableExist(L"big"));
    canceller.join();
    EXPECT_FALSE(driver->SQLErrored());

    si::Reset();
    si::On("SELECT a FROM big").Rows({{1}, {2}, {3}});
    EXPECT_EQ(Query(L"SELECT a FROM big").size(), 3u) << "the next execution clears the request";
    EXPECT_FALSE(driver->SQLCancelled());
}

// The runner learns from the driver's record which statements the stop
// ended: a fetch the stop's cancel refused, an execution its break ended.
TEST_F(OracleTest, WhatTheStopEndedIsRecordedForTheRunner)
{
    using namespace std::chrono_literals;
    ConnectQuietly();
    si::On("SELECT a FROM big").Rows({{1}, {2}});
    driver->SetSQL(L"SELECT a FROM big", nullptr);
    ASSERT_TRUE(driver->ExecuteSQL(FALSE));
    // Both calls matter: a cancel without the stop also refuses the fetch, but leaves the count at
    // 0, as the test before shows.
    driver->SignalStop();
    driver->CancelSQL();
    EXPECT_FALSE(driver->FetchRow());
    EXPECT_FALSE(driver->SQLErrored());
    EXPECT_EQ(driver->EndedByStopCount(), 1);
    driver->CloseSQL();

    // A break ends a blocked execution with ORA-01013: recorded only once
    // the stop has come.
    si::On("UPDATE t SET a = 1").Block(10s);
    const auto breakWhileBlocked = [this] {
        if (si::WaitForBlockedExecute(5s))
            OCIBreak(driver->m_pSvcCtx, driver->m_pError);
    };
    // The stopped case comes first because the stop signalled above is still in force; the second
    // pass clears it.
    for (const bool stopped : {true, false}) {
        SCOPED_TRACE(stopped ? "after the stop" : "without a stop");
        if (!stopped)
            driver->ClearStop();
        // The refused fetch has already been counted, so each pass looks at the difference and not
        // at the total.
        const long long before = driver->EndedByStopCount();
        std::thread breaker(breakWhileBlocked);
        driver->SetSQL(L"UPDATE t SET a = 1", nullptr);
        EXPECT_FALSE(driver->ExecuteSQL(FALSE));
        breaker.join();
        EXPECT_EQ(driver->GetLastErrorNumber(), 1013);
        EXPECT_EQ(driver->EndedByStopCount(), before + (stopped ? 1 : 0));
        driver->CloseSQL();
    }
}

TEST_F(OracleTest, SyntaxCheckParsesWithoutExecuting)
{
    ConnectQuietly();
    // Valid and without a message are two different things. ORA-24333 only says that a change was
    // run with zero iterations, which a parse does not need, so the UPDATE counts as valid
    // although the text is still returned. ORA-00936 is a real syntax error.
    const struct {
        const wchar_t* text;
        BOOL valid;
        const char* message;
    } cases[] = {
        {L"SELECT a FROM t", TRUE, ""},
        {L"UPDATE t SET a = 1", TRUE, "ORA-24333: zero iteration count"},
        {L"SELECT FROM", FALSE, "ORA-00936: missing expression"},
    };
    si::On("SELECT FROM").Error(936, "missing expression");
    si::On("UPDATE t SET a = 1").Error(24333, "zero iteration count");
    for (const auto& c : cases) {
        SCOPED_TRACE(U8(c.text));
        driver->SetSQL(c.text, nullptr);
        // Starts as the opposite of the expected answer, so a check that leaves it unset fails.
        BOOL valid = !c.valid;
        EXPECT_EQ(U8(driver->SQLSyntaxCheck(&valid)), c.message);
        EXPECT_EQ(valid, c.valid);
        EXPECT_EQ(si::Journal(si::CallKind::Execute).back().mode, static_cast<ub4>(OCI_PARSE_ONLY));
        driver->CloseSQL();
    }
    EXPECT_TRUE(driver->IsSyntaxCheckSuppored());
}

TEST_F(OracleTest, ErrorsAreReportedWithTheirNumbersAndLevels)
{
    ConnectQuietly();
    si::On("SELECT * FROM gone").Error(942, "table or view does not exist");
    // A bare status leaves no error record to read, so the message has to be made from the status
    // itself.
    si::On("BEGIN broken; END;").Status(OCI_ERROR);
    si::On("SELECT * FROM quiet").Error(1403, "no data found");

    Query(L"SELECT * FROM gone");
    ASSERT_EQ(errors.records.size(), 1u);
    EXPECT_EQ(errors.records[0].m_eErrorLevel, ERROR_LEVEL);
    // The number is recorded bare, as 942, while the message pads it to ORA-00942.
    EXPECT_EQ(U8(errors.records[0].m_szErrorNumber), "942");
    EXPECT_EQ(U8(errors.records[0].m_szErrorMessage),
              "Unable to execute statement in ExecuteSQL().\r\nORA-00942: table or view does not exist");

    // The record is still in the error handle; a call given an invalid
    // handle left nothing there and must not report that old record.
    errors.records.clear();
    // The two flags set the level: TRUE, FALSE is recorded as critical and FALSE, TRUE as a
    // warning. The second call passes OCI_ERROR, for which the handle is read, so the old
    // ORA-00942 is expected there.
    driver->HandleError(OCI_INVALID_HANDLE, driver->GetOCIError(), TRUE, FALSE);
    driver->HandleError(OCI_ERROR, driver->GetOCIError(), FALSE, TRUE);
    ASSERT_EQ(errors.records.size(), 2u);
    EXPECT_EQ(errors.records[0].m_eErrorLevel, CRITICAL_LEVEL);
    EXPECT_EQ(U8(errors.records[0].m_szErrorNumber), "-1");
    EXPECT_EQ(U8(errors.records[0].m_szErrorMessage), "OCI call failed with status -2 (OCI_INVALID_HANDLE).");
    EXPECT_EQ(errors.records[1].m_eErrorLevel, WARNING_LEVEL);
    EXPECT_EQ(U8(errors.records[1].m_szErrorMessage), "ORA-00942: table or view does not exist");

    errors.records.clear();
    driver->SetSQL(L"BEGIN broken; END;", nullptr);
    EXPECT_FALSE(driver->ExecuteSQL(FALSE));
    EXPECT_TRUE(driver->SQLErrored());
    EXPECT_EQ(U8(driver->ErrorMessage()),
              "Unable to execute statement in ExecuteSQL().\r\nOCI call failed with status -1 (OCI_ERROR).");
    driver->CloseSQL();

    errors.records.clear();
    driver->SetSQL(L"SELECT * FROM quiet", nullptr);
    // An ignored error still makes ExecuteSQL return FALSE, so that result alone does not tell a
    // caller that an error was recorded; SQLErrored does.
    EXPECT_FALSE(driver->ExecuteSQL(FALSE));
    EXPECT_FALSE(driver->SQLErrored()) << "1403 is on the ignore list";
    EXPECT_TRUE(errors.records.empty());
    driver->CloseSQL();
}

TEST_F(OracleTest, UserSessionsSwitchOnlyToSchemaNames)
{
    ConnectQuietly();
    // A schema name cannot be a bind value and becomes part of the statement text, so its form is
    // checked first. A plain name starts with a letter and goes on with letters, digits, _, $ or
    // #; a quoted one may hold blanks but no inner quotes. An empty name succeeds without a
    // statement, and a refused one records one error and executes nothing.
    const struct {
        const wchar_t* user;
        BOOL result;
        const char* executed;
    } cases[] = {
        {L"", TRUE, nullptr},
        {L"HR", TRUE, "ALTER SESSION SET CURRENT_SCHEMA=HR"},
        {L"app_2$x#", TRUE, "ALTER SESSION SET CURRENT_SCHEMA=app_2$x#"},
        {L"\"Mixed Case\"", TRUE, "ALTER SESSION SET CURRENT_SCHEMA=\"Mixed Case\""},
        {L"HR; DROP TABLE x", FALSE, nullptr},
        {L"HR ROLE", FALSE, nullptr},
        {L"\"a\"\"b\"", FALSE, nullptr},
        {L"1HR", FALSE, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(U8(c.user));
        si::Reset();
        errors.records.clear();
        CUserXact scenario;
        scenario.SetUserName(c.user);
        EXPECT_EQ(driver->PreUserSession(&scenario), c.result);
        if (c.executed)
            EXPECT_EQ(Executed(), std::vector<std::string>{c.executed});
        else
            EXPECT_TRUE(Executed().empty());
        EXPECT_EQ(errors.records.size(), c.result ? 0u : 1u);
        EXPECT_EQ(si::Counts(si::HandleKind::Stmt).live, 0u);
    }
}

TEST_F(OracleTest, UserSessionEndFreesTheNamedStatements)
{
    ConnectQuietly();
    Binds binds(driver.get(), &parms);
    binds.Add(L":c", CBindParameter::BIND_CURSOR, L"");
    __int64 a = 0, b = 0;
    driver->SetSQL(L"BEGIN OPEN :c FOR SELECT 1 FROM DUAL; END;", nullptr);
    ASSERT_TRUE(driver->PrepareStatement(binds.Array(), &a));
    driver->SetSQL(L"SELECT 2 FROM DUAL", nullptr);
    ASSERT_TRUE(driver->PrepareStatement(nullptr, &b));
    // The bind array is saved along with the handle, so ending the session can free the cursor's
    // statement too. Handle b is stored under two names, and the map is emptied without freeing it
    // a second time.
    driver->SaveStatement(L"first", a, binds.Array());
    driver->SaveStatement(L"second", b, nullptr);
    driver->SaveStatement(L"again", b, nullptr);
    const std::size_t invalid = si::InvalidHandleCalls();
    EXPECT_TRUE(driver->PostUserSession());
    EXPECT_TRUE(driver->m_PreparedStatementsMap.IsEmpty());
    EXPECT_EQ(si::Counts(si::HandleKind::Stmt).live, 0u);
    EXPECT_EQ(si::InvalidHandleCalls(), invalid) << "a handle saved twice is freed once";
}
