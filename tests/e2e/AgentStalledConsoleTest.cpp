// The agent against a console that stops reading. Once the console has taken
// nothing for the send time-out, it counts as lost: the agent ends the
// connection, then reconnects, or ends when it shuts down after its test. A
// console that reads, however slowly, is not lost.
#include "E2EProcess.h"
#include "TestServices.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <iostream>
#include <thread>

namespace e2e {
namespace {

using json = nlohmann::json;

// A test every agent refuses at once: its answer shows the agent serves the
// console it reconnected to.
const std::string kProbe =
    R"({"type":"test","test":{"name":"probe","profile":{"driver":99},"iterations":1,"jobs":[{"class":"CSQLStatementXact"}]}})"
    "\n";

const char kStalled[] = "The console read nothing for 1 seconds; the connection is closed.";

// A test that runs for the duration (ten minutes by default) and sends a
// result page of about 200 bytes a row (400 kB by default) per execution,
// with the think time (ms) between them.
std::string PagesTest(int duration = 600, int rows = 2000, int thinkTime = 0)
{
    const kxtest::ServerSettings pg = kxtest::PostgreSQL();
    const json settings{{"SERVER", pg.host}, {"PORT", pg.port}, {"DATABASE", pg.database},
                        {"USER", pg.user},   {"PASSWORD", pg.password}};
    const json job{{"class", "CSQLStatementXact"},
                   {"properties", {{"NAME", "pages"},
                     {"SQL", "SELECT g, repeat('x', 200) FROM generate_series(1, " + std::to_string(rows) + ") g"}}}};
    const json test{{"name", "pages"},    {"profile", {{"driver", 21}, {"settings", settings}}},
                    {"duration", duration}, {"output_results", true},
                    {"think_time", thinkTime}, {"jobs", json::array({job})}};
    return json{{"type", "test"}, {"test", test}}.dump() + "\n";
}

class StalledConsole : public ::testing::Test {
protected:
    // A small receive buffer: the agent's sends wait soon after the console
    // stops reading.
    explicit StalledConsole(int receiveBuffer = 64 * 1024) : console(receiveBuffer) {}

    void StartAgent(bool autoShutdown, int sendTimeout = 1)
    {
        ASSERT_GT(console.Port(), 0);
        WriteAgentConfig(dir / "home", 30, "ConsoleSendTimeout=" + std::to_string(sendTimeout) + "\n");
        std::vector<std::string> argv{BinDir() + "/zrvagent", "-c", "127.0.0.1", "-p", std::to_string(console.Port())};
        if (autoShutdown)
            argv.push_back("-s");
        agent.reset(new Process(argv, {{"HOME", dir / "home"}}, dir.Path(), "agent"));
        ASSERT_TRUE(console.Accept(30000)) << Tail(agent->Stderr());
    }

    // The agent gives the console up by itself, while the console reads
    // nothing, and ends the connection.
    void ExpectConnectionEnded()
    {
        ASSERT_TRUE(WaitFor([&] { return agent->Stderr().find(kStalled) != std::string::npos; }, 60000))
            << Tail(agent->Stderr());
        EXPECT_TRUE(console.WaitClosed(30000)) << "the connection stayed open";
    }

    // The agent comes back to the console and answers it.
    void ExpectServedAfterReconnect()
    {
        ASSERT_TRUE(console.Accept(60000)) << Tail(agent->Stderr());
        ASSERT_TRUE(console.Send(kProbe));
        std::string finished;
        ASSERT_TRUE(console.WaitFor("finished", finished, 60000)) << Tail(agent->Stderr());
        EXPECT_NE(finished.find("No driver with the number 99"), std::string::npos) << finished;
    }

    TempDir dir;
    FakeConsole console;
    std::unique_ptr<Process> agent;
};

TEST_F(StalledConsole, AConsoleThatStopsReadingDuringATestIsLost)
{
    for (const bool autoShutdown : {true, false}) {
        SCOPED_TRACE(autoShutdown ? "with -s" : "without -s");
        ASSERT_NO_FATAL_FAILURE(StartAgent(autoShutdown));
        ASSERT_TRUE(console.Send(PagesTest()));
        std::string started;
        ASSERT_TRUE(console.WaitFor("started", started, 60000)) << Tail(agent->Stderr());
        // From here on the console reads nothing.
        ASSERT_NO_FATAL_FAILURE(ExpectConnectionEnded());
        if (autoShutdown) {
            EXPECT_EQ(agent->Wait(60000), 1) << Tail(agent->Stderr());
            EXPECT_NE(agent->Stderr().find("The test was cut short"), std::string::npos) << Tail(agent->Stderr());
        } else {
            ASSERT_NO_FATAL_FAILURE(ExpectServedAfterReconnect());
        }
        agent.reset();
    }
}

TEST_F(StalledConsole, AFloodOfUnreadWarningsEndsTheConnection)
{
    ASSERT_NO_FATAL_FAILURE(StartAgent(false));
    // Each line draws a warning as long as itself; 16 MiB of them fill any
    // buffers between the agent and a console that does not read.
    const std::string line = R"({"type":")" + std::string(1000, 'x') + "\"}\n";
    std::string flood;
    for (int i = 0; i < 16 * 1024; ++i)
        flood += line;
    // Whether all of it goes out depends on what the buffers held when the
    // agent ended the connection.
    console.Send(flood, 60000);
    ASSERT_NO_FATAL_FAILURE(ExpectConnectionEnded());
    ASSERT_NO_FATAL_FAILURE(ExpectServedAfterReconnect());
}

// The console's receive buffer is the smallest there is: the little it
// reads at a time opens its window again.
class SlowConsole : public StalledConsole {
protected:
    SlowConsole() : StalledConsole(1) {}
};

TEST_F(SlowConsole, AConsoleThatReadsSlowlyIsNotLost)
{
    ASSERT_NO_FATAL_FAILURE(StartAgent(true));
    // Three pages of about 40 kB: the window of so small a buffer may open
    // no faster than a few kB a second however fast the console reads.
    ASSERT_TRUE(console.Send(PagesTest(8, 200, 3000)));
    std::string started;
    ASSERT_TRUE(console.WaitFor("started", started, 60000)) << Tail(agent->Stderr());
    // 2 KB a second while the agent has pages for it, through the run and
    // beyond.
    console.ReadSlowly(512, 250);
    std::this_thread::sleep_for(std::chrono::seconds(12));
    console.ReadAtFullSpeed();
    EXPECT_FALSE(console.ClosedWhileSlow());
    std::string finished;
    ASSERT_TRUE(console.WaitFor("finished", finished, 120000)) << Tail(agent->Stderr());
    EXPECT_EQ(json::parse(finished)["status"], "completed") << finished;
    EXPECT_EQ(agent->Wait(30000), 0) << Tail(agent->Stderr());
    EXPECT_EQ(agent->Stderr().find(kStalled), std::string::npos) << Tail(agent->Stderr());
}

// An agent with -s whose test ended hands its outcome to a console that has
// stopped reading: a first signal is said at once with the bound of that
// wait, which still holds; a second one ends the agent at once.
TEST_F(SlowConsole, AFirstSignalWhileTheOutcomeWaitsForTheConsoleIsSaidAndASecondEndsTheAgent)
{
    const int kSendTimeout = 8;
    struct Case {
        const char* what;
        int signals;
        double within;   // seconds from the first signal to the agent's end
    };
    for (const Case& c : {Case{"one signal", 1, kSendTimeout + 3.0}, Case{"two signals", 2, 1.0}}) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(StartAgent(true, kSendTimeout));
        // One execution whose page of about 10 kB goes out whole: the
        // outcome follows it, and the system holds both unacknowledged.
        json test = json::parse(PagesTest(600, 40));
        test["test"].erase("duration");
        test["test"]["iterations"] = 1;
        ASSERT_TRUE(console.Send(test.dump() + "\n"));
        std::string started;
        ASSERT_TRUE(console.WaitFor("started", started, 60000)) << Tail(agent->Stderr());
        // From here on the console reads nothing; the outcome waits behind
        // the page.
        ASSERT_TRUE(WaitFor([&] { return agent->Stderr().find("The test ended: completed.") != std::string::npos; },
                            60000))
            << Tail(agent->Stderr());
        const auto signalled = std::chrono::steady_clock::now();
        agent->Signal(SIGTERM);
        const std::string said = "Interrupted: the agent is handing the test's outcome to the console, at most " +
                                 std::to_string(kSendTimeout) + " s more";
        EXPECT_TRUE(WaitFor([&] { return agent->Stderr().find(said) != std::string::npos; }, 2000))
            << Tail(agent->Stderr());
        const double saidAfter = SecondsSince(signalled);
        if (c.signals == 2)
            agent->Signal(SIGTERM);
        const int status = agent->Wait(60000);
        const double seconds = SecondsSince(signalled);
        std::cout << "[ FIGURES  ] " << c.what << ": said after " << saidAfter << " s, exit " << status << " after "
                  << seconds << " s" << std::endl;
        // The outcome went out whole to a console that took nothing; a
        // second signal ends the agent at once, whatever it still holds.
        EXPECT_EQ(status, c.signals == 2 ? 1 : 0) << Tail(agent->Stderr());
        EXPECT_LT(seconds, c.within) << Tail(agent->Stderr());
        agent.reset();
        console.Drop();
    }
}

}  // namespace
}  // namespace e2e
