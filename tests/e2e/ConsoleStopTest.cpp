// A stop asked of the console holds, whatever the agent answers: an agent
// of the test's own makes the order of events certain.
#include "E2EFakeAgent.h"
#include "E2EProcess.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <iostream>
#include <thread>

namespace e2e {
namespace {

using json = nlohmann::json;

const json kTotals{{"users_running", 0}, {"users", 1},    {"iterations", 1}, {"executions", 1},
                   {"failures", 0},      {"errors", 0},   {"elapsed_s", 0.5}};

// The agent's answer to a test of one job named "job": it started, ran the
// job once and completed.
void Complete(FakeAgent& agent, const json& test)
{
    agent.Send({{"type", "started"}, {"name", test["test"]["name"]}, {"jobs", {"job"}}, {"users", 1}});
    agent.Send(TimingsMessage(json::array({TimingEntry(0, 1)}), kTotals));
    agent.Send({{"type", "finished"}, {"status", "completed"}, {"totals", kTotals}});
}

// A console with a test of two steps, "first" and "second", of one job
// "job"; with a file of 20 MiB that the test hands over, when big.
// What an agent that reads nothing of a big test holds of it at most: the
// rest stays on its way whatever the system's buffers (they may hold more
// than the whole test).
const int kHeldOfABigTest = 256 << 10;

ConsoleRun StartTwoSteps(const TempDir& dir, bool big)
{
    json file{{"name", "pair"},
              {"profile", {{"driver", 21}}},
              {"iterations", 1},
              {"jobs", {{{"class", "CSQLStatementXact"}, {"properties", {{"NAME", "job"}}}}}},
              {"steps", {{{"name", "first"}}, {{"name", "second"}}}}};
    if (big) {
        file["files"] = {"big.txt"};
        WriteFile(dir / "big.txt", std::string(size_t(20) << 20, 'x'));
    }
    WriteFile(dir / "test.json", file.dump());
    return StartConsole(dir, dir / "test.json");
}

// How a console run ended: its exit status, what it said, its results
// folder and its summary (discarded when there is none).
struct Ended {
    int exit;
    std::string out, err, results;
    json summary;
};

// Waits for the console's end and prints its figures for the case.
Ended EndOf(ConsoleRun& console, const TempDir& dir, const char* what)
{
    Ended ended{console.process->Wait(30000), console.process->Stdout(), console.process->Stderr(),
                ResultsFolder(dir), json()};
    ended.summary = json::parse(ReadFile(ended.results + "/summary.json"), nullptr, false);
    std::cout << "[ FIGURES  ] " << what << ": console exit " << ended.exit << ", "
              << (ended.summary.is_object() ? ended.summary.value("status", "") : std::string("no summary"))
              << ", said: " << ended.err << std::endl;
    return ended;
}

TEST(ConsoleStop, AStopThatCrossesTheEndOfAStepEndsTheTestStopped)
{
    // The agent completes the step the stop came in before it sees the stop.
    for (const int stepCount : {1, 2}) {
        SCOPED_TRACE(std::to_string(stepCount) + " steps");
        TempDir dir;
        json file{{"name", "pair"},
                  {"profile", {{"driver", 21}}},
                  {"iterations", 1},
                  {"jobs", {{{"class", "CSQLStatementXact"}, {"properties", {{"NAME", "job"}}}}}}};
        if (stepCount == 2)
            file["steps"] = json::parse(R"([{"name": "first"}, {"name": "second"}])");
        WriteFile(dir / "test.json", file.dump());
        ConsoleRun console = StartConsole(dir, dir / "test.json");
        ASSERT_GT(console.port, 0) << console.process->Stderr();

        FakeAgent agent;
        ASSERT_TRUE(agent.Connect(console.port));
        json test, message;
        ASSERT_TRUE(agent.WaitFor("test", test, 30000));
        console.process->Signal(SIGINT);
        ASSERT_TRUE(agent.WaitFor("stop", message, 30000)) << console.process->Stdout();
        Complete(agent, test);

        // Whatever comes now is answered as a completed test, until the
        // console goes.
        int testsAfterStop = 0;
        bool closed = false;
        while (agent.Read(message, 30000, &closed))
            if (message.is_object() && message.value("type", "") == "test") {
                ++testsAfterStop;
                Complete(agent, message);
            }
        EXPECT_TRUE(closed);
        EXPECT_EQ(testsAfterStop, 0);
        EXPECT_EQ(console.process->Wait(30000), 3) << console.process->Stdout() << console.process->Stderr();
        EXPECT_NE(console.process->Stdout().find("stopping the test..."), std::string::npos);

        const std::string results = ResultsFolder(dir);
        const json summary = json::parse(ReadFile(results + "/summary.json"), nullptr, false);
        ASSERT_TRUE(summary.is_object()) << results;
        EXPECT_EQ(summary["status"], "stopped");
        EXPECT_EQ(ReadFile(results + "/summary.txt").rfind("Test 'pair' stopped\n", 0), 0u)
            << ReadFile(results + "/summary.txt");
        if (stepCount == 2) {
            // The first step did complete; the second never started.
            ASSERT_EQ(summary["steps"].size(), 1u);
            EXPECT_EQ(summary["steps"][0]["name"], "first");
            EXPECT_EQ(summary["steps"][0]["status"], "completed");
        }
    }
}

// The console hands the second step (a test of 20 MiB) to an agent that
// takes nothing of it: Ctrl-C then ends the test stopped, with the step
// recorded as stopped before it started; an agent that closes the
// connection instead is lost, and the test fails.
TEST(ConsoleStop, AStopWhileALaterStepIsHandedOverIsAStop)
{
    struct Case {
        const char* what;
        bool closes;          // the agent closes the connection, else Ctrl-C
        int exit;
        const char* status;   // the test's and the second step's
        const char* reason;   // in the second step's
    };
    const Case cases[] = {
        {"Ctrl-C while the agent takes nothing", false, 3, "stopped", "The test was stopped before it started."},
        {"the agent closes the connection", true, 1, "failed", "it closed the connection"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        ConsoleRun console = StartTwoSteps(dir, true);
        ASSERT_GT(console.port, 0) << console.process->Stderr();

        FakeAgent agent(kHeldOfABigTest);
        ASSERT_TRUE(agent.Connect(console.port));
        json test;
        ASSERT_TRUE(agent.WaitFor("test", test, 60000));
        Complete(agent, test);
        bool closed = false;
        ASSERT_TRUE(agent.Pending(30000, &closed))
            << (closed ? "the console closed the connection" : "the second step's test did not come");
        if (c.closes)
            agent.Close();
        else
            console.process->Signal(SIGINT);

        const Ended ended = EndOf(console, dir, c.what);
        const int exit = ended.exit;
        const std::string &out = ended.out, &err = ended.err, &results = ended.results;
        const json& summary = ended.summary;
        EXPECT_EQ(exit, c.exit) << out << err;
        ASSERT_TRUE(summary.is_object()) << out << err;
        EXPECT_EQ(summary["status"], c.status);
        ASSERT_EQ(summary["steps"].size(), 2u) << summary.dump(2);
        EXPECT_EQ(summary["steps"][0]["status"], "completed");
        const json& second = summary["steps"][1];
        EXPECT_EQ(second["status"], c.status);
        EXPECT_NE(second.value("reason", "").find(c.reason), std::string::npos) << second.dump(2);
        EXPECT_EQ(second["totals"]["executions"], 0);
        EXPECT_TRUE(second["jobs"].empty()) << second.dump(2);
        EXPECT_NE(ReadFile(results + "/summary.txt")
                      .find("Step 'second' " + std::string(c.status) + ": " + second.value("reason", "") + "\n"),
                  std::string::npos)
            << ReadFile(results + "/summary.txt");
        if (!c.closes) {
            EXPECT_EQ(err.find("cannot send"), std::string::npos) << err;
        }
    }
}

// The agent's 'interrupted' (a signal stopped it) is a stop, as the
// console's own Ctrl-C, wherever it comes: in a hand-over (the agent takes
// nothing of a test of 20 MiB; it may close the connection behind its word),
// after a hand-over whose test the system took whole but the agent never
// read, or in a step. The agent's log line that comes with it reaches
// log.txt.
TEST(ConsoleStop, TheAgentsInterruptionIsAStopWhereverItComes)
{
    enum When { FirstHandOver, LaterHandOver, InAStep };
    struct Case {
        const char* what;
        When when;
        bool closes;             // the agent closes the connection behind it
        const char* outcome;     // in a step: the agent's status after it
        int exit;
        const char* status;      // the test's; null: no results folder
        bool whole = false;      // a hand-over of a small test, all of it in the system's buffers
    };
    const Case cases[] = {
        {"the first step's hand-over", FirstHandOver, false, nullptr, 3, nullptr},
        {"the first step's hand-over, then a close", FirstHandOver, true, nullptr, 3, nullptr},
        {"a later step's hand-over", LaterHandOver, false, nullptr, 3, "stopped"},
        {"a later step's hand-over, then a close", LaterHandOver, true, nullptr, 3, "stopped"},
        {"the first step's test taken whole by the system, then a close", FirstHandOver, true, nullptr, 3, nullptr,
         true},
        {"a later step's test taken whole by the system, then a close", LaterHandOver, true, nullptr, 3, "stopped",
         true},
        {"a step the agent then ends stopped", InAStep, false, "stopped", 3, "stopped"},
        {"a step the agent completed all the same", InAStep, false, "completed", 3, "stopped"},
        {"a step that failed before it", InAStep, false, "failed", 1, "failed"},
    };
    const json warning{{"type", "log"}, {"level", 2}, {"text", "Interrupted: the test is stopped and the agent ends."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const bool big = c.when != InAStep && !c.whole;
        ConsoleRun console = StartTwoSteps(dir, big);
        ASSERT_GT(console.port, 0) << console.process->Stderr();

        FakeAgent agent(big ? kHeldOfABigTest : 0);
        ASSERT_TRUE(agent.Connect(console.port));
        json test;
        if (c.when == LaterHandOver) {
            ASSERT_TRUE(agent.WaitFor("test", test, 60000));
            Complete(agent, test);
        }
        if (c.when == InAStep) {
            ASSERT_TRUE(agent.WaitFor("test", test, 30000));
            agent.Send({{"type", "started"}, {"name", "pair"}, {"jobs", {"job"}}, {"users", 1}});
        } else {
            // The test is on its way, and stays so: the agent reads no more.
            bool closed = false;
            ASSERT_TRUE(agent.Pending(30000, &closed)) << (closed ? "the console closed the connection" : "no test");
        }
        agent.Send(warning);
        agent.Send({{"type", "interrupted"}});
        if (c.closes) {
            // Its word is out before the end: the close resets the
            // connection, as the agent leaves the test unread.
            ASSERT_TRUE(agent.Flush(30000));
            agent.Close();
        }
        if (c.outcome) {
            const int failures = std::string(c.outcome) == "failed" ? 1 : 0;
            json totals = kTotals;
            totals["failures"] = failures;
            agent.Send(TimingsMessage(json::array({TimingEntry(0, 1, failures)}), totals));
            agent.Send({{"type", "finished"}, {"status", c.outcome}, {"totals", totals}});
        }
        // No later step's test comes.
        json message;
        bool closed = false, testAfter = false;
        while (agent.Read(message, 30000, &closed))
            testAfter = testAfter || (message.is_object() && message.value("type", "") == "test");
        EXPECT_TRUE(closed || c.closes);

        const Ended ended = EndOf(console, dir, c.what);
        const int exit = ended.exit;
        const std::string &out = ended.out, &err = ended.err, &results = ended.results;
        const json& summary = ended.summary;
        EXPECT_EQ(exit, c.exit) << out << err;
        EXPECT_FALSE(testAfter) << "a later step started";
        EXPECT_NE(err.find("agent: WARNING Interrupted: the test is stopped and the agent ends."), std::string::npos)
            << err;
        EXPECT_EQ(err.find("lost"), std::string::npos) << err;
        if (!c.status) {
            EXPECT_EQ(results, "");
            EXPECT_NE(out.find("Test 'pair' stopped before an agent took it"), std::string::npos) << out;
            continue;
        }
        ASSERT_TRUE(summary.is_object()) << out << err;
        EXPECT_EQ(summary["status"], c.status);
        EXPECT_NE(ReadFile(results + "/log.txt").find("WARNING Interrupted: the test is stopped and the agent ends.\n"),
                  std::string::npos)
            << ReadFile(results + "/log.txt");
        const json& last = summary["steps"].back();
        if (c.when == LaterHandOver) {
            ASSERT_EQ(summary["steps"].size(), 2u) << summary.dump(2);
            EXPECT_EQ(last["status"], "stopped");
            EXPECT_EQ(last.value("reason", ""), "The test was stopped before it started.");
        } else {
            ASSERT_EQ(summary["steps"].size(), 1u) << summary.dump(2);
            EXPECT_EQ(last["status"], c.outcome);
        }
    }
}

// A stop that comes while the agent's end still acknowledges the last of a
// test the system took whole waits for it: the test is the agent's, and the
// console sends it the stop, rather than taking the test back.
TEST(ConsoleStop, AStopWhileTheAgentsEndAcknowledgesTheTestIsSentToTheAgent)
{
    TempDir dir;
    const size_t fileBytes = size_t(1) << 20;
    json file{{"name", "settle"},
              {"profile", {{"driver", 21}}},
              {"iterations", 1},
              {"jobs", {{{"class", "CSQLStatementXact"}, {"properties", {{"NAME", "job"}}}}}},
              {"files", {"big.txt"}}};
    WriteFile(dir / "big.txt", std::string(fileBytes, 'x'));
    WriteFile(dir / "test.json", file.dump());
    ConsoleRun console = StartConsole(dir, dir / "test.json");
    ASSERT_GT(console.port, 0) << console.process->Stderr();

    // The agent reads nothing until the stop: the system holds the test,
    // most of it unacknowledged at the console's end, whatever the size of
    // the system's buffers.
    FakeAgent agent(kHeldOfABigTest);
    ASSERT_TRUE(agent.Connect(console.port));
    ASSERT_TRUE(WaitFor([&] { return agent.Unread() + agent.ConsoleHolds() > fileBytes; }, 30000))
        << agent.Unread() << " bytes arrived, " << agent.ConsoleHolds() << " held by the console";
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const size_t held = agent.ConsoleHolds();
    ASSERT_GT(held, 0u) << "the agent's end took the whole test before the stop";
    console.process->Signal(SIGINT);
    // The agent's end takes the rest well within the settle.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    json test, stop;
    ASSERT_TRUE(agent.WaitFor("test", test, 30000))
        << "the console took the test back: " << console.process->Stdout() << console.process->Stderr();
    const bool stopped = agent.WaitFor("stop", stop, 30000);
    if (stopped)
        agent.Send({{"type", "finished"}, {"status", "stopped"}, {"totals", json{{"users_running", 0}, {"users", 1},
                                                                                  {"iterations", 0}, {"executions", 0},
                                                                                  {"failures", 0}, {"errors", 0},
                                                                                  {"elapsed_s", 0.0}}}});

    const Ended ended = EndOf(console, dir, "a stop while the agent's end acknowledges the test");
    std::cout << "[ FIGURES  ] " << held << " bytes of the test unacknowledged at the stop" << std::endl;
    EXPECT_TRUE(stopped) << "the console took the test back: " << ended.out << ended.err;
    EXPECT_EQ(ended.exit, 3) << ended.out << ended.err;
    EXPECT_NE(ended.out.find("stopping the test..."), std::string::npos) << ended.out;
    EXPECT_EQ(ended.out.find("stopped before an agent took it"), std::string::npos) << ended.out;
    ASSERT_TRUE(ended.summary.is_object()) << ended.out << ended.err;
    EXPECT_EQ(ended.summary["status"], "stopped");
}

// Ctrl-C before any agent took the test: a stop, not a failure, and no
// empty results folder.
TEST(ConsoleStop, AStopBeforeAnAgentTookTheTestIsReportedAsAStop)
{
    for (const bool connected : {false, true}) {
        SCOPED_TRACE(connected ? "an agent connected and said nothing yet" : "no agent yet");
        TempDir dir;
        WriteFile(dir / "test.json", R"({"name":"early","profile":{"driver":21},"iterations":1,
                                         "jobs":[{"class":"CSQLStatementXact"}]})");
        ConsoleRun console = StartConsole(dir, dir / "test.json");
        ASSERT_GT(console.port, 0) << console.process->Stderr();
        FakeAgent agent;
        if (connected) {
            ASSERT_TRUE(agent.Connect(console.port, false));
            // Time to take the connection; should it not have, the stop
            // still comes before any test.
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
        console.process->Signal(SIGINT);
        EXPECT_EQ(console.process->Wait(20000), 3) << console.process->Stdout() << console.process->Stderr();
        EXPECT_NE(console.process->Stdout().find("Test 'early' stopped before an agent took it"), std::string::npos)
            << console.process->Stdout();
        EXPECT_EQ(console.process->Stderr(), "");
        EXPECT_EQ(ResultsFolder(dir), "");
    }
}

// An agent that takes the stop and never answers it is lost once the
// console's bound passes: the test fails with the summary of what arrived,
// without a second Ctrl-C.
TEST(ConsoleStop, AnAgentThatSendsNoOutcomeAfterTheStopIsReportedLost)
{
    TempDir dir;
    WriteFile(dir / "test.json", R"({"name":"mute","profile":{"driver":21},"duration":600,
                                     "jobs":[{"class":"CSQLStatementXact","properties":{"NAME":"job"}}]})");
    ConsoleRun console = StartConsole(dir, dir / "test.json");
    ASSERT_GT(console.port, 0) << console.process->Stderr();
    FakeAgent agent;
    ASSERT_TRUE(agent.Connect(console.port));
    json test, message;
    ASSERT_TRUE(agent.WaitFor("test", test, 30000));
    agent.Send({{"type", "started"}, {"name", "mute"}, {"jobs", {"job"}}, {"users", 1}});
    json progress = kTotals;
    progress["users_running"] = 1;
    agent.Send(TimingsMessage(json::array({TimingEntry(0, 1)}), progress));
    progress["type"] = "progress";
    agent.Send(progress);
    ASSERT_TRUE(WaitFor([&] { return console.process->Stdout().find("executions 1") != std::string::npos; }, 30000))
        << console.process->Stdout();
    console.process->Signal(SIGINT);
    ASSERT_TRUE(agent.WaitFor("stop", message, 30000)) << console.process->Stdout();

    // The connection stays open and silent; the console ends by itself.
    EXPECT_EQ(console.process->Wait(60000), 1) << console.process->Stdout() << console.process->Stderr();
    EXPECT_NE(console.process->Stderr().find("sent no outcome within 20 seconds of the stop"), std::string::npos)
        << console.process->Stderr();
    const json summary = json::parse(ReadFile(ResultsFolder(dir) + "/summary.json"), nullptr, false);
    ASSERT_TRUE(summary.is_object());
    EXPECT_EQ(summary["status"], "failed");
    EXPECT_NE(summary.value("reason", "").find("was lost"), std::string::npos) << summary.dump();
    EXPECT_EQ(summary["totals"]["executions"], 1) << summary.dump();
}

}  // namespace
}  // namespace e2e
