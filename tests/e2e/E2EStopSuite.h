// Stopping a test whose users wait for a row lock that a session of the
// test process holds: through zrvconsole (one Ctrl-C, or two), and through
// a console of the test's own that then sends the next test. Written once;
// a test program includes it and instantiates AgentStop with the context of
// its database.
#pragma once

#include "E2EProcess.h"
#include "SilentServer.h"
#include "TestServices.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>

#include <signal.h>
#include <unistd.h>

namespace e2e {

// A session of the test process on the test server.
class DbSession {
public:
    virtual ~DbSession() = default;
    // Runs a statement; a failure is a test failure.
    virtual void Execute(const std::string& sql) = 0;
    // The first value of the first row as a number; -1 without a row.
    virtual long Count(const std::string& sql) = 0;
};

struct StopContext {
    std::string name;
    std::string hostKey;                   // the profile's key of the server's host
    nlohmann::ordered_json profile;        // with ${...} values, for zrvconsole
    nlohmann::ordered_json plainProfile;   // with the values, for a console that expands nothing
    std::function<std::unique_ptr<DbSession>()> newSession;
    // Counts the sessions that wait for a lock in the statement.
    std::function<std::string(const std::string& statement)> waitingSQL;
    // Makes a session wait for a lock for as long as it is held (an hour).
    std::string waitLongSQL;
};

inline void PrintTo(const StopContext& context, std::ostream* os) { *os << context.name; }

// The profile of the driver on the test server whose settings the
// environment names with the prefix (KX_PG, KX_MYSQL), with the host under
// hostKey: as "${...}" references for zrvconsole, or as the values.
inline nlohmann::ordered_json ServerProfile(int driver, const std::string& hostKey, const std::string& prefix,
                                            bool references)
{
    nlohmann::ordered_json settings;
    for (const char* name : {"HOST", "PORT", "DATABASE", "USER", "PASSWORD"}) {
        const std::string variable = prefix + "_" + name;
        settings[name == std::string("HOST") ? hostKey : name] =
            references ? "${" + variable + "}" : kxtest::RequireEnv(variable.c_str());
    }
    return {{"driver", driver}, {"settings", settings}};
}

class AgentStop : public ::testing::TestWithParam<StopContext> {
protected:
    void SetUp() override
    {
        m_Holder = GetParam().newSession();
        m_Watcher = GetParam().newSession();
        m_Table = "kx_e2e_blocked_" + std::to_string(::getpid());
        m_Holder->Execute("DROP TABLE IF EXISTS " + m_Table);
        m_Holder->Execute("CREATE TABLE " + m_Table + " (id int PRIMARY KEY, n int)");
        m_Holder->Execute("INSERT INTO " + m_Table + " VALUES (1, 0)");
        // The row stays locked until the test ends.
        m_Holder->Execute("BEGIN");
        m_Holder->Execute("UPDATE " + m_Table + " SET n = -1 WHERE id = 1");
        WriteAgentConfig(dir / "home", 2);
    }
    void TearDown() override
    {
        agent.reset();
        console.process.reset();
        m_Holder->Execute("ROLLBACK");
        m_Holder->Execute("DROP TABLE " + m_Table);
    }

    std::string Update() const { return "UPDATE " + m_Table + " SET n = n + 1 WHERE id = 1"; }

    // Two users that run the update for ten minutes, each waiting for the
    // lock until it is released.
    nlohmann::ordered_json BlockedTest(const nlohmann::ordered_json& profile) const
    {
        return {{"name", "blocked"},
                {"profile", profile},
                {"users", 2},
                {"duration", 600},
                {"jobs",
                 {{{"class", "CSQLStatementXact"}, {"properties", {{"NAME", "wait"}, {"SQL", GetParam().waitLongSQL}}}},
                  {{"class", "CSQLStatementXact"}, {"properties", {{"NAME", "bump"}, {"SQL", Update()}}}}}}};
    }

    // Waits until n users (or, atLeast, n or more) wait for the lock.
    bool UsersWaiting(long n, int timeoutMs = 60000, bool atLeast = false)
    {
        const std::string sql = GetParam().waitingSQL(Update());
        return WaitFor([&] {
            const long waiting = m_Watcher->Count(sql);
            return waiting == n || (atLeast && waiting > n);
        }, timeoutMs);
    }

    // zrvconsole with the blocked test and an agent that ends after it;
    // returns when both users wait for the lock.
    void StartThroughConsole()
    {
        WriteFile(dir / "blocked.json", BlockedTest(GetParam().profile).dump(2));
        console = StartConsole(dir, dir / "blocked.json");
        ASSERT_GT(console.port, 0) << console.process->Stderr();
        agent.reset(new Process({BinDir() + "/zrvagent", "-s", "-p", std::to_string(console.port)},
                                {{"HOME", dir / "home"}}, dir.Path(), "agent"));
        ASSERT_TRUE(UsersWaiting(2)) << console.process->Stdout() << agent->Stderr();
    }

    // zrvconsole and an agent that ends after the test, whose two users
    // connect, without a time limit, to a server that accepts connections
    // and never answers; returns when both connections reached it.
    void StartConnectingToASilentServer(const kxtest::SilentServer& server)
    {
        nlohmann::ordered_json profile = GetParam().profile;
        profile["settings"][GetParam().hostKey] = "127.0.0.1";
        profile["settings"]["PORT"] = server.Port();
        profile["settings"]["INFINITECONNECTIONTIMEOUT"] = "1";
        const nlohmann::ordered_json test{
            {"name", "connecting"},
            {"profile", profile},
            {"users", 2},
            {"duration", 600},
            {"jobs",
             {{{"class", "CSQLStatementXact"}, {"properties", {{"NAME", "one"}, {"SQL", "SELECT 1"}}}}}}};
        WriteFile(dir / "connecting.json", test.dump(2));
        console = StartConsole(dir, dir / "connecting.json");
        ASSERT_GT(console.port, 0) << console.process->Stderr();
        agent.reset(new Process({BinDir() + "/zrvagent", "-s", "-p", std::to_string(console.port)},
                                {{"HOME", dir / "home"}}, dir.Path(), "agent"));
        ASSERT_TRUE(WaitFor([&] { return server.Accepted() >= 2; }, 60000)) << agent->Stderr();
    }

    TempDir dir;
    ConsoleRun console;
    std::unique_ptr<Process> agent;

private:
    std::unique_ptr<DbSession> m_Holder, m_Watcher;
    std::string m_Table;
};

TEST_P(AgentStop, OneInterruptStopsTheStatementsThatWaitForALock)
{
    ASSERT_NO_FATAL_FAILURE(StartThroughConsole());
    console.process->Signal(SIGINT);
    // Ends while the lock is still held.
    EXPECT_EQ(console.process->Wait(60000), 3) << console.process->Stdout() << console.process->Stderr();
    EXPECT_EQ(agent->Wait(60000), 0) << agent->Stderr();
    EXPECT_TRUE(UsersWaiting(0));
    const nlohmann::json summary = nlohmann::json::parse(ReadFile(ResultsFolder(dir) + "/summary.json"));
    EXPECT_EQ(summary["status"], "stopped") << summary.dump();
    // The cancelled statements are no failures or errors of the run.
    EXPECT_EQ(summary["totals"]["failures"], 0) << summary.dump();
    EXPECT_EQ(summary["totals"]["errors"], 0) << summary.dump();
    EXPECT_EQ(summary["totals"]["users_running"], 0) << summary.dump();
}

TEST_P(AgentStop, ASecondInterruptEndsTheConsoleAndTheAgentEndsToo)
{
    ASSERT_NO_FATAL_FAILURE(StartThroughConsole());
    console.process->Signal(SIGINT);
    ASSERT_TRUE(WaitFor([&] { return console.process->Stdout().find("stopping the test") != std::string::npos; }, 30000));
    console.process->Signal(SIGINT);
    EXPECT_EQ(console.process->Wait(60000), 3) << console.process->Stderr();
    // Without its console the agent ends: 0 when the stopped test still
    // reported its end, 1 when the test was cut short.
    const int status = agent->Wait(60000);
    EXPECT_TRUE(status == 0 || status == 1) << status << agent->Stderr();
    EXPECT_TRUE(UsersWaiting(0));
}

TEST_P(AgentStop, AnInterruptStopsUsersStillConnectingToAServerThatNeverAnswers)
{
    kxtest::SilentServer server;
    ASSERT_NO_FATAL_FAILURE(StartConnectingToASilentServer(server));
    console.process->Signal(SIGINT);
    EXPECT_EQ(console.process->Wait(30000), 3) << console.process->Stdout() << console.process->Stderr();
    EXPECT_EQ(agent->Wait(30000), 0) << agent->Stderr();
    const nlohmann::json summary = nlohmann::json::parse(ReadFile(ResultsFolder(dir) + "/summary.json"));
    EXPECT_EQ(summary["status"], "stopped") << summary.dump();
    // A connection cut short by the stop is no error of the run, and not
    // reported as one.
    EXPECT_EQ(summary["totals"]["errors"], 0) << summary.dump();
    EXPECT_EQ(summary["totals"]["users_running"], 0) << summary.dump();
    EXPECT_EQ(console.process->Stderr().find("could not connect"), std::string::npos) << console.process->Stderr();
}

TEST_P(AgentStop, AnAgentWhoseConsoleIsKilledWhileUsersConnectEnds)
{
    kxtest::SilentServer server;
    ASSERT_NO_FATAL_FAILURE(StartConnectingToASilentServer(server));
    console.process->Signal(SIGKILL);
    console.process->Wait(10000);
    const int status = agent->Wait(30000);
    EXPECT_TRUE(status == 0 || status == 1) << status << agent->Stderr();
}

TEST_P(AgentStop, AStoppedTestLeavesTheAgentReadyForTheNextTest)
{
    FakeConsole fake;
    agent.reset(new Process({BinDir() + "/zrvagent", "-c", "127.0.0.1", "-p", std::to_string(fake.Port())},
                            {{"HOME", dir / "home"}}, dir.Path(), "agent"));
    ASSERT_TRUE(fake.Accept(30000)) << agent->Stderr();
    const nlohmann::ordered_json blocked{{"type", "test"}, {"test", BlockedTest(GetParam().plainProfile)}};
    ASSERT_TRUE(fake.Send(blocked.dump() + "\n"));
    ASSERT_TRUE(UsersWaiting(2)) << agent->Stderr();
    ASSERT_TRUE(fake.Send("{\"type\":\"stop\"}\n"));
    std::string finished;
    ASSERT_TRUE(fake.WaitFor("finished", finished, 60000)) << agent->Stderr();
    EXPECT_EQ(nlohmann::json::parse(finished)["status"], "stopped") << finished;
    EXPECT_EQ(nlohmann::json::parse(finished)["totals"]["failures"], 0) << finished;
    EXPECT_EQ(nlohmann::json::parse(finished)["totals"]["errors"], 0) << finished;

    nlohmann::ordered_json next{{"type", "test"},
                                {"test",
                                 {{"name", "next"},
                                  {"profile", GetParam().plainProfile},
                                  {"iterations", 1},
                                  {"jobs",
                                   {{{"class", "CSQLStatementXact"},
                                     {"properties", {{"NAME", "one"}, {"SQL", "SELECT 1"}}}}}}}}};
    ASSERT_TRUE(fake.Send(next.dump() + "\n"));
    ASSERT_TRUE(fake.WaitFor("finished", finished, 60000)) << agent->Stderr();
    EXPECT_EQ(nlohmann::json::parse(finished)["status"], "completed") << finished;
    EXPECT_EQ(nlohmann::json::parse(finished)["totals"]["executions"], 1) << finished;
}

// Four users whose result texts (1.2 MB each; four are more than the agent
// holds for its console) go to a console that reads 2 KB a second: those
// whose text was taken wait for the lock, the others for room for their
// text. A stop ends them all at once, and the console then gets the end of
// the test.
TEST_P(AgentStop, AStopEndsTheUsersWhileTheConsoleReadsSlowly)
{
    FakeConsole fake(64 * 1024);
    agent.reset(new Process({BinDir() + "/zrvagent", "-c", "127.0.0.1", "-p", std::to_string(fake.Port())},
                            {{"HOME", dir / "home"}}, dir.Path(), "agent"));
    ASSERT_TRUE(fake.Accept(30000)) << agent->Stderr();
    nlohmann::ordered_json test = BlockedTest(GetParam().plainProfile);
    test["users"] = 4;
    test["output_results"] = true;
    const nlohmann::ordered_json fill{{"class", "CSQLStatementXact"},
                                      {"properties", {{"NAME", "fill"}, {"SQL", "SELECT repeat('x', 1200000)"}}}};
    test["jobs"].insert(test["jobs"].begin(), fill);
    ASSERT_TRUE(fake.Send(nlohmann::ordered_json{{"type", "test"}, {"test", test}}.dump() + "\n"));
    fake.ReadSlowly(512, 250);
    ASSERT_TRUE(UsersWaiting(3, 60000, true)) << agent->Stderr();
    ASSERT_TRUE(fake.Send("{\"type\":\"stop\"}\n"));
    EXPECT_TRUE(UsersWaiting(0, 30000)) << "the users still wait";
    EXPECT_TRUE(WaitFor([&] { return agent->Stderr().find("The test ended: stopped.") != std::string::npos; }, 30000))
        << "the users still wait to send";
    fake.ReadAtFullSpeed();
    std::string finished;
    ASSERT_TRUE(fake.WaitFor("finished", finished, 120000)) << agent->Stderr();
    const nlohmann::json f = nlohmann::json::parse(finished);
    EXPECT_EQ(f["status"], "stopped") << finished;
    EXPECT_EQ(f["totals"]["failures"], 0) << finished;
    EXPECT_EQ(f["totals"]["errors"], 0) << finished;
}

}  // namespace e2e
