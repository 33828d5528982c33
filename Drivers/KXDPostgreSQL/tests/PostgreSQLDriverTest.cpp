// Log-on, a lost connection, server information, tables and backups, transactions
// and COPY of the PostgreSQL driver, against the test server.
#include "PgTestSupport.h"

#include "KXLibrary.h"
#include "KXSQLXact.h"

using kxtest::LogonOutcome;
using kxtest::Query;
using kxtest::RunSQL;

namespace {

typedef pgtest::Fixture PgDriver;

// Connects with changed settings, then calls Reconnect after a failure.
LogonOutcome TryLogon(const kxtest::ServerSettings& settings)
{
    // The answer to current_database() ends up in the outcome's database, which shows where the
    // log-on landed.
    return kxtest::TryLogon<CPostgreSQLDriver>(pgtest::Parms(settings), L"SELECT current_database()", true);
}

}  // namespace

TEST_F(PgDriver, LogsOnWithTheProfileAndSetsTheDateStyle)
{
    // MDY decides how dates with slashes are read: 01/02/2024 below is January 2, not February 1.
    // The COPY test relies on the same order.
    EXPECT_EQ(Value(L"SHOW DateStyle"), L"ISO, MDY");
    EXPECT_EQ(Value(L"SHOW client_encoding"), L"UTF8");
    EXPECT_EQ(Value(L"SELECT current_database()"), KXString(kxtest::PostgreSQL().database.c_str()));
    EXPECT_EQ(Value(L"SELECT CAST('01/02/2024' AS date)"), L"2024-01-02");
    EXPECT_NE(driver->GetConnection(), nullptr);
    EXPECT_EQ(driver->GetConnection(), driver->m_pgConn);

    kxtest::ServerSettings settings = kxtest::PostgreSQL();
    // For a missing database name libpq itself would take the user name; the log-on is expected to
    // land in postgres.
    settings.database.clear();
    const LogonOutcome outcome = TryLogon(settings);
    EXPECT_TRUE(outcome.ok);
    EXPECT_EQ(outcome.database, L"postgres");
}

TEST_F(PgDriver, ReportsFailedLogOnsWithoutThePassword)
{
    for (const kxtest::ServerSettings& settings : kxtest::FailingLogonSettings(kxtest::PostgreSQL())) {
        const LogonOutcome outcome = TryLogon(settings);
        EXPECT_FALSE(outcome.ok);
        // Reconnect answers 1 and does nothing.
        EXPECT_TRUE(outcome.reconnected);
        // Exactly one record: the failed log-on reports once, and the Reconnect after it adds
        // nothing.
        ASSERT_EQ(outcome.records.size(), 1u);
        const CError& error = outcome.records[0];
        EXPECT_EQ(error.m_eErrorLevel, ERROR_LEVEL);
        EXPECT_EQ(error.m_szErrorMessage.Find(L"Connection to database failed\r\n"), 0)
            << error.m_szErrorMessage.ToUTF8();
        // The driver's prefix is 31 characters long with its \r\n, so a longer message shows that
        // a reason follows it.
        EXPECT_GT(error.m_szErrorMessage.GetLength(), 32);
        EXPECT_LT(error.m_szErrorMessage.Find(KXString(settings.password.c_str())), 0);
    }
}

TEST_F(PgDriver, LogsOnWithBlanksAndQuotesInTheSettings)
{
    const KXString role = kxtest::UniqueName(L"kxp_role");
    // Blanks, quotes, equals signs and backslashes have a meaning in a libpq connection string. If
    // the value were not escaped, "host=nowhere" could be read as a setting of its own.
    const wchar_t* password = L"a b'c = host=nowhere \\x";
    KXString sql;
    // CREATE ROLE takes the password as a literal, not as a parameter, so it has to be quoted into
    // the text.
    sql.Format(L"CREATE ROLE %s LOGIN PASSWORD %s", role, CPostgreSQLDriver::QuoteLiteral(password));
    ASSERT_TRUE(RunSQL(driver, sql)) << driver->ErrorMessage().ToUTF8();
    kxtest::ServerSettings settings = kxtest::PostgreSQL();
    settings.user = role.ToUTF8();
    settings.password = KXString(password).ToUTF8();
    const LogonOutcome outcome = TryLogon(settings);
    sql.Format(L"DROP ROLE %s", role);
    RunSQL(driver, sql);
    EXPECT_TRUE(outcome.ok);
    EXPECT_TRUE(outcome.records.empty());
}

TEST_F(PgDriver, ALostConnectionFailsEveryStatementAtOnceUntilANewLogOn)
{
    // The backend's pid identifies the session; a different one after logon() shows that the
    // server started a new session.
    const KXString before = Value(L"SELECT pg_backend_pid()");
    std::unique_ptr<CStatement> old(driver->CreateStatement());
    ASSERT_TRUE(old->Prepare("SELECT 1", nullptr));
    kxtest::DriverConnection other = pgtest::Connect();
    ASSERT_TRUE(other.driver);
    KXString sql;
    // A second session has to end the first one from outside. The call waits up to 10000 ms for
    // the backend to be gone and answers t only then, so the next statement is sure to meet a dead
    // session.
    sql.Format(L"SELECT pg_terminate_backend(%s, 10000)", before);
    EXPECT_EQ(Query(other.driver.get(), sql).at(0).at(0), L"t");

    // The statement that finds the loss reports it.
    EXPECT_EQ(Value(L"SELECT 1"), L"<none>");
    EXPECT_TRUE(driver->SQLErrored());
    EXPECT_EQ(driver->m_bConnected, 0);
    ASSERT_EQ(recorder.Count(ERROR_LEVEL), 1);
    const KXString reason = recorder.Records().back().m_szErrorMessage;
    EXPECT_GE(reason.Find(L"terminating connection due to administrator command"), 0) << reason.ToUTF8();

    // Everything after it fails at once, without a word, giving the reason.
    const size_t said = recorder.Records().size();
    EXPECT_FALSE(RunSQL(driver, L"SELECT 2"));
    EXPECT_TRUE(driver->SQLErrored());
    EXPECT_GE(driver->ErrorMessage().Find(L"terminating connection"), 0) << driver->ErrorMessage().ToUTF8();
    __int64 handle = 0;
    CBindParameterArray binds;
    // PrepareStatement takes its text from SetSQL, so the text is set first.
    driver->SetSQL(L"SELECT 3", nullptr);
    EXPECT_FALSE(driver->PrepareStatement(&binds, &handle));
    EXPECT_FALSE(driver->BeginTransaction());
    EXPECT_FALSE(driver->ExecuteDirect(L"SELECT 4"));
    EXPECT_FALSE(driver->TruncateTable(L"kxp_none"));
    EXPECT_FALSE(driver->StartCopyData(L"kxp_none"));
    // Reconnect answers 1 and does nothing.
    EXPECT_TRUE(driver->Reconnect());
    EXPECT_EQ(driver->m_bConnected, 0);
    EXPECT_EQ(recorder.Records().size(), said);

    // A new log-on connects again with the same settings.
    ASSERT_TRUE(driver->logon());
    EXPECT_EQ(driver->m_bConnected, 1);
    const KXString after = Value(L"SELECT pg_backend_pid()");
    EXPECT_NE(after, before);
    EXPECT_NE(after, L"<none>");
    // The date style belongs to the session, so the new log-on has to set it again.
    EXPECT_EQ(Value(L"SHOW DateStyle"), L"ISO, MDY");
    // A statement of the old connection fails cleanly.
    EXPECT_FALSE(old->Execute());
    EXPECT_TRUE(recorder.HasMessage(L"No connection to the database."));
    old.reset();

    // Statements may outlive the connection and the driver.
    std::unique_ptr<CStatement> kept(driver->CreateStatement());
    ASSERT_TRUE(kept->Prepare("SELECT 3", nullptr));
    // logoff clears m_pgConn, and a later logon() on the same driver object works again.
    driver->logoff();
    EXPECT_EQ(driver->m_pgConn, nullptr);
    EXPECT_TRUE(driver->logon());
    EXPECT_EQ(Value(L"SELECT 2"), L"2");
    connection.driver.reset();
    // The object is deleted with connection.driver, so the fixture's pointer is cleared too and
    // nothing uses it afterwards.
    driver = nullptr;
    // The connection that kept was prepared on is closed and its driver deleted; Execute has to
    // answer false without touching either.
    EXPECT_FALSE(kept->Execute());
}

TEST_F(PgDriver, AnswersTheServerVersionAndProperties)
{
    const int version = driver->GetDBVersion();
    // The number is the major version times 10000 plus the minor one: 150004 stands for 15.4.
    EXPECT_GE(version, 150000);
    EXPECT_EQ(driver->GetDBVersion(), version);
    EXPECT_EQ(driver->m_szDBVersion.Find(L"PostgreSQL"), 0);

    CZRVMapStringToString properties;
    EXPECT_TRUE(driver->GetServerProperties(properties));
    KXString value;
    EXPECT_TRUE(properties.Lookup(L"Database Type", value));
    EXPECT_EQ(value, L"PostgreSQL");
    EXPECT_TRUE(properties.Lookup(L"Version", value));
    EXPECT_EQ(value, driver->m_szDBVersion);
    for (const wchar_t* key : {L"Database Size", L"Database Total Size"}) {
        ASSERT_TRUE(properties.Lookup(key, value)) << KXString(key).ToUTF8();
        EXPECT_FALSE(value.IsEmpty());
        EXPECT_NE(value.GetAt(0), L' ');
    }
    EXPECT_TRUE(properties.Lookup(L"Host Memory", value));
    EXPECT_EQ(value, L"Unknown");
    // An entry with an empty key would mean that a property was stored without its name.
    EXPECT_FALSE(properties.Lookup(L"", value));

    // Queries that fail leave their keys out and write no entry without a name.
    ASSERT_TRUE(driver->BeginTransaction());
    // After an error the server refuses queries until the transaction ends, so this division makes
    // the property queries below fail.
    EXPECT_FALSE(driver->ExecuteDirect(L"SELECT 1/0"));
    CZRVMapStringToString failed;
    EXPECT_FALSE(driver->GetServerProperties(failed));
    EXPECT_FALSE(failed.Lookup(L"", value));
    EXPECT_FALSE(failed.Lookup(L"Database Size", value));
    // This entry is there even in the failed transaction, so it does not depend on a query that
    // succeeds.
    EXPECT_TRUE(failed.Lookup(L"Host Memory", value));
    // Ends the failed transaction, so that the connection can be used again.
    EXPECT_TRUE(driver->RollBackTransaction());

    CProfileInfo* info = driver->GetProfileInfo();
    EXPECT_EQ(info->m_szVendor, L"PostgreSQL");
    EXPECT_TRUE(info->m_ProfileMap.Lookup(L"Server", value));
    EXPECT_EQ(value, KXString(kxtest::PostgreSQL().host.c_str()));
}

TEST_F(PgDriver, KeepsBackupCopiesOfTables)
{
    const KXString table = Table(L"ID int PRIMARY KEY, NAME text");
    const KXString backup = table + L"_BAK";
    // The driver builds the backup's name from the table's by adding _BAK. Adding it to tables
    // lets the fixture drop the backup as well if the test ends early.
    tables.push_back(backup);
    KXString sql;
    sql.Format(L"INSERT INTO %s SELECT g, 'n' || g FROM generate_series(1, 3) g", table);
    ASSERT_TRUE(RunSQL(driver, sql));

    // Rename to the backup and back; back is done at once when the table exists.
    ASSERT_TRUE(driver->ChangeTableName(table, TRUE));
    EXPECT_FALSE(driver->TableExist(table));
    EXPECT_TRUE(driver->TableBackupExist(table));
    ASSERT_TRUE(driver->ChangeTableName(table, FALSE));
    EXPECT_TRUE(driver->TableExist(table));
    EXPECT_FALSE(driver->TableBackupExist(table));
    EXPECT_TRUE(driver->ChangeTableName(table, FALSE));
    // The three rows came through both renames, and the last call, which found the table in place,
    // left them alone.
    EXPECT_EQ(Count(table), L"3");

    // An empty copy of the columns, filled, then the table made from it.
    ASSERT_TRUE(driver->CreateBackupTable(table, L""));
    EXPECT_EQ(Count(backup), L"0");
    sql.Format(L"INSERT INTO %s VALUES (7, 'seven')", backup);
    ASSERT_TRUE(RunSQL(driver, sql));
    ASSERT_TRUE(driver->CreateTableFromBackup(table));
    // The table held three rows and now holds the one row of the backup, so its old content is
    // replaced, not added to.
    EXPECT_EQ(Count(table), L"1");
    sql.Format(L"SELECT NAME FROM %s", table);
    EXPECT_EQ(Value(sql), L"seven");

    EXPECT_TRUE(driver->DropTableBackup(table));
    EXPECT_FALSE(driver->TableBackupExist(table));
    // These methods refuse an empty name with false, unlike DropTable and TruncateTable below,
    // which answer true because there is nothing to do.
    EXPECT_FALSE(driver->DropTableBackup(L""));
    EXPECT_FALSE(driver->CreateBackupTable(L"", table));
    EXPECT_FALSE(driver->CreateTableFromBackup(L""));
    EXPECT_FALSE(driver->ChangeTableName(L"", TRUE));

    // Missing tables: nothing to do, nothing reported.
    EXPECT_TRUE(driver->DropTable(backup));
    EXPECT_TRUE(driver->TruncateTable(backup));
    EXPECT_TRUE(driver->DropTable(L""));
    EXPECT_TRUE(driver->TruncateTable(L""));
    // The count covers the whole test, so the calls refused for an empty name reported no error
    // either.
    EXPECT_EQ(recorder.Count(ERROR_LEVEL), 0);
    ASSERT_TRUE(driver->TruncateTable(table));
    EXPECT_EQ(Count(table), L"0");
}

TEST_F(PgDriver, PutsNamesIntoSqlOnlyAsNames)
{
    const KXString victim = Table(L"ID int");
    KXString hostile;
    // Put into the SQL unquoted, this name would end the statement and drop victim. Quoted, it is
    // just the name of a table that does not exist, so DropTable and TruncateTable succeed with
    // nothing to do.
    hostile.Format(L"x; DROP TABLE %s", victim);
    EXPECT_FALSE(driver->TableExist(hostile));
    EXPECT_TRUE(driver->DropTable(hostile));
    EXPECT_TRUE(driver->TruncateTable(hostile));
    EXPECT_FALSE(driver->StartCopyData(hostile));
    driver->RollBackTransaction();
    EXPECT_TRUE(driver->TableExist(victim));

    // A name that needs quoting is found and dropped as itself.
    const KXString odd = kxtest::UniqueName(L"Kx Odd\"Name");
    KXString sql;
    sql.Format(L"CREATE TABLE %s (ID int)", CPostgreSQLDriver::QuoteName(odd));
    ASSERT_TRUE(RunSQL(driver, sql)) << driver->ErrorMessage().ToUTF8();
    EXPECT_TRUE(driver->TableExist(odd));
    EXPECT_TRUE(driver->DropTable(odd));
    EXPECT_FALSE(driver->TableExist(odd));

    // A plain name stays unquoted even with a schema and capitals, so the server folds it to lower
    // case, just as it does in a CREATE TABLE that writes the name without quotes.
    EXPECT_EQ(CPostgreSQLDriver::QuoteName(L"public.C_Warehouse"), L"public.C_Warehouse");
    EXPECT_EQ(CPostgreSQLDriver::QuoteName(L"a b"), L"\"a b\"");
    EXPECT_EQ(CPostgreSQLDriver::QuoteLiteral(L"it's"), L"'it''s'");
    // The E form with doubled backslashes means the same whether standard_conforming_strings is on
    // or off.
    EXPECT_EQ(CPostgreSQLDriver::QuoteLiteral(L"a\\b"), L"E'a\\\\b'");
}

TEST_F(PgDriver, ChecksBenchmarkObjectsAndCountsTheirRows)
{
    const KXString table = Table(L"ID int PRIMARY KEY");
    KXString sql;
    sql.Format(L"INSERT INTO %s SELECT generate_series(1, 12)", table);
    ASSERT_TRUE(RunSQL(driver, sql));
    // PostgreSQL names the index of a primary key after its table with _pkey added, so the test
    // needs no CREATE INDEX.
    const KXString index = table + L"_pkey";

    CBenchmarkObject tableObject(table, 1, 4, BENCHMARK_OBJECT_TABLE, 1, 2, 3, 0, 0, 10);
    CBenchmarkObject indexObject(index, 0, 0, BENCHMARK_OBJECT_INDEX, 1, 2, -1, 0, 0, 10);
    CBenchmarkObject missing(table + L"_none", 1, 4, BENCHMARK_OBJECT_TABLE, 1, 2, 3, 0, 0, 10);
    // Set to 1 beforehand, so that the 0 expected below can only come from the check.
    missing.m_nExists = 1;
    CBenchmarkObjectArray objects;
    objects.Add(&tableObject);
    objects.Add(&indexObject);
    objects.Add(&missing);

    CBenchmarkObjectArray empty;
    // An empty list counts as a failure for the existence check, but as nothing to do for the row
    // check.
    EXPECT_FALSE(driver->CheckBenchmarkObjects(&empty, BENCHMARK_OBJECT_TABLE));
    EXPECT_TRUE(driver->CheckBenchmarkObjectRows(&empty));
    // The two flags are combined, so one call covers both kinds of object.
    ASSERT_TRUE(driver->CheckBenchmarkObjects(&objects, BENCHMARK_OBJECT_TABLE | BENCHMARK_OBJECT_INDEX));
    EXPECT_EQ(tableObject.m_nExists, 1);
    EXPECT_EQ(indexObject.m_nExists, 1);
    EXPECT_EQ(missing.m_nExists, 0);

    // The missing table is left out at first, because a single one makes the whole row check fail,
    // as the next step shows.
    objects.RemoveAll();
    objects.Add(&tableObject);
    objects.Add(&indexObject);
    ASSERT_TRUE(driver->CheckBenchmarkObjectRows(&objects));
    EXPECT_EQ(tableObject.m_nActualRows, 12);

    objects.Add(&missing);
    EXPECT_FALSE(driver->CheckBenchmarkObjectRows(&objects));
    EXPECT_TRUE(recorder.HasMessage(L"does not exist"));

    driver->SignalStop();
    // Reset from 12, so that a count made in spite of the stop would show.
    tableObject.m_nActualRows = 0;
    EXPECT_FALSE(driver->CheckBenchmarkObjectRows(&objects));
    EXPECT_EQ(tableObject.m_nActualRows, 0);
    // Takes the stop request back, so that it does not reach the work that follows on this driver.
    driver->ClearStop();
}

TEST_F(PgDriver, CommitsAndRollsBackTransactions)
{
    const KXString table = Table(L"ID int");
    KXString insert;
    insert.Format(L"INSERT INTO %s VALUES (1)", table);
    ASSERT_TRUE(driver->BeginTransaction());
    ASSERT_TRUE(RunSQL(driver, insert));
    ASSERT_TRUE(driver->RollBackTransaction());
    EXPECT_EQ(Count(table), L"0");

    ASSERT_TRUE(driver->BeginTransaction());
    ASSERT_TRUE(RunSQL(driver, insert));
    ASSERT_TRUE(driver->CommitTransaction());
    EXPECT_EQ(Count(table), L"1");
    ASSERT_TRUE(driver->BeginTransaction());
    ASSERT_TRUE(RunSQL(driver, insert));
    // Commit ends an open transaction just as CommitTransaction does: the second row stays.
    ASSERT_TRUE(driver->Commit());
    EXPECT_EQ(Count(table), L"2");

    // COMMIT of an aborted transaction answers ROLLBACK: a failure.
    ASSERT_TRUE(driver->BeginTransaction());
    KXString bad;
    bad.Format(L"INSERT INTO %s VALUES ('x')", table);
    // 'x' is no int; the error puts the transaction into its failed state.
    EXPECT_FALSE(RunSQL(driver, bad));
    // The server sends no error for such a COMMIT, only the command tag ROLLBACK, so a check of
    // the result status alone would take it for a success.
    EXPECT_FALSE(driver->CommitTransaction());
    EXPECT_TRUE(recorder.HasMessage(L"CommitTransaction\r\n"));
    EXPECT_EQ(Count(table), L"2");
}

TEST_F(PgDriver, CopiesManyLinesAndLoadsNothingOfAFailedCopy)
{
    const KXString table = Table(L"ID int PRIMARY KEY, NAME varchar(20), DAY date");
    ASSERT_TRUE(driver->BeginTransaction());
    ASSERT_TRUE(driver->StartCopyData(table));
    // The longest line, "20000,name 20000,12/31/2023" with its line feed, is 28 characters, well
    // within the buffer.
    char line[64];
    for (int id = 1; id <= 20000; ++id) {
        snprintf(line, sizeof line, "%d,name %d,12/31/2023\n", id, id);
        ASSERT_TRUE(driver->CopyData(line));
    }
    // The copy has to end before the commit: until then the server expects more data, and only its
    // answer at the end tells whether the rows were accepted.
    ASSERT_TRUE(driver->EndCopyData());
    ASSERT_TRUE(driver->CommitTransaction());
    EXPECT_EQ(Count(table), L"20000");
    KXString sql;
    sql.Format(L"SELECT DAY FROM %s WHERE ID = 7", table);
    EXPECT_EQ(Value(sql), L"2023-12-31");

    ASSERT_TRUE(driver->BeginTransaction());
    ASSERT_TRUE(driver->StartCopyData(table));
    BOOL sent = TRUE;
    for (int id = 20001; id <= 20100 && sent; ++id) {
        snprintf(line, sizeof line, id == 20050 ? "%d,bad,not a date\n" : "%d,ok,01/01/2024\n", id);
        sent = driver->CopyData(line);
    }
    EXPECT_FALSE(sent && driver->EndCopyData());
    EXPECT_TRUE(recorder.HasMessage(L"failed\r\n"));
    EXPECT_TRUE(driver->RollBackTransaction());
    // The 49 good lines before the bad one are gone too, since a COPY loads all of its rows or
    // none.
    EXPECT_EQ(Count(table), L"20000");

    EXPECT_FALSE(driver->CopyData(nullptr));
    EXPECT_FALSE(driver->StartCopyData(L""));
}

TEST_F(PgDriver, IsEnteredThroughTheLibraryExports)
{
    // The objects created below run code of this library, so it is declared first and outlives
    // them.
    CKXLibrary library(L"KXDPostgreSQL");
    ASSERT_TRUE(library.IsLoaded()) << KXGetLibraryError().ToUTF8();
    auto getVendor = library.GetEntry<PFN_GetVendorClassInfo>("GetVendorClassInfo");
    // Entries are looked up by name, and the compiler cannot compare these types with the exports;
    // they have to be kept in step by hand.
    typedef BOOL (*ProgressFactory)(CDriverBase*, CBenchmarkLoadProgressManager**);
    typedef BOOL (*PropertyFactory)(CDriverBase*, CBenchmarkPropertyManager**);
    auto newProgress = library.GetEntry<ProgressFactory>("CreateBenchmarkLoadProgressManager");
    auto newProperties = library.GetEntry<PropertyFactory>("CreateBenchmarkPropertyManager");
    ASSERT_TRUE(getVendor && newProgress && newProperties);

    CDriverBase* created = nullptr;
    ASSERT_TRUE(getVendor(&created, FALSE));
    ASSERT_NE(created, nullptr);
    std::unique_ptr<CTestParms> parms = pgtest::Parms(kxtest::PostgreSQL());
    EXPECT_TRUE(created->ConnectDriver(parms.get()));
    CBenchmarkLoadProgressManager* progress = nullptr;
    ASSERT_TRUE(newProgress(created, &progress));
    // No objects exist on the server under a fresh benchmark name, so AllObjectExist is false and
    // the version is -1.
    progress->SetBenchmarkName(kxtest::UniqueBenchmark());
    EXPECT_FALSE(progress->AllObjectExist());
    EXPECT_EQ(progress->GetVersion(), -1);
    // The caller owns what the factories return. Both managers are deleted before the driver they
    // were created with.
    delete progress;
    CBenchmarkPropertyManager* properties = nullptr;
    ASSERT_TRUE(newProperties(created, &properties));
    properties->SetBenchmarkName(kxtest::UniqueBenchmark());
    EXPECT_FALSE(properties->IsTableExist());
    delete properties;
    delete created;
}

namespace {

// The using declaration makes the inherited Texts public, so the test can call it from outside the
// class.
struct PgTexts : CPostgreSQLBenchmarkLoadProgressManager {
    using CPostgreSQLBenchmarkLoadProgressManager::Texts;
};

}  // namespace

// Needs no server: the texts are compared character by character, double blanks and trailing
// semicolons included. They are format strings filled by position, so the order of %s and %d
// matters as much as the words.
TEST(PgProgressTexts, ClaimTextsAsTheDialectWritesThem)
{
    PgTexts manager;
    const CLoadProgressTexts& texts = manager.Texts();
    // FOR UPDATE keeps the row locked until the transaction ends, so a second session that claims
    // a block waits instead of reading the same CURRENT_BLOCK.
    EXPECT_STREQ(texts.lockBlock, L"SELECT CURRENT_BLOCK FROM %s  WHERE TABLENAME = %s FOR UPDATE; ");
    EXPECT_STREQ(texts.blockStatus,
                 L"UPDATE %s SET PROP_VALUE = '1' WHERE TABLENAME = %s AND SETNUMBER = %d AND VERSION = %d "
                 L"AND PROP_NAME = %s;");
    // Both updates stand in one transaction, so the name changes in both tables or in neither.
    EXPECT_STREQ(texts.objectName, L"BEGIN; UPDATE %s SET TABLENAME = %s WHERE TABLENAME = %s; "
                                   L"UPDATE %s SET TABLENAME = %s WHERE TABLENAME = %s; COMMIT;");
    // ON CONFLICT needs a unique index or constraint on exactly these four columns. EXCLUDED is
    // the row that was to be inserted, so an existing entry takes the new value.
    EXPECT_STREQ(texts.progressUpdate,
                 L"INSERT INTO %s (TABLENAME, VERSION, SETNUMBER, PROP_NAME, PROP_VALUE) VALUES %s ON CONFLICT "
                 L"(TABLENAME, VERSION, SETNUMBER, PROP_NAME) DO UPDATE SET PROP_VALUE = EXCLUDED.PROP_VALUE");
    // The same insert with DO NOTHING: an entry that already exists keeps its value, so starting
    // again does not reset it.
    EXPECT_STREQ(texts.progressStart,
                 L"INSERT INTO %s (TABLENAME, VERSION, SETNUMBER, PROP_NAME, PROP_VALUE) VALUES %s ON CONFLICT "
                 L"(TABLENAME, VERSION, SETNUMBER, PROP_NAME) DO NOTHING");
}
