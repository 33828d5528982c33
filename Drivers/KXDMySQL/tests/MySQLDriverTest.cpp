// Log-on, reconnect, object checks, tables and backups, transactions,
// statement jobs and server information of the MySQL driver, against the
// test server.
#include "MyTestSupport.h"

#include "DriverWaits.h"

#include "KXDriverManager.h"
#include "KXDriverSupport.h"
#include "KXSQLStatementXact.h"
#include "KXSQLXact.h"
#include "WideCapture.h"

#include <chrono>
#include <thread>

using kxtest::LogonOutcome;
using kxtest::Query;
using kxtest::RunSQL;

namespace {

// The alias gives the tests their own suite name while they use the shared fixture unchanged.
typedef mytest::Fixture MyDriver;

// Connects with changed settings.
LogonOutcome TryLogon(const kxtest::ServerSettings& settings)
{
    // The answer to this query becomes the outcome's database. A session without one answers NULL,
    // which shows as {null}.
    return kxtest::TryLogon<CMySQLDriver>(mytest::Parms(settings), L"SELECT DATABASE()", false);
}

// How many of the records carry the level and contain the text.
int CountRecords(const std::vector<CError>& records, eErrorLevel level, const wchar_t* text)
{
    int n = 0;
    // Each match adds 1. An empty text is found in every message, so passing one counts by level
    // alone.
    for (const CError& e : records)
        n += e.m_eErrorLevel == level && e.m_szErrorMessage.Find(text) >= 0;
    return n;
}

}  // namespace

TEST_F(MyDriver, LogsOnWithTheProfile)
{
    EXPECT_EQ(Value(L"SELECT DATABASE()"), KXString(kxtest::MariaDB().database.c_str()));
    EXPECT_EQ(Value(L"SELECT @@character_set_client"), L"utf8mb4");
    // The caller gets the address of the driver's own connection structure, not of a copy.
    EXPECT_EQ(driver->GetConnection(), &driver->m_MySQL);
    EXPECT_EQ(driver->m_bConnected, 1);
    // The umlaut and the sharp s take two bytes in UTF-8 and the check mark takes three. The text
    // comes back unchanged only if it is converted properly in both directions.
    const wchar_t* text = L"Gr\u00fc\u00dfe \u2713";
    KXString sql;
    sql.Format(L"SELECT '%s'", text);
    EXPECT_EQ(Value(sql), text);

    // Without a database the connection has none.
    kxtest::ServerSettings settings = kxtest::MariaDB();
    settings.database.clear();
    const LogonOutcome outcome = TryLogon(settings);
    EXPECT_TRUE(outcome.ok);
    EXPECT_EQ(outcome.database, L"{null}");
}

TEST_F(MyDriver, ReportsAFailedLogOnOnceWithoutThePassword)
{
    // Each of these settings must fail to log on, and each runs through the same checks.
    for (const kxtest::ServerSettings& settings : kxtest::FailingLogonSettings(kxtest::MariaDB())) {
        const LogonOutcome outcome = TryLogon(settings);
        EXPECT_FALSE(outcome.ok);
        ASSERT_EQ(outcome.records.size(), 1u);
        const CError& error = outcome.records[0];
        EXPECT_EQ(error.m_eErrorLevel, ERROR_LEVEL);
        // MySQL's server errors start at 1000 and its client errors at 2000, so a number above
        // 1000 came from one of the two. An empty number would make stoi throw and fail the test.
        EXPECT_GT(std::stoi(error.m_szErrorNumber.ToUTF8()), 1000);
        // The client's text, once.
        EXPECT_GT(error.m_szErrorMessage.GetLength(), 10);
        // HandleError puts a line break between a context and the client's text. Without a break
        // the text stands alone and is not repeated.
        EXPECT_LT(error.m_szErrorMessage.Find(L"\r\n"), 0) << error.m_szErrorMessage.ToUTF8();
        EXPECT_LT(error.m_szErrorMessage.Find(KXString(settings.password.c_str())), 0);
    }
}

TEST_F(MyDriver, LogsOnWithQuotesAndBlanksInThePassword)
{
    const KXString user = kxtest::UniqueName(L"kxm_user");
    // The password has a blank, a single quote, a backslash, a double quote, a semicolon and a
    // comment mark, which are the characters that break a connection string or an unescaped
    // literal.
    const wchar_t* password = L"a b'c\\\"; --x";
    KXString sql;
    // Format turns '%%' into '%', the host pattern that lets the user log on from anywhere.
    sql.Format(L"CREATE USER %s@'%%' IDENTIFIED BY %s", driver->QuoteLiteral(user), driver->QuoteLiteral(password));
    ASSERT_TRUE(driver->ExecuteDirect(sql)) << driver->ErrorMessage().ToUTF8();
    kxtest::ServerSettings settings = kxtest::MariaDB();
    settings.user = user.ToUTF8();
    settings.password = KXString(password).ToUTF8();
    // The new user has been granted nothing, so it logs on without asking for a database.
    settings.database.clear();
    const LogonOutcome outcome = TryLogon(settings);
    // The user is dropped before the outcome is checked, so it does not outlive a failed
    // expectation.
    sql.Format(L"DROP USER %s@'%%'", driver->QuoteLiteral(user));
    driver->ExecuteDirect(sql);
    EXPECT_TRUE(outcome.ok);
    EXPECT_TRUE(outcome.records.empty());
}

TEST_F(MyDriver, ReconnectsAfterTheConnectionIsLost)
{
    const KXString before = Value(L"SELECT CONNECTION_ID()");
    std::unique_ptr<CStatement> old(driver->CreateStatement());
    // This statement is prepared on the connection that is about to be lost and is executed again
    // after the reconnect.
    ASSERT_TRUE(old->Prepare("SELECT CONNECTION_ID()", nullptr));
    kxtest::DriverConnection other = mytest::Connect();
    ASSERT_TRUE(other.driver);
    // A second session ends the first one, so the driver knows nothing of the loss until its next
    // statement.
    ASSERT_TRUE(mytest::My(other)->ExecuteDirect(KXString(L"KILL ") + before));
    EXPECT_EQ(Value(L"SELECT 1"), L"<none>");
    EXPECT_TRUE(driver->SQLErrored());
    EXPECT_EQ(driver->m_bConnected, 0);

    driver->GetProfile()->SetReconnectAttempts(2);
    // No pause between the attempts, so the test does not wait.
    driver->GetProfile()->SetReconnectInterval(0);
    ASSERT_TRUE(driver->Reconnect());
    EXPECT_FALSE(driver->SQLErrored());
    EXPECT_EQ(driver->m_bConnected, 1);
    EXPECT_TRUE(recorder.HasMessage(L"Reconnected to server after 1 attempts."));
    const KXString after = Value(L"SELECT CONNECTION_ID()");
    // A different connection id proves a new session on the server, not the old one still
    // answering.
    EXPECT_NE(after, before);
    EXPECT_NE(after, L"<none>");
    // A statement prepared on the lost connection runs on the new one.
    ASSERT_TRUE(old->Execute()) << driver->ErrorMessage().ToUTF8();
    ASSERT_TRUE(old->m_pResultSet && old->m_pResultSet->FetchRow());
    // Prepared statements end with their session, so Execute had to prepare this one anew. It
    // returns the new connection's id, which shows where it ran.
    EXPECT_EQ(old->m_pResultSet->GetColumnData(0), after);
    // The one error is that of the SELECT 1 which found the loss. Reconnecting and running the old
    // statement added none.
    EXPECT_EQ(recorder.Count(ERROR_LEVEL), 1);
}

// The connection is lost while idle, while a statement runs, or by a
// statement over the server's packet limit (which the server answers by
// closing it): the statement that finds it reports it once, the driver is
// no longer connected, and the statements that follow fail at once,
// unreported, until it connects again.
TEST_F(MyDriver, ALostConnectionIsReportedOnceAndNothingIsSentUntilItConnectsAgain)
{
    enum Loss { Idle, Running, OverPacketLimit };
    const char* const names[] = {"while idle", "while a statement runs", "by a statement over the packet limit"};
    for (Loss loss : {Idle, Running, OverPacketLimit}) {
        SCOPED_TRACE(names[loss]);
        const bool running = loss == Running;
        // Each kind of loss gets a fresh connection. The fixture's own driver stays connected to
        // do the killing and the watching.
        kxtest::DriverConnection lost = mytest::Connect();
        ASSERT_TRUE(lost.driver);
        CMySQLDriver* my = mytest::My(lost);
        kxtest::RecordingHandler records;
        my->AddHandler(&records);
        const KXString id = Query(my, L"SELECT CONNECTION_ID()").at(0).at(0);
        CBindParameterArray binds;
        __int64 handle = 0;
        my->SetSQL(L"SELECT 2", &binds);
        // The statement is prepared while the connection is still good. Its handle is used by a
        // job twice below, once while disconnected and once after the reconnect.
        ASSERT_TRUE(my->PrepareStatement(&binds, &handle));

        if (loss == OverPacketLimit) {
            const int limit = std::atoi(Value(L"SELECT @@max_allowed_packet").ToUTF8().c_str());
            ASSERT_GT(limit, 0);
            // The literal alone is as long as the limit, so with the SELECT around it the
            // statement is over it.
            EXPECT_FALSE(RunSQL(my, L"SELECT LENGTH('" + KXString(L'x', limit) + L"')"));
            ASSERT_EQ(records.Count(ERROR_LEVEL), 1);
            // 1153 is the server's number for a packet larger than max_allowed_packet.
            EXPECT_EQ(records.Records()[0].m_szErrorNumber, L"1153");
        } else {
            BOOL ran = TRUE;
            // The statement runs on a thread of its own, so this one can end the connection while
            // SLEEP is still going. In the idle case SELECT 1 finishes and is joined before the
            // kill.
            std::thread statement([&] { ran = RunSQL(my, running ? L"SELECT SLEEP(30)" : L"SELECT 1"); });
            // The process list shows when the SLEEP has really begun. A kill before that would
            // test the idle case again.
            const KXString sleeping = L"SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = " + id +
                                      L" AND INFO LIKE 'SELECT SLEEP%'";
            if (running)
                EXPECT_TRUE(kxtest::Eventually([&] { return Value(sleeping) == L"1"; }, 10000));
            else
                statement.join();
            EXPECT_TRUE(driver->ExecuteDirect(KXString(L"KILL CONNECTION ") + id));
            if (running)
                statement.join();
            else
                EXPECT_FALSE(RunSQL(my, L"SELECT 1"));
            // A running statement is itself the one that finds the loss and fails. In the idle
            // case the first SELECT 1 had succeeded, and the one after the kill found it.
            EXPECT_EQ(ran, running ? FALSE : TRUE);
        }
        EXPECT_EQ(my->m_bConnected, 0);
        EXPECT_EQ(records.Count(ERROR_LEVEL), 1);

        // Nothing more is sent or reported, and every call fails.
        CBindParameterArray none;
        __int64 another = 0;
        my->SetSQL(L"SELECT 3", &none);
        // Preparing is refused like executing, so no new handle can come from a dead connection.
        EXPECT_FALSE(my->PrepareStatement(&none, &another));
        EXPECT_FALSE(RunSQL(my, L"SELECT 1"));
        EXPECT_TRUE(my->SQLErrored());
        EXPECT_FALSE(my->ExecuteDirect(L"SELECT 1"));
        EXPECT_FALSE(my->BeginTransaction());
        EXPECT_FALSE(my->CommitTransaction());
        EXPECT_FALSE(my->RollBackTransaction());
        CSQLStatementXact job;
        job.m_nStatementData = handle;
        // The handle was valid before the loss, yet the job fails now, and the count below shows
        // that it adds no second error.
        EXPECT_FALSE(my->DynamicSQL(&job));
        EXPECT_EQ(records.Count(ERROR_LEVEL), 1);
        EXPECT_EQ(records.Count(CRITICAL_LEVEL), 0);
        EXPECT_TRUE(my->SQLErrored());

        // Connected again, the job's statement runs.
        lost.parms->GetProfile()->SetReconnectAttempts(1);
        lost.parms->GetProfile()->SetReconnectInterval(0);
        // Reconnect is what lifts the refusal. The handle from before the loss stays usable, so
        // the job needs no new preparation.
        ASSERT_TRUE(my->Reconnect());
        EXPECT_TRUE(my->DynamicSQL(&job)) << my->ErrorMessage().ToUTF8();
        // The prepared SELECT 2 gives one row.
        EXPECT_EQ(my->GetRows(), 1);
        my->FreeStatement(handle, &binds);
    }
}

TEST_F(MyDriver, ReportsEachFailedReconnectAttempt)
{
    // How many attempts the profile allows, and how many the messages must show. With 0 allowed,
    // none is made, but the start and the final failure are still reported.
    struct Case {
        int attempts;
        int performed;
    } cases[] = {{0, 0}, {3, 3}};
    for (const Case& c : cases) {
        kxtest::ServerSettings settings = kxtest::MariaDB();
        // Nothing listens on this port, so each attempt fails.
        settings.port = kxtest::ClosedPort();
        std::unique_ptr<CTestParms> parms = mytest::Parms(settings);
        parms->GetProfile()->SetReconnectAttempts(c.attempts);
        parms->GetProfile()->SetReconnectInterval(0);
        CMySQLDriver lost;
        kxtest::RecordingHandler records;
        lost.AddHandler(&records);
        // The driver only gets its settings here and has never been connected, so Reconnect makes
        // its first connection attempts.
        lost.UpdateTestParms(parms.get());
        EXPECT_FALSE(lost.Reconnect());
        const std::vector<CError> all = records.Records();
        EXPECT_EQ(CountRecords(all, WARNING_LEVEL, L"Starting reconnect."), 1);
        EXPECT_EQ(CountRecords(all, WARNING_LEVEL, L"Performing reconnect #"), c.performed);
        // Each failed attempt reports one error of its own, so 3 attempts give 3 errors and 0 give
        // none.
        EXPECT_EQ(CountRecords(all, ERROR_LEVEL, L""), c.performed);
        EXPECT_EQ(CountRecords(all, CRITICAL_LEVEL, L"Unable to reconnect to server."), 1);
        EXPECT_EQ(lost.m_bReconnecting, 0);
        // The attempts are numbered from 1, so the third and last is #3. It appears once with
        // three attempts and not at all with none.
        EXPECT_EQ(CountRecords(all, WARNING_LEVEL, L"Performing reconnect #3."), c.performed ? 1 : 0);
    }

    // The stop event ends the waiting without a further message.
    driver->GetProfile()->SetReconnectAttempts(5);
    driver->GetProfile()->SetReconnectInterval(60);
    // The stop is signalled before Reconnect is called. No attempt is reported at all, so the stop
    // is noticed ahead of the first one.
    driver->SignalStop();
    EXPECT_FALSE(driver->Reconnect());
    // The stop stays set until it is cleared, and the fixture still needs this driver.
    driver->ClearStop();
    EXPECT_FALSE(recorder.HasMessage(L"Performing reconnect"));
    EXPECT_FALSE(recorder.HasMessage(L"Unable to reconnect"));
}

TEST_F(MyDriver, ClosesItsConnectionWhenDestroyed)
{
    KXString id;
    {
        // The inner block ends the connection's life: when it closes, the driver is destroyed and
        // only the id remains to look for.
        kxtest::DriverConnection other = mytest::Connect();
        ASSERT_TRUE(other.driver);
        id = Query(other.driver.get(), L"SELECT CONNECTION_ID()").at(0).at(0);
    }
    KXString sql;
    sql.Format(L"SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = %s", id);
    // The server ends the session shortly after the client quits.
    KXString count;
    // Up to 100 looks with 20 ms between them give the server about two seconds. The assignment in
    // the condition keeps the last count for the check below.
    for (int i = 0; i < 100 && (count = Value(sql)) != L"0"; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(count, L"0");
}

TEST_F(MyDriver, FindsObjectsByTheirExactName)
{
    const KXString table = Table(L"ID int");
    KXString view = table + L"_v", index = table + L"_i", sql;
    sql.Format(L"CREATE VIEW %s AS SELECT ID FROM %s", view, table);
    ASSERT_TRUE(RunSQL(driver, sql));
    sql.Format(L"CREATE INDEX %s ON %s (ID)", index, table);
    ASSERT_TRUE(RunSQL(driver, sql));

    KXString lookalike = table;
    // In a LIKE pattern an underscore matches any one character. Were the table's name used as a
    // pattern the other way round, or the lookup loose, names like this would be taken for it.
    lookalike.Replace(L"_", L"x");
    KXString upper = table;
    upper.MakeUpper();
    EXPECT_TRUE(driver->TableExist(table));
    EXPECT_FALSE(driver->TableExist(lookalike));
    EXPECT_FALSE(driver->TableExist(L"kxm%"));
    // Put into the statement unescaped, this quote would close the name and make the condition
    // true for every table.
    EXPECT_FALSE(driver->TableExist(table + L"' OR '1' = '1"));
    // Only with 0 does the server tell table names apart by case. With the other settings the
    // upper-case name may rightly be found.
    if (Value(L"SELECT @@lower_case_table_names") == L"0") {
        EXPECT_FALSE(driver->TableExist(upper));
    }
    EXPECT_FALSE(driver->TableExist(L""));

    CBenchmarkObject t(table, 1, 1, BENCHMARK_OBJECT_TABLE, 0, 0, 0, 0, 0, 0);
    CBenchmarkObject v(view, 1, 1, BENCHMARK_OBJECT_VIEW, 0, 0, 0, 0, 0, 0);
    CBenchmarkObject i(index, 1, 1, BENCHMARK_OBJECT_INDEX, 0, 0, 0, 0, 0, 0);
    CBenchmarkObject missingIndex(lookalike, 1, 1, BENCHMARK_OBJECT_INDEX, 0, 0, 0, 0, 0, 0);
    CBenchmarkObjectArray objects;
    for (CBenchmarkObject* o : {&t, &v, &i, &missingIndex}) {
        // -1 is neither answer, so a 0 or 1 below was written by the check and not left over.
        o->m_nExists = -1;
        objects.Add(o);
    }
    EXPECT_TRUE(driver->CheckBenchmarkObjects(&objects, BENCHMARK_OBJECT_TABLE | BENCHMARK_OBJECT_VIEW
                                                            | BENCHMARK_OBJECT_INDEX));
    EXPECT_EQ(t.m_nExists, 1);
    EXPECT_EQ(v.m_nExists, 1);
    EXPECT_EQ(i.m_nExists, 1);
    // The index that does not exist is marked 0, while the call as a whole still succeeds.
    EXPECT_EQ(missingIndex.m_nExists, 0);
    CBenchmarkObjectArray none;
    // An empty list leaves nothing to check and is answered with FALSE.
    EXPECT_FALSE(driver->CheckBenchmarkObjects(&none, BENCHMARK_OBJECT_TABLE));

    sql.Format(L"DROP VIEW %s", view);
    EXPECT_TRUE(RunSQL(driver, sql));
    // Names that are not found are ordinary answers and are not reported as errors.
    EXPECT_EQ(recorder.Count(ERROR_LEVEL), 0);
}

TEST_F(MyDriver, KeepsAndRestoresBackupTables)
{
    // A name that needs quoting.
    const KXString table = kxtest::UniqueName(L"kxm q`t");
    // Both names go on the fixture's list before the tables exist, so they are on it even if an
    // assertion ends the test early.
    tables.push_back(table);
    tables.push_back(CMySQLDriver::BackupName(table));
    KXString sql;
    sql.Format(L"CREATE TABLE %s (ID int, NAME varchar(10))", CMySQLDriver::QuoteName(table));
    ASSERT_TRUE(RunSQL(driver, sql)) << driver->ErrorMessage().ToUTF8();
    sql.Format(L"INSERT INTO %s VALUES (1, 'a'), (2, 'b')", CMySQLDriver::QuoteName(table));
    ASSERT_TRUE(RunSQL(driver, sql));
    KXString count;
    count.Format(L"SELECT COUNT(*) FROM %s", CMySQLDriver::QuoteName(table));

    EXPECT_FALSE(driver->TableBackupExist(table));
    ASSERT_TRUE(driver->CreateBackupTable(table, L""));
    EXPECT_TRUE(driver->TableBackupExist(table));
    // The copy is dropped again so that the backup's name is free for the rename that follows.
    ASSERT_TRUE(driver->DropTableBackup(table));
    // TRUE moves the table to its backup name, so afterwards only the backup exists. FALSE is the
    // way back.
    ASSERT_TRUE(driver->ChangeTableName(table, TRUE));
    EXPECT_FALSE(driver->TableExist(table));
    EXPECT_TRUE(driver->TableBackupExist(table));
    // The table is made anew from the backup, rows included, and the backup stays: the count is 2
    // again, and the backup is still found below.
    ASSERT_TRUE(driver->CreateTableFromBackup(table));
    EXPECT_EQ(Value(count), L"2");
    // Back from the backup while the table exists: nothing to do.
    EXPECT_TRUE(driver->ChangeTableName(table, FALSE));
    EXPECT_TRUE(driver->TableBackupExist(table));

    EXPECT_TRUE(driver->TruncateTable(table));
    EXPECT_EQ(Value(count), L"0");
    EXPECT_TRUE(driver->DropTable(table));
    EXPECT_FALSE(driver->TableExist(table));
    // Missing tables drop without a statement; empty names are refused.
    EXPECT_TRUE(driver->DropTable(table));
    // An empty name is refused before anything is sent, which is why the error count below is
    // still 0.
    EXPECT_FALSE(driver->DropTableBackup(L""));
    EXPECT_FALSE(driver->CreateBackupTable(L"", table));
    EXPECT_EQ(recorder.Count(ERROR_LEVEL), 0);

    // Unlike a drop, truncating a missing table does reach the server, which answers 1146 for a
    // table that does not exist.
    EXPECT_FALSE(driver->TruncateTable(table));
    ASSERT_EQ(recorder.Count(ERROR_LEVEL), 1);
    EXPECT_EQ(recorder.Records()[0].m_szErrorNumber, L"1146");
}

TEST_F(MyDriver, CountsTableRowsUntilStopped)
{
    const KXString table = Table(L"ID int");
    KXString sql;
    sql.Format(L"INSERT INTO %s VALUES (1), (2), (3)", table);
    ASSERT_TRUE(RunSQL(driver, sql));
    CBenchmarkObject t(table, 1, 1, BENCHMARK_OBJECT_TABLE, 0, 0, 0, 0, 0, 0);
    // No table has this name, so counting its rows would fail. The call succeeds because only
    // table objects are counted, even with this one first in the list.
    CBenchmarkObject index(L"not_a_table", 1, 1, BENCHMARK_OBJECT_INDEX, 0, 0, 0, 0, 0, 0);
    CBenchmarkObjectArray objects;
    objects.Add(&index);
    objects.Add(&t);
    EXPECT_TRUE(driver->CheckBenchmarkObjectRows(&objects));
    EXPECT_EQ(t.m_nActualRows, 3);

    t.m_nActualRows = -1;
    driver->SignalStop();
    // With the stop set the call fails and counts nothing, so the -1 from above must survive.
    EXPECT_FALSE(driver->CheckBenchmarkObjectRows(&objects));
    driver->ClearStop();
    EXPECT_EQ(t.m_nActualRows, -1);

    CBenchmarkObject missing(table + L"_missing", 1, 1, BENCHMARK_OBJECT_TABLE, 0, 0, 0, 0, 0, 0);
    objects.Add(&missing);
    // One table that cannot be counted makes the whole call fail, although the other objects in
    // the list are fine.
    EXPECT_FALSE(driver->CheckBenchmarkObjectRows(&objects));
    EXPECT_TRUE(driver->SQLErrored());
}

TEST_F(MyDriver, EndsTransactionsWithCommitOrRollback)
{
    const KXString table = Table(L"ID int");
    kxtest::DriverConnection other = mytest::Connect();
    ASSERT_TRUE(other.driver);
    KXString insert, count;
    insert.Format(L"INSERT INTO %s VALUES (1)", table);
    count.Format(L"SELECT COUNT(*) FROM %s", table);

    ASSERT_TRUE(driver->BeginTransaction());
    ASSERT_TRUE(RunSQL(driver, insert));
    // Another session must not see the row before a commit. This shows that BeginTransaction
    // really suspended the autocommit.
    EXPECT_EQ(Query(other.driver.get(), count).at(0).at(0), L"0");
    ASSERT_TRUE(driver->RollBackTransaction());
    EXPECT_EQ(Value(count), L"0");

    // The base's Commit ends the transaction too (the claims use it).
    for (bool useBase : {false, true}) {
        ASSERT_TRUE(driver->BeginTransaction());
        ASSERT_TRUE(RunSQL(driver, insert));
        // The first round ends with CommitTransaction and the second with the base's Commit. Each
        // commits one inserted row.
        ASSERT_TRUE(useBase ? driver->Commit() : driver->CommitTransaction());
    }
    // Seen from the other session, both rows are there, so neither was left in an open
    // transaction.
    EXPECT_EQ(Query(other.driver.get(), count).at(0).at(0), L"2");
    EXPECT_EQ(recorder.Count(ERROR_LEVEL), 0);
}

TEST_F(MyDriver, CountsChangedRowsAsTheStatementsRows)
{
    const KXString table = Table(L"ID int");
    KXString sql;
    sql.Format(L"INSERT INTO %s VALUES (1), (2), (3), (4), (5), (6)", table);
    ASSERT_TRUE(RunSQL(driver, sql));
    // IDs 1 to 5 match and become 11 to 15, while 6 stays, so five of the six rows change.
    sql.Format(L"UPDATE %s SET ID = ID + 10 WHERE ID <= 5", table);
    driver->SetSQL(sql, nullptr);
    ASSERT_TRUE(driver->ExecuteSQL(FALSE));
    // An UPDATE has no rows to fetch. Asking for one, even twice, must neither succeed nor disturb
    // the count of changed rows.
    EXPECT_FALSE(driver->FetchRow());
    EXPECT_EQ(driver->GetRows(), 5);
    EXPECT_FALSE(driver->FetchRow());
    EXPECT_EQ(driver->GetRows(), 5);
    CDBResultRow row;
    EXPECT_FALSE(driver->RetrieveOneRow(row));
    driver->CloseSQL();
}

namespace {

// A procedure of the test's own (a unique name), dropped with the guard.
class Procedure {
public:
    // The body comes without a final semicolon, since the constructor adds it before END. A failed
    // CREATE is recorded with EXPECT, as GoogleTest's ASSERT macros cannot be used in a
    // constructor.
    Procedure(CMySQLDriver* driver, const wchar_t* body) : m_pDriver(driver), m_szName(kxtest::UniqueName(L"kxm_p"))
    {
        EXPECT_TRUE(driver->ExecuteDirect(L"CREATE PROCEDURE " + m_szName + L"() BEGIN " + body + L"; END"))
            << driver->ErrorMessage().ToUTF8();
    }
    // The guard drops through the driver it was given, so that driver has to outlive it. IF EXISTS
    // keeps the drop quiet when the CREATE had failed.
    ~Procedure() { m_pDriver->ExecuteDirect(L"DROP PROCEDURE IF EXISTS " + m_szName); }
    KXString Call() const { return L"CALL " + m_szName + L"()"; }

private:
    CMySQLDriver* m_pDriver;
    KXString m_szName;
};

// One procedure and what calling it must give: the rows of the first set, and the error that comes
// after them, if any.
struct ProcedureCase {
    const wchar_t* body;
    int rows;                   // of its first set
    const wchar_t* error;       // the number of its error; null: none
};

// In turn: a second set after the first, an error raised after the rows, an error from a missing
// table after the rows, and no set at all. The server creates the third without complaint because
// it looks for the table only when the procedure runs. An unhandled SIGNAL with state 45000 is
// numbered 1644.
const ProcedureCase kProcedures[] = {
    {L"SELECT 1 AS A UNION ALL SELECT 2; SELECT 'later' AS B, 3 AS C", 2, nullptr},
    {L"SELECT 1 AS A; SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'kxm after the rows'", 1, L"1644"},
    {L"SELECT 1 AS A; SELECT * FROM kxm_no_such_table", 1, L"1146"},
    {L"DO 1", 0, nullptr},
};

}  // namespace

// A CALL's first set is read as a SELECT's rows; the results after it are
// read once the rows are taken, and an error among them fails the
// statement with the server's number. The connection serves the next
// statement either way.
TEST_F(MyDriver, ReadsEveryResultOfACall)
{
    for (const ProcedureCase& c : kProcedures) {
        SCOPED_TRACE(KXString(c.body).ToUTF8());
        const Procedure procedure(driver, c.body);
        const size_t before = recorder.Records().size();
        driver->SetSQL(procedure.Call(), nullptr);
        // This succeeds for the failing procedures too, because their first set arrives before the
        // error does.
        ASSERT_TRUE(driver->ExecuteSQL(FALSE)) << driver->ErrorMessage().ToUTF8();
        std::vector<KXString> values;
        // The FetchRow that finds no more rows also reads the results behind the first set. An
        // error among them shows only after this loop.
        while (driver->FetchRow()) {
            CDBResultRow row;
            ASSERT_TRUE(driver->RetrieveOneRow(row));
            ASSERT_EQ(row.GetColumnCount(), 1);
            // Only the first set has a column A, so rows of a later set, such as B and C in the
            // first case, would be caught here.
            EXPECT_EQ(row.GetColumnName(0), L"A");
            values.push_back(row.GetColumnData(0));
        }
        EXPECT_EQ(static_cast<int>(values.size()), c.rows);
        EXPECT_EQ(driver->GetRows(), c.rows);
        if (c.rows > 0) {
            EXPECT_EQ(values[0], L"1");
        }
        EXPECT_EQ(driver->SQLErrored() != FALSE, c.error != nullptr);
        const std::vector<CError> records = recorder.Records();
        // Exactly one new record for a failing procedure and none for the others, counted from
        // where this round began.
        ASSERT_EQ(records.size() - before, c.error ? 1u : 0u);
        if (c.error) {
            EXPECT_EQ(records.back().m_szErrorNumber, c.error);
        }
        driver->CloseSQL();
        // The error was already reported by the fetch, so closing must not report it again.
        EXPECT_EQ(recorder.Records().size(), records.size());
        // A connection with results left unread refuses the next statement, so a plain 42 shows
        // that all of them were taken.
        EXPECT_EQ(Value(L"SELECT 42"), L"42");
        // Run for its effect, it answers what its close read off too.
        EXPECT_EQ(kxdriver::Execute(*driver, procedure.Call()), c.error == nullptr);
        // These calls fetch no rows themselves, so the late error must come out of their close and
        // turn the answer to failure.
        EXPECT_EQ(kxdriver::RunStatement(*driver, procedure.Call()), c.error ? FALSE : TRUE);
        EXPECT_EQ(Value(L"SELECT 42"), L"42");
    }
}

// A statement job's own statement runs a CALL again and again, whatever its
// row limit leaves unread, and fails each time its procedure fails; the
// result page of each failed execution says its error, one found after the
// rows the page took too, and that of a success none.
TEST_F(MyDriver, AStatementJobRunsACallAgainUpToItsRowLimit)
{
    for (const ProcedureCase& c : kProcedures) {
        SCOPED_TRACE(KXString(c.body).ToUTF8());
        const Procedure procedure(driver, c.body);
        CBindParameterArray binds;
        __int64 handle = 0;
        driver->SetSQL(procedure.Call(), &binds);
        ASSERT_TRUE(driver->PrepareStatement(&binds, &handle));
        CSQLStatementXact job;
        job.m_nStatementData = handle;
        // With a limit of 1 the first case leaves its second row and its second set unread. The
        // next run needs them cleared away all the same.
        job.SetMaxRowCount(1);
        kxtest::WideCapture pages;
        job.SetResultsFile(&pages.Stream());
        job.SetOutputResults(TRUE);
        const size_t before = recorder.Records().size();
        for (int run = 0; run < 3; ++run) {
            // All runs write to one stream. Remembering where it ended lets each run's page be cut
            // out and checked alone.
            const size_t from = pages.str().size();
            EXPECT_EQ(driver->DynamicSQL(&job), c.error ? FALSE : TRUE) << run << driver->ErrorMessage().ToUTF8();
            // The limit caps the count: 2 rows become 1, 1 stays 1, and the procedure without a
            // set gives 0.
            EXPECT_EQ(driver->GetRows(), std::min(c.rows, 1)) << run;
            const std::wstring page = pages.str().substr(from);
            const size_t status = page.find(L"<Status><![CDATA[Error - ");
            EXPECT_EQ(status != std::wstring::npos, c.error != nullptr) << run << KXString(page).ToUTF8();
            // The closing tags are 14 characters long, so they must start 14 before the end: an
            // error after the rows may not cut the page short.
            EXPECT_EQ(page.rfind(L"</body></html>"), page.size() - 14) << run << "the page is not whole";
        }
        const std::vector<CError> records = recorder.Records();
        // Three runs report three errors, one each, so no run keeps silent because an earlier one
        // had failed.
        ASSERT_EQ(records.size() - before, c.error ? 3u : 0u);
        for (size_t i = before; i < records.size(); ++i)
            EXPECT_EQ(records[i].m_szErrorNumber, c.error);
        driver->FreeStatement(handle, &binds);
        EXPECT_EQ(Value(L"SELECT 42"), L"42");
    }
}

TEST_F(MyDriver, ReportsClientErrorsWithTheirNumber)
{
    EXPECT_FALSE(driver->ExecuteDirect(L"SELECT * FROM kxm_no_such_table"));
    // HandleError reports the connection's last error, here still the one of the SELECT above. The
    // cast gives the null a character pointer's type, so the compiler knows which overload is
    // meant.
    driver->HandleError(static_cast<const char*>(nullptr));
    driver->HandleError("context");
    const std::vector<CError> records = recorder.Records();
    ASSERT_EQ(records.size(), 3u);
    for (const CError& e : records) {
        EXPECT_EQ(e.m_eErrorLevel, ERROR_LEVEL);
        EXPECT_EQ(e.m_szErrorNumber, L"1146");
    }
    EXPECT_EQ(records[1].m_szErrorMessage, records[0].m_szErrorMessage);
    // A context goes in front of the client's text on a line of its own. A null context leaves the
    // text as it is.
    EXPECT_EQ(records[2].m_szErrorMessage, L"context\r\n" + records[0].m_szErrorMessage);
    EXPECT_NE(records[0].m_szErrorMessage.Find(L"kxm_no_such_table"), -1);
}

TEST_F(MyDriver, RunsStatementJobsOnly)
{
    const KXString table = Table(L"ID int, NAME varchar(20)");
    CSQLXact plain;
    plain.SetName(L"plain");
    EXPECT_FALSE(driver->DynamicSQL(&plain));
    // DynamicSQL refuses a job that is not a statement job, and its message names both the job and
    // its class.
    EXPECT_TRUE(recorder.HasMessage(L"the job 'plain' (CSQLXact) is not one"));

    CSQLStatementXact missing;
    missing.SetSQLType(KX_SQLTYPE_EXECUTE_PREPARED);
    missing.SetPreparedSQLName(L"kxm_nowhere");
    EXPECT_FALSE(driver->DynamicSQL(&missing));
    EXPECT_TRUE(recorder.HasMessage(L"Could not find prepared stmt 'kxm_nowhere'"));

    // A statement prepared once and registered runs under its name.
    KXString sql;
    sql.Format(L"INSERT INTO %s VALUES (?, ?)", table);
    CBindParameterArray binds;
    // One string bind for each question mark in the statement, in the same order.
    for (const wchar_t* name : {L"0", L"1"}) {
        CBindParameter* bind = new CBindParameter;
        bind->SetBindParameter(name);
        bind->SetBindType(CBindParameter::BIND_STRING);
        binds.Add(bind);
    }
    driver->SetSQL(sql, &binds);
    __int64 handle = 0;
    ASSERT_TRUE(driver->PrepareStatement(&binds, &handle));
    // The prepared statement now belongs to the handle. The driver keeps no current statement that
    // a later call could mistake for its own.
    EXPECT_EQ(driver->m_pStatement, nullptr);
    ASSERT_TRUE(driver->SaveStatement(L"kxm_insert", handle, &binds));
    // This job has no SQL of its own. It finds the statement through the name registered above.
    CSQLStatementXact run;
    run.SetSQLType(KX_SQLTYPE_EXECUTE_PREPARED);
    run.SetPreparedSQLName(L"kxm_insert");
    for (const wchar_t* value : {L"1", L"2"}) {
        // The values go into the buffers the binds already have, and each run reads them afresh,
        // so nothing is prepared again between the two.
        wcscpy(binds.GetAt(0)->GetStringBindVar(), value);
        wcscpy(binds.GetAt(1)->GetStringBindVar(), L"named");
        EXPECT_TRUE(driver->DynamicSQL(&run));
        EXPECT_EQ(driver->GetRows(), 1);
        EXPECT_EQ(driver->m_pStatement, nullptr);
    }
    // The name is taken out before the statement is freed, so it never leads to a freed handle.
    driver->RemoveStatement(L"kxm_insert");
    driver->FreeStatement(handle, &binds);
    sql.Format(L"SELECT COUNT(*) FROM %s WHERE NAME = 'named'", table);
    EXPECT_EQ(Value(sql), L"2");
}

TEST_F(MyDriver, ReportsTheServer)
{
    // A table of its own makes sure the database is not empty when its size is asked for.
    Table(L"ID int");
    // stoi stops at the first dot, so the driver's number is the major version: a server of 10.6
    // gives 10.
    EXPECT_EQ(driver->GetDBVersion(), std::stoi(Value(L"SELECT VERSION()").ToUTF8()));
    EXPECT_EQ(driver->m_szDBVersion, Value(L"SELECT VERSION()"));
    CZRVMapStringToString properties;
    EXPECT_TRUE(driver->GetServerProperties(properties));
    KXString value;
    ASSERT_TRUE(properties.Lookup(L"Database Type", value));
    EXPECT_EQ(value, L"MySQL");
    ASSERT_TRUE(properties.Lookup(L"Version", value));
    EXPECT_EQ(value, driver->m_szDBVersion);
    ASSERT_TRUE(properties.Lookup(L"Database Size", value));
    EXPECT_NE(value.Find(L" MB"), -1);
    for (const wchar_t* key : {L"Host CPU Count", L"Host Memory"}) {
        ASSERT_TRUE(properties.Lookup(key, value));
        // These two are present with the text Unknown and not left out, so a reader of the map
        // always finds the keys.
        EXPECT_EQ(value, L"Unknown");
    }
    EXPECT_TRUE(properties.Lookup(L"Host", value));

    CProfileInfo* info = driver->GetProfileInfo();
    EXPECT_EQ(info->m_szVendor, L"MySQL");
    ASSERT_TRUE(info->GetProfileMap()->Lookup(L"Hostname", value));
    EXPECT_EQ(value, KXString(kxtest::MariaDB().host.c_str()));
    ASSERT_TRUE(info->GetProfileMap()->Lookup(L"Database", value));
    EXPECT_EQ(value, KXString(kxtest::MariaDB().database.c_str()));
}

TEST_F(MyDriver, IsLoadedForDriverNumberTwenty)
{
    // The driver list has to be read before a driver can be looked up by its number.
    ASSERT_TRUE(PDNGetDriverManager()->Read()) << "driver list";
    std::unique_ptr<CTestParms> parms = mytest::Parms(kxtest::MariaDB());
    ASSERT_EQ(parms->GetProfile()->GetDriverID(), 20);
    CDriverBase* loaded = nullptr;
    void* library = PDNLoadVendorDLL(&loaded, parms->GetProfile(), 0);
    ASSERT_NE(library, nullptr) << PDNGetVendorDLLError().ToUTF8();
    // The loader hands back a base pointer. The cast succeeds only if the library for number 20
    // really made a MySQL driver.
    CMySQLDriver* mine = dynamic_cast<CMySQLDriver*>(loaded);
    ASSERT_NE(mine, nullptr);
    EXPECT_TRUE(mine->Connect(parms.get()));
    EXPECT_EQ(Query(mine, L"SELECT 6 * 7").at(0).at(0), L"42");
    // The driver's code lives in the library, so the object must be gone before it is unloaded.
    // The call takes the pointer's address and sets it to null, and the second pointer, mine, may
    // not be used after this either.
    PDNUnLoadVendorDLL(library, &loaded);
    EXPECT_EQ(loaded, nullptr);
}
