// What a stop does to the PostgreSQL driver's waits on its server, and the
// log-on's time-out for each of several servers, with the test's own
// silent server.
#include "PgTestSupport.h"

#include "DriverWaits.h"
#include "Pipeline.h"
#include "SlowRelay.h"

#include <pg_config.h>
#include <pg_config_manual.h>

#include <chrono>

using kxtest::RecordingHandler;
using kxtest::SilentServer;

namespace {

// A driver connected through a relay to the test server; the relay can go
// silent.
struct Relayed {
    Relayed() : relay(1, kxtest::PostgreSQL().host, kxtest::PostgreSQL().port)
    {
        kxtest::ServerSettings settings = kxtest::PostgreSQL();
        settings.host = "127.0.0.1";
        settings.port = relay.Port();
        connection = kxtest::ConnectDriver<CPostgreSQLDriver>(pgtest::Parms(settings));
        EXPECT_TRUE(connection.driver);
        if (connection.driver)
            connection.driver->AddHandler(&records);
    }
    CPostgreSQLDriver* Driver() { return pgtest::Pg(connection); }

    SilentServer relay;
    RecordingHandler records;
    kxtest::DriverConnection connection;
};

// The run's stop, as the runner sends it: the stop event, then the cancel
// request (which the silent relay swallows).
void StopAfterAMoment(CDatabaseDriver* driver)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    driver->SignalStop();
    driver->CancelQuery();
}

std::string Texts(RecordingHandler& records)
{
    std::string texts;
    for (const CError& e : records.Records())
        texts += std::to_string(e.m_eErrorLevel) + " " + e.m_szErrorMessage.ToUTF8() + "\n";
    return texts;
}

}  // namespace

TEST(PgStop, AStopEndsEveryWaitOnAServerGoneSilentAndGivesTheConnectionUp)
{
    const KXString table = kxtest::UniqueName(L"kxp_stop");
    struct Case {
        const char* name;
        // Runs while the server still answers; false when it could not.
        std::function<bool(CPostgreSQLDriver&)> before;
        // Waits on the silent server; true when it succeeded.
        std::function<bool(CPostgreSQLDriver&)> step;
    } cases[] = {
        {"a statement", nullptr, [](CPostgreSQLDriver& d) { return kxtest::RunSQL(&d, L"SELECT 1") != FALSE; }},
        {"a preparation", nullptr,
         [](CPostgreSQLDriver& d) {
             std::unique_ptr<CStatement> statement(d.CreateStatement());
             return statement->Prepare("SELECT 1", nullptr);
         }},
        {"rows of a result",
         [](CPostgreSQLDriver& d) {
             d.SetSQL(L"SELECT g, repeat('x', 100) FROM generate_series(1, 10000000) g", nullptr);
             return d.ExecuteSQL(FALSE) != FALSE;
         },
         [](CPostgreSQLDriver& d) {
             while (d.FetchRow()) {
                 CDBResultRow row;
                 d.RetrieveOneRow(row);
             }
             return !d.SQLErrored();
         }},
        {"a transaction", nullptr, [](CPostgreSQLDriver& d) { return d.BeginTransaction() != FALSE; }},
        {"a pipeline", nullptr,
         [](CPostgreSQLDriver& d) {
             kxpg::CPipeline pipeline;
             return pipeline.Send(d.GetConnection(), "SELECT 1") && kxpg::Status(pipeline.Next()) == PGRES_TUPLES_OK;
         }},
        {"a plug-in's own text", nullptr,
         [](CPostgreSQLDriver& d) {
             return kxpg::Status(kxpg::ExecParams(d.GetConnection(), "SELECT $1", {"1"})) == PGRES_TUPLES_OK;
         }},
        {"COPY lines and their end",
         [&](CPostgreSQLDriver& d) {
             KXString sql;
             sql.Format(L"CREATE TABLE %s (line text)", table);
             return kxtest::RunSQL(&d, sql) && d.StartCopyData(table);
         },
         [](CPostgreSQLDriver& d) {
             // More than the socket buffers hold.
             std::string line(4000, 'x');
             for (int i = 0; i < 100000; ++i)
                 if (!d.CopyData(&line[0]))
                     return false;
             return d.EndCopyData() != FALSE;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Relayed relayed;
        CPostgreSQLDriver* driver = relayed.Driver();
        ASSERT_TRUE(driver);
        if (c.before) {
            ASSERT_TRUE(c.before(*driver)) << driver->ErrorMessage().ToUTF8();
        }
        relayed.relay.Silence();
        bool ok = true;
        const bool ended = kxtest::EndsWithin([&] { ok = c.step(*driver); }, [&] { StopAfterAMoment(driver); },
                                              20000, relayed.relay);
        EXPECT_TRUE(ended) << "the stop did not end the wait";
        EXPECT_FALSE(ok);
        EXPECT_EQ(driver->m_bConnected, 0);
        // Given up by the stop: said once, as information, and no error of
        // the run.
        EXPECT_EQ(relayed.records.Count(ERROR_LEVEL), 0) << Texts(relayed.records);
        EXPECT_EQ(relayed.records.Count(CRITICAL_LEVEL), 0) << Texts(relayed.records);
        EXPECT_TRUE(relayed.records.HasMessage(L"The connection was given up")) << Texts(relayed.records);
        // From now on nothing waits.
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(kxtest::RunSQL(driver, L"SELECT 2"));
        EXPECT_FALSE(driver->BeginTransaction());
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    }
    kxtest::DriverConnection cleaner = pgtest::Connect();
    ASSERT_TRUE(cleaner.driver);
    cleaner.driver->DropTable(table);
}

// Answers that trickle in over a slow link, the stop coming after the first
// of them: however many waits the command still makes (a row each, a result
// each), its connection is given up two seconds after the stop, and the
// command fails rather than ends.
TEST(PgStop, ACommandWhoseAnswerTricklesInIsGivenUpTwoSecondsAfterTheStop)
{
    const kxtest::ServerSettings server = kxtest::PostgreSQL();
    const char* const big = "SELECT repeat('x', 60000)";
    struct Case {
        const char* name;
        // Runs until it fails or its answers end, counting them in done;
        // true when it failed.
        std::function<bool(CPostgreSQLDriver&, std::atomic<int>& done)> run;
    } cases[] = {
        {"rows of a result",
         [](CPostgreSQLDriver& d, std::atomic<int>& done) {
             d.SetSQL(L"SELECT g, repeat('x', 1000) FROM generate_series(1, 2000) g", nullptr);
             if (d.ExecuteSQL(FALSE))
                 while (d.FetchRow())
                     ++done;
             const bool failed = d.SQLErrored() || done.load() != 2000;
             d.CloseSQL();
             return failed;
         }},
        {"results of a pipeline",
         [&](CPostgreSQLDriver& d, std::atomic<int>& done) {
             kxpg::CPipeline pipeline;
             for (int i = 0; i < 20; ++i)
                 pipeline.Send(d.GetConnection(), big);
             for (int i = 0; i < 20; ++i, ++done)
                 if (kxpg::Status(pipeline.Next()) != PGRES_TUPLES_OK)
                     return true;
             return false;
         }},
        {"a plug-in's texts",
         [&](CPostgreSQLDriver& d, std::atomic<int>& done) {
             for (int i = 0; i < 20; ++i, ++done)
                 if (kxpg::Status(kxpg::ExecParams(d.GetConnection(), "SELECT repeat('x', $1::int)", {"60000"})) !=
                     PGRES_TUPLES_OK)
                     return true;
             return false;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 2,000 rows of 1 KB take 40 s at 50 KB/s; an answer of 60 KB 1.2 s.
        kxtest::SlowRelay relay(server.host, server.port, 50000);
        kxtest::ServerSettings settings = server;
        settings.host = "127.0.0.1";
        settings.port = relay.Port();
        kxtest::DriverConnection connection = kxtest::ConnectDriver<CPostgreSQLDriver>(pgtest::Parms(settings));
        CPostgreSQLDriver* driver = pgtest::Pg(connection);
        ASSERT_TRUE(driver);
        RecordingHandler records;
        driver->AddHandler(&records);
        std::atomic<int> done(0);
        bool failed = false;
        const double seconds = kxtest::SecondsFromStopToEnd(
            driver, [&] { failed = c.run(*driver, done); }, [&] { return done.load() > 0; }, relay);
        EXPECT_GE(seconds, 0.0) << "the command did not end";
        EXPECT_LT(seconds, 8.0) << "the stop's bound began again with a wait";
        EXPECT_TRUE(failed) << "the answers ended as if the server had ended them";
        EXPECT_EQ(driver->m_bConnected, 0);
        EXPECT_GT(driver->EndedByStopCount(), 0);
        EXPECT_EQ(records.Count(ERROR_LEVEL), 0) << Texts(records);
        EXPECT_TRUE(records.HasMessage(L"The connection was given up")) << Texts(records);
    }
}

TEST(PgStop, AStatementTheStopCancelledFailsWithoutAnError)
{
    kxtest::DriverConnection connection = pgtest::Connect();
    CPostgreSQLDriver* driver = pgtest::Pg(connection);
    ASSERT_TRUE(driver);
    RecordingHandler records;
    driver->AddHandler(&records);
    const KXString pid = kxtest::FirstValue(driver, L"SELECT pg_backend_pid()");
    kxtest::DriverConnection watcher = pgtest::Connect();
    ASSERT_TRUE(watcher.driver);

    BOOL ran = TRUE, errored = FALSE;
    std::thread statement([&] {
        driver->SetSQL(L"SELECT pg_sleep(600)", nullptr);
        ran = driver->ExecuteSQL(FALSE);
        errored = driver->SQLErrored();
        driver->CloseSQL();
    });
    KXString sleeping;
    sleeping.Format(L"SELECT count(*) FROM pg_stat_activity WHERE pid = %s AND query LIKE '%%pg_sleep%%' "
                    L"AND state = 'active'",
                    pid);
    const bool running =
        kxtest::Eventually([&] { return kxtest::FirstValue(watcher.driver.get(), sleeping) == L"1"; }, 20000);
    driver->SignalStop();
    driver->CancelQuery();
    statement.join();
    ASSERT_TRUE(running);
    // The call fails, and the run hears of it as information only.
    EXPECT_FALSE(ran);
    EXPECT_TRUE(errored);
    EXPECT_EQ(records.Count(ERROR_LEVEL), 0) << Texts(records);
    ASSERT_EQ(records.Count(INFO_LEVEL), 1) << Texts(records);
    EXPECT_EQ(records.Records()[0].m_szErrorNumber, L"57014");
    EXPECT_TRUE(records.HasMessage(L"The stop ended the statement.")) << Texts(records);
    EXPECT_EQ(driver->EndedByStopCount(), 1);

    // The connection goes on.
    EXPECT_EQ(driver->m_bConnected, 1);
    driver->ClearStop();
    EXPECT_EQ(kxtest::FirstValue(driver, L"SELECT 1"), L"1");
}

// Behind TLS the wait that gives a connection up can find the rest of the
// answer among the bytes the TLS layer kept, so that libpq holds it all. The
// command still fails: what is read off a connection given up is no answer
// of the server's, and rows never end as if the server had ended them.
TEST(PgStop, ACommandOnAConnectionGivenUpFailsWhateverLibpqStillHolds)
{
    for (const bool singleRow : {false, true}) {
        SCOPED_TRACE(singleRow ? "row by row" : "whole");
        kxtest::DriverConnection connection = pgtest::Connect();
        CPostgreSQLDriver* driver = pgtest::Pg(connection);
        ASSERT_TRUE(driver);
        PGconn* pg = driver->GetConnection();
        ASSERT_TRUE(PQsendQuery(pg, "SELECT g FROM generate_series(1, 3) g"));
        if (singleRow) {
            ASSERT_TRUE(PQsetSingleRowMode(pg));
        }
        kxpg::Result first = kxpg::NextResult(pg);
        ASSERT_EQ(kxpg::Status(first), singleRow ? PGRES_SINGLE_TUPLE : PGRES_TUPLES_OK);
        // Given up now, with the rest of the answer there to be read.
        kxpg::WatchOf(pg)->bGivenUp.store(true);
        const kxpg::Result next = kxpg::NextResult(pg);
        if (singleRow) {
            EXPECT_EQ(kxpg::Status(next), PGRES_FATAL_ERROR) << "the rows ended as if the server had ended them";
        } else {
            EXPECT_EQ(next, nullptr) << "the command had ended before";
        }
        EXPECT_EQ(kxpg::NextResult(pg), nullptr);
    }
}

namespace {

// A log-on to the servers (host,host...) on the ports (port,port...), each
// with a connect time-out of two seconds.
struct LogOn {
    LogOn(const std::string& hosts, const std::string& ports)
    {
        kxtest::ServerSettings settings = kxtest::PostgreSQL();
        settings.host = hosts;
        settings.port = ports;
        parms = pgtest::Parms(settings);
        parms->GetProfile()->SetConnectionTimeout(2);
        driver.AddHandler(&records);
        const auto start = std::chrono::steady_clock::now();
        connected = driver.Connect(parms.get());
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    std::unique_ptr<CTestParms> parms;
    CPostgreSQLDriver driver;
    RecordingHandler records;
    BOOL connected = FALSE;
    double seconds = 0.0;
};

}  // namespace

TEST(PgLogOn, TheConnectTimeoutHoldsForEachServerInTurn)
{
    const kxtest::ServerSettings server = kxtest::PostgreSQL();
    SilentServer first, second;

    // The first server never answers: the log-on goes on to the next.
    LogOn failover("127.0.0.1," + server.host, first.Port() + "," + server.port);
    EXPECT_TRUE(failover.connected) << Texts(failover.records);
    EXPECT_TRUE(failover.records.Records().empty()) << Texts(failover.records);
    EXPECT_GE(failover.seconds, 1.5);
    EXPECT_EQ(failover.driver.m_bConnected, 1);

    // Neither answers: each had its time, and libpq's text says so of each.
    LogOn none("127.0.0.1,127.0.0.1", first.Port() + "," + second.Port());
    EXPECT_FALSE(none.connected);
    EXPECT_GE(none.seconds, 3.5);
    ASSERT_EQ(none.records.Records().size(), 1u) << Texts(none.records);
    EXPECT_EQ(none.records.Records()[0].m_szErrorMessage.ToUTF8(),
              "Connection to database failed\r\nconnection to server at \"127.0.0.1\", port " + first.Port() +
                  " failed: timeout expired\nconnection to server at \"127.0.0.1\", port " + second.Port() +
                  " failed: timeout expired\n");
}

namespace {

// A socket folder where no server is: a log-on there fails, naming the
// socket, whose name ends in the port.
std::string FolderWithoutAServer() { return "/tmp/kx-no-server-" + std::to_string(::getpid()); }

// The log-on's text from its second attempt on.
std::string AfterTheFirstAttempt(RecordingHandler& records)
{
    if (records.Records().empty())
        return std::string();
    const std::string text = records.Records()[0].m_szErrorMessage.ToUTF8();
    const size_t second = text.find("connection to server ", text.find("connection to server ") + 1);
    return second == std::string::npos ? text : text.substr(second);
}

std::string WithFirstPort(std::string text, const std::string& port)
{
    const size_t at = text.find("{first}");
    return at == std::string::npos ? text : text.replace(at, 7, port);
}

// The profile's SERVER and PORT and the agent's PGHOST and PGPORT (null:
// unset); "{first}" in a port list stands for the first server's port.
struct LibpqCase {
    const char* what;
    std::string server, port;
    const char* pghost;
    std::string pgport;
    bool connects;
    std::string failure;   // what the failure's text says after the first attempt
};

// After the first server's time-out the log-on goes on to the hosts and
// ports libpq itself would try next: as when the first server refuses at
// once, which libpq handles alone.
void ExpectTheNextServerLibpqWouldTry(const LibpqCase& c)
{
    SCOPED_TRACE(c.what);
    SilentServer silent;
    const std::string closed = kxtest::ClosedPort();
    pgtest::EnvironmentValue pghost("PGHOST", c.pghost);
    pgtest::EnvironmentValue refusedPorts("PGPORT", c.pgport.empty() ? nullptr : WithFirstPort(c.pgport, closed).c_str());
    LogOn refused(c.server, WithFirstPort(c.port, closed));
    pgtest::EnvironmentValue timedOutPorts("PGPORT",
                                           c.pgport.empty() ? nullptr : WithFirstPort(c.pgport, silent.Port()).c_str());
    LogOn timedOut(c.server, WithFirstPort(c.port, silent.Port()));
    EXPECT_EQ(refused.connected, c.connects) << Texts(refused.records);
    EXPECT_EQ(timedOut.connected, c.connects) << Texts(timedOut.records);
    EXPECT_GE(timedOut.seconds, 1.5);
    if (!c.connects) {
        const std::string text = AfterTheFirstAttempt(timedOut.records);
        EXPECT_EQ(text.rfind(c.failure, 0), 0u) << Texts(timedOut.records);
        EXPECT_EQ(text, AfterTheFirstAttempt(refused.records)) << Texts(refused.records);
    }
}

}  // namespace

// An empty item of PORT is libpq's compiled port, whatever PGPORT says; an
// empty PORT is PGPORT's list.
TEST(PgLogOn, AfterATimeOutTheNextServerHasThePortLibpqWouldGiveIt)
{
    const kxtest::ServerSettings server = kxtest::PostgreSQL();
    ASSERT_NE(server.port, DEF_PGPORT_STR) << "the test server must not be on libpq's compiled port";
    const LibpqCase cases[] = {
        {"an empty item of PORT", "127.0.0.1," + FolderWithoutAServer(), "{first},", nullptr, server.port, false,
         "connection to server on socket \"" + FolderWithoutAServer() + "/.s.PGSQL." DEF_PGPORT_STR "\" failed: "},
        {"an empty PORT", "127.0.0.1," + server.host, "", nullptr, "{first}," + server.port, true, ""},
    };
    for (const LibpqCase& c : cases)
        ExpectTheNextServerLibpqWouldTry(c);
}

// An empty SERVER is PGHOST's list; an empty item of SERVER is libpq's
// socket folder, whatever PGHOST says.
TEST(PgLogOn, AfterATimeOutTheNextServerIsTheHostLibpqWouldTry)
{
    const kxtest::ServerSettings server = kxtest::PostgreSQL();
    const std::string hosts = "127.0.0.1," + server.host;
    const LibpqCase cases[] = {
        {"an empty SERVER", "", "{first}," + server.port, hosts.c_str(), "", true, ""},
        {"an empty SERVER and PORT", "", "", hosts.c_str(), "{first}," + server.port, true, ""},
        {"an empty item of SERVER", "127.0.0.1,", "{first}," + server.port, server.host.c_str(), "", false,
         "connection to server on socket \"" DEFAULT_PGSOCKET_DIR "/.s.PGSQL." + server.port + "\" failed: "},
    };
    for (const LibpqCase& c : cases)
        ExpectTheNextServerLibpqWouldTry(c);
}
