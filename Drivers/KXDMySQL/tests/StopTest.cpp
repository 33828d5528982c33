// What a run's stop does to a statement of the MySQL driver: the server
// ends it (the stop's cancel request), or, when the server has gone silent,
// the statement gives its connection up; either way the statement fails
// without an error record.
#include "MyTestSupport.h"

#include "DriverWaits.h"

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include <unistd.h>

namespace {

using kxtest::SilentServer;

// A driver connected to the test server through a relay that can go silent;
// the relay takes only the driver's own connection through.
struct Relayed {
    Relayed() : relay(1, kxtest::MariaDB().host, kxtest::MariaDB().port)
    {
        kxtest::ServerSettings settings = kxtest::MariaDB();
        settings.host = "127.0.0.1";
        settings.port = relay.Port();
        connection = kxtest::ConnectDriver<CMySQLDriver>(mytest::Parms(settings));
        if (driver())
            driver()->AddHandler(&records);
    }
    CMySQLDriver* driver() { return mytest::My(connection); }

    SilentServer relay;
    kxtest::DriverConnection connection;
    kxtest::RecordingHandler records;
};

// The run's stop as the runner gives it: the driver's stop event, then its
// cancel request.
void Stop(CMySQLDriver* driver)
{
    driver->SignalStop();
    driver->CancelQuery();
}

}  // namespace

TEST(MyStop, AStopGivesUpAStatementOfAServerThatWentSilent)
{
    struct Step {
        const char* name;
        // Made ready while the server still answers; the step then waits.
        std::function<std::function<BOOL()>(CMySQLDriver*, std::unique_ptr<CStatement>&)> ready;
    };
    const Step steps[] = {
        {"statement",
         [](CMySQLDriver* d, std::unique_ptr<CStatement>&) {
             return [d] { return kxtest::RunSQL(d, L"SELECT 1"); };
         }},
        {"prepared statement",
         [](CMySQLDriver* d, std::unique_ptr<CStatement>& st) -> std::function<BOOL()> {
             st.reset(d->CreateStatement());
             if (!st->Prepare("SELECT 2", nullptr))
                 return [] { return TRUE; };
             CStatement* s = st.get();
             return [s] { return s->Execute() ? TRUE : FALSE; };
         }},
        {"text", [](CMySQLDriver* d, std::unique_ptr<CStatement>&) { return [d] { return d->ExecuteDirect(L"SELECT 3"); }; }},
        {"commit",
         [](CMySQLDriver* d, std::unique_ptr<CStatement>&) {
             d->BeginTransaction();
             return [d] { return d->CommitTransaction(); };
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        Relayed relayed;
        CMySQLDriver* driver = relayed.driver();
        ASSERT_TRUE(driver);
        std::unique_ptr<CStatement> statement;
        const std::function<BOOL()> run = step.ready(driver, statement);
        relayed.relay.Silence();
        BOOL ran = TRUE;
        const bool ended = kxtest::EndsWithin([&] { ran = run(); },
                                              [&] {
                                                  std::this_thread::sleep_for(std::chrono::milliseconds(300));
                                                  Stop(driver);
                                              },
                                              20000, relayed.relay);
        EXPECT_TRUE(ended) << "the statement still waits";
        EXPECT_FALSE(ran);
        EXPECT_TRUE(driver->SQLErrored());
        EXPECT_EQ(driver->m_bConnected, 0);
        // Given up because of the stop: no error of the run.
        EXPECT_EQ(relayed.records.Count(ERROR_LEVEL), 0);
        EXPECT_EQ(relayed.records.Count(CRITICAL_LEVEL), 0);
        EXPECT_TRUE(relayed.records.HasMessage(L"The stop ended a statement; its connection was closed."));
        EXPECT_GT(driver->EndedByStopCount(), 0);
        statement.reset();
    }
}

// The server sends the first rows of the result, then nothing, and the
// stop's cancel request never reaches it: the statement gives its
// connection up, and its rows fail rather than end.
TEST(MyStop, ARowFetchGivenUpMidResultFailsRatherThanEnds)
{
    Relayed relayed;
    CMySQLDriver* driver = relayed.driver();
    ASSERT_TRUE(driver);
    kxtest::DriverConnection watcher = mytest::Connect();
    ASSERT_TRUE(watcher.driver);
    const KXString sql = KXString(L"SELECT seq, IF(seq = 3, SLEEP(600), SPACE(20000)), ") +
                         KXString(std::to_string(::getpid()).c_str()) + L" FROM seq_1_to_3";
    const KXString sleeping =
        L"SELECT count(*) FROM information_schema.PROCESSLIST WHERE STATE = 'User sleep' AND INFO = '" + sql + L"'";
    BOOL executed = TRUE, errored = FALSE;
    int rows = 0;
    const bool ended = kxtest::EndsWithin(
        [&] {
            driver->SetSQL(sql, nullptr);
            executed = driver->ExecuteSQL(FALSE);
            while (driver->FetchRow())
                ++rows;
            errored = driver->SQLErrored();
            driver->CloseSQL();
        },
        [&] {
            EXPECT_TRUE(kxtest::Eventually(
                [&] { return kxtest::FirstValue(watcher.driver.get(), sleeping) == L"1"; }, 30000));
            Stop(driver);
        },
        20000, relayed.relay);
    EXPECT_TRUE(ended) << "the fetch still waits";
    EXPECT_FALSE(executed);
    EXPECT_EQ(rows, 0);
    EXPECT_TRUE(errored);
    EXPECT_EQ(driver->m_bConnected, 0);
    EXPECT_EQ(relayed.records.Count(ERROR_LEVEL), 0);
    EXPECT_TRUE(relayed.records.HasMessage(L"The stop ended a statement; its connection was closed."));
    EXPECT_GT(driver->EndedByStopCount(), 0);
    // The sleeping session goes with the test.
    const KXString id = kxtest::FirstValue(
        watcher.driver.get(), L"SELECT ID FROM information_schema.PROCESSLIST WHERE INFO = '" + sql + L"'");
    if (!id.IsEmpty()) {
        EXPECT_TRUE(kxtest::RunSQL(watcher.driver.get(), L"KILL CONNECTION " + id));
    }
}

TEST(MyStop, AStatementTheServerEndsForTheStopIsNoErrorAndTheConnectionStays)
{
    kxtest::DriverConnection connection = mytest::Connect(), holder = mytest::Connect(), watcher = mytest::Connect();
    ASSERT_TRUE(connection.driver && holder.driver && watcher.driver);
    CMySQLDriver* driver = mytest::My(connection);
    // A statement that waits for a row another session holds: the server
    // always ends such a wait with an interruption error.
    const KXString table = KXString(L"kx_stop_lock_") + KXString(std::to_string(::getpid()).c_str());
    ASSERT_TRUE(kxtest::RunSQL(driver, L"DROP TABLE IF EXISTS " + table));
    ASSERT_TRUE(kxtest::RunSQL(driver, L"CREATE TABLE " + table + L" (ID INT PRIMARY KEY, N INT) ENGINE=InnoDB"));
    ASSERT_TRUE(kxtest::RunSQL(driver, L"INSERT INTO " + table + L" VALUES (1, 0)"));
    ASSERT_TRUE(kxtest::RunSQL(holder.driver.get(), L"BEGIN"));
    ASSERT_TRUE(kxtest::RunSQL(holder.driver.get(), L"UPDATE " + table + L" SET N = 1 WHERE ID = 1"));
    KXString waiting;
    waiting.Format(L"SELECT count(*) FROM information_schema.PROCESSLIST WHERE ID = %s AND STATE = 'Updating'",
                   kxtest::FirstValue(driver, L"SELECT CONNECTION_ID()"));
    const KXString update = L"UPDATE " + table + L" SET N = 2 WHERE ID = 1";
    kxtest::RecordingHandler records;
    driver->AddHandler(&records);

    BOOL ran = TRUE;
    std::thread statement([&] { ran = kxtest::RunSQL(driver, update); });
    EXPECT_TRUE(kxtest::Eventually([&] { return kxtest::FirstValue(watcher.driver.get(), waiting) == L"1"; },
                                   30000));
    Stop(driver);
    statement.join();
    EXPECT_FALSE(ran);
    EXPECT_TRUE(driver->SQLErrored());
    EXPECT_EQ(driver->GetLastErrorNumber(), 1317);    // ER_QUERY_INTERRUPTED
    EXPECT_TRUE(records.Records().empty()) << records.Records()[0].m_szErrorMessage.ToUTF8();
    EXPECT_EQ(driver->EndedByStopCount(), 1);
    EXPECT_EQ(driver->m_bConnected, 1);
    driver->ClearStop();
    EXPECT_EQ(kxtest::Query(driver, L"SELECT 4").at(0).at(0), L"4");

    // Without a stop, the same interruption is an error.
    std::thread again([&] { ran = kxtest::RunSQL(driver, update); });
    EXPECT_TRUE(kxtest::Eventually([&] { return kxtest::FirstValue(watcher.driver.get(), waiting) == L"1"; },
                                   30000));
    driver->CancelQuery();
    again.join();
    EXPECT_FALSE(ran);
    EXPECT_EQ(records.Count(ERROR_LEVEL), 1);
    EXPECT_EQ(driver->EndedByStopCount(), 1);
    EXPECT_TRUE(kxtest::RunSQL(holder.driver.get(), L"ROLLBACK"));
    EXPECT_TRUE(kxtest::RunSQL(driver, L"DROP TABLE " + table));
}

TEST(MyStop, AReconnectAfterTheStopEndsAtOnceWithoutAReport)
{
    kxtest::DriverConnection connection = mytest::Connect();
    ASSERT_TRUE(connection.driver);
    CMySQLDriver* driver = mytest::My(connection);
    kxtest::RecordingHandler records;
    driver->AddHandler(&records);
    for (int attempts : {0, 3}) {
        connection.parms->GetProfile()->SetReconnectAttempts(attempts);
        driver->SignalStop();
        EXPECT_FALSE(driver->Reconnect());
        EXPECT_EQ(driver->m_bReconnecting, 0);
    }
    EXPECT_TRUE(records.Records().empty());
}
