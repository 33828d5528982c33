// A PostgreSQL server that goes silent, a statement the stop ends,
// connections the server terminates, answers behind TLS and over a slow
// link, through zrvconsole and an agent that ends after the test.
#include "E2EPg.h"
#include "E2EProcess.h"
#include "E2ERun.h"
#include "E2ESession.h"
#include "SilentServer.h"
#include "SlowRelay.h"
#include "TlsProxy.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <pg_config_manual.h>

#include <algorithm>
#include <map>

#include <signal.h>
#include <unistd.h>

#include <string>
#include <thread>

namespace e2e {
namespace {

class AgentPgConnection : public RunFixture {
protected:
    void SetUp() override { WriteAgentConfig(dir / "home", 10); }

    // Backends of the agent's users: those whose last statement has the
    // marker.
    long Backends(const std::string& marker, const std::string& what = "count(*)")
    {
        return m_Db.Count("SELECT " + what + " FROM pg_stat_activity WHERE query LIKE '%" + marker +
                          "%' AND pid <> pg_backend_pid()");
    }

    // The numbers of those backends, as "1,2,3".
    std::string BackendPids(const std::string& marker)
    {
        return m_Db.Value("SELECT string_agg(pid::text, ',') FROM pg_stat_activity WHERE query LIKE '%" + marker +
                          "%' AND pid <> pg_backend_pid()");
    }

    // Ends the backends whose numbers the list gives ("1,2,3"); how many.
    long Terminate(const std::string& pids)
    {
        return m_Db.Count("SELECT count(pg_terminate_backend(p)) FROM unnest('{" + pids + "}'::int[]) p");
    }

    // Two users run a statement three times each through the hosts (given
    // as serverKey) and ports given: the test completes without a failure.
    void ExpectCompletedThrough(const std::string& servers, const std::string& ports,
                                const std::map<std::string, std::string>& agentEnv = {},
                                const std::string& serverKey = "SERVER")
    {
        nlohmann::ordered_json test = OneStatementTest(Through(servers, ports, serverKey), 2, "SELECT 1");
        test["iterations"] = 3;
        ASSERT_NO_FATAL_FAILURE(Start(test, agentEnv));
        const nlohmann::json summary = ExpectCompletedWithoutFailures();
        EXPECT_EQ(Total(summary, "executions"), 6) << summary.dump();
    }

    // One user cannot connect through the hosts and ports given: the test
    // fails saying so, and the log holds libpq's text.
    void ExpectNoConnectionThrough(const std::string& servers, const std::string& ports,
                                   const std::map<std::string, std::string>& agentEnv, const std::string& text)
    {
        nlohmann::ordered_json test = OneStatementTest(Through(servers, ports), 1, "SELECT 1");
        test["iterations"] = 1;
        ASSERT_NO_FATAL_FAILURE(Start(test, agentEnv));
        EXPECT_EQ(console.process->Wait(60000), 1) << console.process->Stdout() << console.process->Stderr();
        EXPECT_EQ(agent->Wait(30000), 0) << agent->Stderr();
        EXPECT_NE(Summary().value("reason", "").find("User 1 could not connect to the database."), std::string::npos)
            << Summary().dump();
        EXPECT_NE(Log().find(text), std::string::npos) << Log();
    }

    // The test server's profile with the hosts and ports given, each host
    // tried for 2 s.
    static nlohmann::ordered_json Through(const std::string& servers, const std::string& ports,
                                          const std::string& serverKey = "SERVER")
    {
        nlohmann::ordered_json profile = PgPlainProfile();
        profile["settings"].erase("SERVER");
        profile["settings"][serverKey] = servers;
        profile["settings"]["PORT"] = ports;
        profile["settings"]["CONNECTIONTIMEOUT"] = "2";
        return profile;
    }

    const std::string marker = "kx_conn_" + std::to_string(::getpid());

private:
    Pg m_Db;
};

TEST_F(AgentPgConnection, AStopEndsUsersWhoseServerWentSilentMidStatement)
{
    kxtest::SilentServer relay(2, kxtest::PostgreSQL().host, kxtest::PostgreSQL().port);
    const nlohmann::ordered_json profile = PgProfileThrough(relay.Port());
    ASSERT_NO_FATAL_FAILURE(Start(OneStatementTest(profile, 2, "SELECT pg_sleep(0.01), '" + marker + "'")));
    ASSERT_TRUE(WaitFor([&] { return Backends(marker) == 2; }, 60000)) << agent->Stderr();

    // From now on neither the statements' answers nor the cancel requests
    // get through.
    relay.Silence();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    console.process->Signal(SIGINT);
    ExpectStoppedWithoutErrors();
}

// The users' server sends the first rows of their result and then nothing
// (it sleeps), and the stop's cancel requests never reach it: the stop gives
// the connections up, and the executions they were stuck in count nowhere.
TEST_F(AgentPgConnection, AnExecutionWhoseConnectionTheStopGaveUpMidFetchIsInNoFigure)
{
    kxtest::SilentServer relay(2, kxtest::PostgreSQL().host, kxtest::PostgreSQL().port);
    const nlohmann::ordered_json profile = PgProfileThrough(relay.Port());
    // Rows of 20,000 bytes leave the server at once; the third never comes.
    const std::string sql = "SELECT g, CASE WHEN g = 3 THEN pg_sleep(600)::text ELSE repeat('x', 20000) END, '" +
                            marker + "' FROM generate_series(1, 3) g";
    ASSERT_NO_FATAL_FAILURE(Start(OneStatementTest(profile, 2, sql)));
    ASSERT_TRUE(WaitFor([&] { return Backends(marker, "count(*) FILTER (WHERE wait_event = 'PgSleep')") == 2; },
                        60000))
        << agent->Stderr();
    // Long enough stuck for a counted execution to stand out.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    console.process->Signal(SIGINT);
    ExpectStoppedWithoutErrors();
    EXPECT_EQ(Total(Summary(), "executions"), 0) << Summary().dump();
    ExpectNoExecutionInAnyFigure();
    EXPECT_EQ(LogLines("INFO", "The connection was given up").size(), 2u) << Log();
    // The sleeping backends go with the test.
    Terminate(BackendPids(marker));
}

// The users' results come over a slow link (100 KB/s each: 2,000 rows of
// 1 KB take 20 s) and the console is stopped 4 s into the run: the rows
// still trickle in, yet the stop gives the connections up 2 s after it, and
// the executions it cut are in no figure and have no page.
TEST_F(AgentPgConnection, AStopEndsResultsTricklingInOverASlowLinkWithinSeconds)
{
    kxtest::SlowRelay relay(kxtest::PostgreSQL().host, kxtest::PostgreSQL().port, 100000);
    ExpectAStopAt4SecondsToEndWithinSeconds(
        OneStatementTest(PgProfileThrough(relay.Port()), 2,
                         "SELECT g, repeat('x', 1000), '" + marker + "' FROM generate_series(1, 2000) g"),
        relay);
    EXPECT_EQ(LogLines("INFO", "The connection was given up").size(), 2u) << Log();
}

TEST_F(AgentPgConnection, AStatementTheStopEndedIsNoError)
{
    ASSERT_NO_FATAL_FAILURE(Start(OneStatementTest(PgPlainProfile(), 2, "SELECT pg_sleep(600), '" + marker + "'")));
    ASSERT_TRUE(WaitFor([&] { return Backends(marker, "count(*) FILTER (WHERE state = 'active')") == 2; }, 60000))
        << agent->Stderr();
    console.process->Signal(SIGINT);
    EXPECT_EQ(console.process->Wait(60000), 3) << console.process->Stdout() << console.process->Stderr();
    EXPECT_EQ(agent->Wait(30000), 0) << agent->Stderr();
    const nlohmann::json summary = Summary();
    EXPECT_EQ(summary.value("status", ""), "stopped") << summary.dump();
    EXPECT_EQ(Total(summary, "errors"), 0) << summary.dump();
    // Not said as an error, neither in the log nor on the console.
    EXPECT_EQ(Log().find("canceling statement"), std::string::npos) << Log();
    EXPECT_TRUE(LogLines("ERROR").empty()) << Log();
    EXPECT_EQ(console.process->Stderr().find("canceling statement"), std::string::npos) << console.process->Stderr();
}

TEST_F(AgentPgConnection, AUserWhoseConnectionIsLostEndsWithOneError)
{
    ASSERT_NO_FATAL_FAILURE(Start(OneStatementTest(PgPlainProfile(), 3, "SELECT '" + marker + "'")));
    // The users' backends, taken once: between two statements a backend's
    // last statement may be one without the marker.
    std::string pids;
    ASSERT_TRUE(WaitFor(
        [&] {
            pids = BackendPids(marker);
            return std::count(pids.begin(), pids.end(), ',') == 2;
        },
        60000))
        << agent->Stderr();
    EXPECT_EQ(Terminate(pids), 3);

    // The users end at once: the test fails long before its ten minutes.
    EXPECT_EQ(console.process->Wait(120000), 1) << console.process->Stdout() << console.process->Stderr();
    EXPECT_EQ(agent->Wait(30000), 0) << agent->Stderr();
    const nlohmann::json summary = Summary();
    EXPECT_EQ(summary.value("status", ""), "failed") << summary.dump();
    // The first user's reason, the server's text, ends its sentence before the count.
    EXPECT_NE(summary.value("reason", "").find(". 3 of the 3 users failed."), std::string::npos) << summary.dump();
    // Only the execution that found the loss counts.
    EXPECT_LE(Total(summary, "failures"), 3) << summary.dump();
    EXPECT_EQ(Total(summary, "users_running"), 0) << summary.dump();
    for (int user = 1; user <= 3; ++user)
        EXPECT_EQ(LogLines("CRITICAL", "User " + std::to_string(user) + " lost its connection to the database").size(),
                  1u)
            << Log();
}

// The first host refuses the connection (nobody listens on its port): the
// users go on to the second host on the port given for it.
TEST_F(AgentPgConnection, UsersConnectThroughTheNextHostOnItsOwnPort)
{
    const kxtest::ServerSettings server = kxtest::PostgreSQL();
    ExpectCompletedThrough("127.0.0.1," + server.host, std::to_string(FreePort()) + "," + server.port);
}

// TEXT1 is the profile's server as SERVER is, and its hosts pair with the
// ports the same way.
TEST_F(AgentPgConnection, TheHostsMayBeGivenAsTEXT1)
{
    const kxtest::ServerSettings server = kxtest::PostgreSQL();
    ExpectCompletedThrough("127.0.0.1," + server.host, std::to_string(FreePort()) + "," + server.port, {}, "TEXT1");
}

// An empty port is libpq's default, which the agent's environment sets.
TEST_F(AgentPgConnection, AnEmptyPortIsTheClientLibrarysDefault)
{
    const kxtest::ServerSettings server = kxtest::PostgreSQL();
    ExpectCompletedThrough(server.host, "", {{"PGPORT", server.port}});
}

// An empty item of a port list is libpq's own port, 5432, not the PGPORT
// of the agent's environment: the users try the second host there, a
// socket folder where no server is, whose socket's name ends in the port.
TEST_F(AgentPgConnection, AnEmptyItemOfAPortListIs5432WhateverPGPORTSays)
{
    const kxtest::ServerSettings server = kxtest::PostgreSQL();
    ASSERT_NE(server.port, "5432") << "the test server must not be on port 5432";
    const std::string folder = "/tmp/kx-no-server-" + std::to_string(::getpid());
    ExpectNoConnectionThrough("127.0.0.1," + folder, std::to_string(FreePort()) + ",", {{"PGPORT", server.port}},
                              "connection to server on socket \"" + folder + "/.s.PGSQL.5432\" failed: ");
    EXPECT_EQ(Log().find(".s.PGSQL." + server.port), std::string::npos) << Log();
}

// An empty SERVER is the hosts of the agent's PGHOST, as libpq takes them:
// after the first one's time-out the users connect through the second.
TEST_F(AgentPgConnection, AfterATimeOutAnEmptyServerGoesOnThroughTheHostsOfPGHOST)
{
    const kxtest::ServerSettings server = kxtest::PostgreSQL();
    kxtest::SilentServer silent;
    ExpectCompletedThrough("", "", {{"PGHOST", "127.0.0.1," + server.host}, {"PGPORT", silent.Port() + "," + server.port}});
}

// The same with the ports in the profile: they pair with PGHOST's hosts,
// which the console cannot count.
TEST_F(AgentPgConnection, AfterATimeOutAnEmptyServerWithAPortListGoesOnThroughTheHostsOfPGHOST)
{
    const kxtest::ServerSettings server = kxtest::PostgreSQL();
    kxtest::SilentServer silent;
    ExpectCompletedThrough("", silent.Port() + "," + server.port, {{"PGHOST", "127.0.0.1," + server.host}});
}

// An empty item of a server list is libpq's socket folder, not the agent's
// PGHOST: after the first host's time-out the users try that socket.
TEST_F(AgentPgConnection, AfterATimeOutAnEmptyItemOfAServerListIsTheSocketFolderWhateverPGHOSTSays)
{
    const kxtest::ServerSettings server = kxtest::PostgreSQL();
    kxtest::SilentServer silent;
    ExpectNoConnectionThrough("127.0.0.1,", silent.Port() + "," + server.port, {{"PGHOST", server.host}},
                              "connection to server on socket \"" DEFAULT_PGSOCKET_DIR "/.s.PGSQL." + server.port +
                                  "\" failed: ");
}

TEST_F(AgentPgConnection, UsersReadAnswersTheTlsLayerHoldsAlready)
{
    // The proxy writes the last 16 KiB of each answer as one TLS record,
    // which libpq's buffer may have no room for: the rest of the record
    // stays in the TLS layer while the socket is empty.
    const kxtest::ServerSettings server = kxtest::PostgreSQL();
    kxtest::TlsProxy proxy(server.host, server.port);
    nlohmann::ordered_json test =
        OneStatementTest(PgProfileThrough(proxy.Port()), 2, "SELECT repeat('x', 9000) FROM generate_series(1, 2)");
    test["duration"] = 3;
    ASSERT_NO_FATAL_FAILURE(Start(test, {{"PGSSLMODE", "require"}}));

    // A user that misses what the TLS layer holds waits for ever: the run
    // of 3 s has a minute.
    const nlohmann::json summary = ExpectCompletedWithoutFailures();
    EXPECT_GE(Total(summary, "executions"), 2) << summary.dump();
    EXPECT_GE(proxy.Handshakes(), 2);
    EXPECT_GE(proxy.FullRecords(), 2);
}

}  // namespace
}  // namespace e2e
