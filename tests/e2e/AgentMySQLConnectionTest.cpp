// MySQL users whose statements a stop ends, whose server goes silent or
// answers over a slow link, or whose connections the server ends, through
// zrvconsole and an agent that ends after the test.
#include "E2EMaria.h"
#include "E2EProcess.h"
#include "E2ERun.h"
#include "SilentServer.h"
#include "SlowRelay.h"
#include "TestServices.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <sstream>

namespace e2e {
namespace {

class AgentMySQLConnection : public RunFixture {
protected:
    void SetUp() override { WriteAgentConfig(dir / "home", 2); }

    // The test server's profile, or one that reaches it through host:port.
    static nlohmann::ordered_json Profile(const std::string& host = "", const std::string& port = "")
    {
        const kxtest::ServerSettings s = kxtest::MariaDB();
        return {{"driver", 20},
                {"settings",
                 {{"HOST", host.empty() ? s.host : host},
                  {"PORT", port.empty() ? s.port : port},
                  {"DATABASE", s.database},
                  {"USER", s.user},
                  {"PASSWORD", s.password}}}};
    }

    // Waits until the console shows every user running and executions done.
    bool Running(int users)
    {
        const std::string running = "users " + std::to_string(users) + "/" + std::to_string(users);
        return WaitFor(
            [&] {
                std::istringstream lines(console.process->Stdout());
                for (std::string line; std::getline(lines, line);)
                    if (line.find(running) != std::string::npos && line.find("executions 0 ") == std::string::npos)
                        return true;
                return false;
            },
            60000);
    }
};

TEST_F(AgentMySQLConnection, AStopEndsUsersWhoseServerWentSilentMidRun)
{
    const kxtest::ServerSettings s = kxtest::MariaDB();
    // Every connection goes through until the relay goes silent; from then
    // on nothing is answered, the stop's cancel requests included.
    kxtest::SilentServer relay(1000, s.host, s.port);
    ASSERT_NO_FATAL_FAILURE(Start(OneStatementTest(Profile("127.0.0.1", relay.Port()), 4, "SELECT SLEEP(0.05)")));
    ASSERT_TRUE(Running(4)) << console.process->Stdout() << agent->Stderr();
    relay.Silence();
    // Every user now waits for an answer.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    console.process->Signal(SIGINT);
    ExpectStoppedWithoutErrors();
}

// The users' server sends the first rows of their result and then nothing
// (it sleeps), and the stop's cancel requests never reach it: the stop gives
// the connections up, and the executions they were stuck in count nowhere.
TEST_F(AgentMySQLConnection, AnExecutionWhoseConnectionTheStopGaveUpMidFetchIsInNoFigure)
{
    const kxtest::ServerSettings s = kxtest::MariaDB();
    kxtest::SilentServer relay(2, s.host, s.port);
    // Rows of 20,000 bytes leave the server at once; the third never comes.
    const std::string sql = "SELECT seq, IF(seq = 3, SLEEP(600), SPACE(20000)), " +
                            std::to_string(::getpid()) + " FROM seq_1_to_3";
    ASSERT_NO_FATAL_FAILURE(Start(OneStatementTest(Profile("127.0.0.1", relay.Port()), 2, sql)));
    Maria db;
    const std::string theirs = "FROM information_schema.PROCESSLIST WHERE INFO = '" + sql + "'";
    ASSERT_TRUE(WaitFor([&] { return db.Count("SELECT count(*) " + theirs + " AND STATE = 'User sleep'") == 2; },
                        60000))
        << console.process->Stdout() << agent->Stderr();
    // Long enough stuck for a counted execution to stand out.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    console.process->Signal(SIGINT);
    ExpectStoppedWithoutErrors();
    EXPECT_EQ(Total(Summary(), "executions"), 0) << Summary().dump();
    ExpectNoExecutionInAnyFigure();
    EXPECT_EQ(LogLines("INFO", "The stop ended a statement; its connection was closed.").size(), 2u) << Log();
    // The sleeping sessions go with the test.
    for (long id = 0; (id = db.Count("SELECT min(ID) " + theirs + " AND ID > " + std::to_string(id))) > 0;)
        db.Execute("KILL CONNECTION " + std::to_string(id));
}

// The users' results come over a slow link (100 KB/s each: 2,000 rows of
// 1 KB take 20 s) and the console is stopped 4 s into the run: the stop
// gives the connections up 2 s after it, and the executions it cut are in
// no figure and have no page.
TEST_F(AgentMySQLConnection, AStopEndsResultsTricklingInOverASlowLinkWithinSeconds)
{
    const kxtest::ServerSettings s = kxtest::MariaDB();
    kxtest::SlowRelay relay(s.host, s.port, 100000);
    ExpectAStopAt4SecondsToEndWithinSeconds(OneStatementTest(Profile("127.0.0.1", relay.Port()), 2,
                                                             "SELECT seq, REPEAT('x', 1000) FROM seq_1_to_2000"),
                                            relay);
}

TEST_F(AgentMySQLConnection, AStatementTheStopEndsIsNoError)
{
    const std::string sql = "SELECT SLEEP(600), " + std::to_string(::getpid());
    ASSERT_NO_FATAL_FAILURE(Start(OneStatementTest(Profile(), 2, sql)));
    Maria db;
    ASSERT_TRUE(WaitFor([&] { return db.Count("SELECT count(*) FROM information_schema.PROCESSLIST WHERE INFO = '" +
                                              sql + "'") == 2; },
                        60000))
        << console.process->Stdout() << agent->Stderr();
    console.process->Signal(SIGINT);
    ExpectStoppedWithoutErrors();
    EXPECT_EQ(Total(Summary(), "failures"), 0);
}

// The server ends the users' connections mid-run (a profile of its own
// tells them from other sessions): each user ends with its error, the test
// fails, and no execution is counted that never reached the server.
TEST_F(AgentMySQLConnection, AUserWhoseConnectionTheServerEndsEndsWithItsError)
{
    const kxtest::ServerSettings s = kxtest::MariaDB();
    const std::string user = "kx_e2e_lost_" + std::to_string(::getpid());
    Maria db;
    db.Execute("DROP USER IF EXISTS '" + user + "'@'%'");
    db.Execute("CREATE USER '" + user + "'@'%' IDENTIFIED BY 'lost-pw'");
    db.Execute("GRANT ALL ON `" + s.database + "`.* TO '" + user + "'@'%'");
    nlohmann::ordered_json profile = Profile();
    profile["settings"]["USER"] = user;
    profile["settings"]["PASSWORD"] = "lost-pw";
    const int users = 4;
    ASSERT_NO_FATAL_FAILURE(Start(OneStatementTest(profile, users, "SELECT SLEEP(0.05)")));
    const std::string theirs = "FROM information_schema.PROCESSLIST WHERE USER = '" + user + "'";
    EXPECT_TRUE(Running(users)) << console.process->Stdout() << agent->Stderr();
    EXPECT_TRUE(WaitFor([&] { return db.Count("SELECT count(*) " + theirs) == users; }, 30000));
    for (long id = 0; (id = db.Count("SELECT min(ID) " + theirs + " AND ID > " + std::to_string(id))) > 0;)
        db.Execute("KILL CONNECTION " + std::to_string(id));

    EXPECT_EQ(console.process->Wait(60000), 1) << console.process->Stdout() << console.process->Stderr();
    EXPECT_EQ(agent->Wait(60000), 0) << agent->Stderr();
    db.Execute("DROP USER '" + user + "'@'%'");
    const nlohmann::json summary = Summary();
    EXPECT_EQ(summary.value("status", ""), "failed") << summary.dump();
    // At most the execution that found the connection lost fails, per user.
    EXPECT_GE(Total(summary, "failures"), 1) << summary.dump();
    EXPECT_LE(Total(summary, "failures"), users) << summary.dump();
    // Each user ends with its error naming the lost connection: the lost
    // statement's, the failed reconnect's and the user's end, not one per
    // attempt.
    std::vector<std::string> errors = LogLines("ERROR"), critical = LogLines("CRITICAL");
    errors.insert(errors.end(), critical.begin(), critical.end());
    for (int u = 1; u <= users; ++u) {
        const std::string named = "User " + std::to_string(u) + ":";
        std::vector<std::string> theirs;
        std::copy_if(errors.begin(), errors.end(), std::back_inserter(theirs),
                     [&](const std::string& line) { return line.find(named) != std::string::npos; });
        EXPECT_LE(theirs.size(), 3u) << named << "\n" << ReadFile(ResultsFolder(dir) + "/log.txt");
        EXPECT_EQ(std::count_if(theirs.begin(), theirs.end(),
                                [](const std::string& line) {
                                    return line.find("lost its connection") != std::string::npos;
                                }),
                  1)
            << named << "\n" << ReadFile(ResultsFolder(dir) + "/log.txt");
    }
}

}  // namespace
}  // namespace e2e
