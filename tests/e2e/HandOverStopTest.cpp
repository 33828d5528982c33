// A stop while the console hands a test to the agent over a link of
// 100 KB/s from the console to the agent, before the agent started it:
// SIGINT, SIGTERM or SIGHUP to the console or to the agent, in the first
// step or a later one. With a test of 3 MB the system takes it whole while
// the agent still reads it; with one of 20 MiB the console is still
// sending. Either way the stop ends the hand-over within seconds: the step
// is stopped before it started and the test stopped (the first step leaves
// no results folder), and the agent, which never had the test, ends at
// once with -s, or else waits for the next console and serves it.
#include "E2EProcess.h"
#include "E2ESession.h"
#include "SlowRelay.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

namespace e2e {
namespace {

using json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

const size_t kLink = 100 * 1024;
const char kEndedBeforeTheTest[] = "The console ended the connection before the test arrived.";

struct Case {
    bool toAgent;         // the signal goes to the agent, else to the console
    int signal;
    bool laterStep;       // the second step's test, else the first's
    size_t fileBytes;     // the test's file
    bool autoShutdown;    // the agent's -s
};

std::string Name(const Case& c)
{
    return std::string(c.toAgent ? "Agent" : "Console") + ::sigabbrev_np(c.signal) +
           (c.laterStep ? "LaterStep" : "FirstStep") + std::to_string(c.fileBytes >> 20) + "MiB" +
           (c.autoShutdown ? "" : "WithoutAutoShutdown");
}

void PrintTo(const Case& c, std::ostream* os) { *os << Name(c); }

class HandOverStop : public ::testing::TestWithParam<Case> {};

TEST_P(HandOverStop, TheStepIsStoppedBeforeItStartedWithinSecondsOfTheSignal)
{
    const Case& c = GetParam();
    TempDir dir;
    json file{{"name", "handover"},
              {"profile", PgPlainProfile()},
              {"iterations", 1},
              {"jobs", {{{"class", "CSQLStatementXact"}, {"properties", {{"NAME", "n"}, {"SQL", "SELECT 1"}}}}}},
              {"files", {"big.txt"}}};
    if (c.laterStep)
        file["steps"] = {{{"name", "s1"}}, {{"name", "s2"}}};
    WriteFile(dir / "big.txt", std::string(c.fileBytes, 'x'));
    WriteFile(dir / "handover.json", file.dump());
    ConsoleRun console = StartConsole(dir, dir / "handover.json");
    ASSERT_GT(console.port, 0) << console.process->Stderr();
    kxtest::SlowRelay link("127.0.0.1", std::to_string(console.port), kLink, 4096);
    link.AllowServerDown();
    // The first step's test (the file and a little more) goes at full speed.
    const long long fast = c.laterStep ? static_cast<long long>(c.fileBytes + (64 << 10)) : 0;
    link.FullSpeedFor(fast);
    WriteAgentConfig(dir / "home", 10);
    std::unique_ptr<Process> agent = StartAgent(dir, link.Port(), c.autoShutdown);
    // The step's test is on its way, far from whole.
    ASSERT_TRUE(WaitFor([&] { return link.Relayed() > fast + (256 << 10); }, 90000))
        << console.process->Stdout() << console.process->Stderr() << Tail(agent->Stderr());
    const Clock::time_point signalled = Clock::now();
    if (c.toAgent)
        agent->Signal(c.signal);
    else
        console.process->Signal(c.signal);

    const int exit = console.process->Wait(60000);
    const double seconds = SecondsSince(signalled);
    const Clock::time_point consoleEnded = Clock::now();
    const std::string out = console.process->Stdout(), err = console.process->Stderr();
    const std::string results = ResultsFolder(dir);
    const json summary = json::parse(ReadFile(results + "/summary.json"), nullptr, false);
    // The agent ends, or, without -s, finds its console gone.
    const int agentExit = c.autoShutdown ? agent->Wait(30000) : -1;
    if (!c.autoShutdown)
        WaitFor([&] { return agent->Stderr().find("The console ended the connection") != std::string::npos; }, 30000);
    const double agentSeconds = SecondsSince(consoleEnded);
    const bool waits = !c.autoShutdown && agent->Running();
    const std::string log = agent->Stderr();
    std::cout << "[ FIGURES  ] " << Name(c) << ": console exit " << exit << " " << seconds << " s after the signal, "
              << (summary.is_object() ? summary.dump() : std::string(results.empty() ? "no results folder" : "no summary"))
              << "; the agent " << (c.autoShutdown ? "exit " + std::to_string(agentExit) : std::string(waits ? "waits" : "ended"))
              << " " << agentSeconds << " s after the console"
              << ", " << link.Accepted() << " connections, said: " << err << std::endl;
    EXPECT_EQ(exit, 3) << out << err << Tail(log);
    EXPECT_LT(seconds, 10.0) << out << err;
    EXPECT_EQ(err.find("cannot send"), std::string::npos) << err;
    EXPECT_EQ(err.find("lost"), std::string::npos) << err;
    EXPECT_EQ(log.find("CRITICAL"), std::string::npos) << Tail(log);
    EXPECT_EQ(log.find("cut short"), std::string::npos) << Tail(log);
    // The console ended the agent's connection before the test arrived, or
    // the agent itself did.
    if (!c.toAgent && !c.laterStep) {
        EXPECT_EQ(Count(log, kEndedBeforeTheTest), 1) << Tail(log);
    }
    EXPECT_LT(agentSeconds, 10.0) << Tail(log);
    if (c.autoShutdown) {
        EXPECT_EQ(agentExit, 0) << Tail(log);
        // At once: it tries no other connection.
        EXPECT_EQ(link.Accepted(), 1) << Tail(log);
    } else {
        ASSERT_TRUE(waits) << Tail(log);
        ASSERT_NO_FATAL_FAILURE(ExpectTheNextConsoleCompletes(dir, console.port, "next", *agent));
        // Its wait after the test runs out.
        EXPECT_EQ(agent->Wait(60000), 0) << Tail(agent->Stderr());
    }

    if (!c.laterStep) {
        EXPECT_EQ(results, "") << out;
        EXPECT_NE(out.find("Test 'handover' stopped before an agent took it; no results were written."),
                  std::string::npos)
            << out;
        return;
    }
    ASSERT_TRUE(summary.is_object()) << out << err;
    EXPECT_EQ(summary["status"], "stopped") << summary.dump(2);
    ASSERT_EQ(summary["steps"].size(), 2u) << summary.dump(2);
    EXPECT_EQ(summary["steps"][0]["status"], "completed") << summary.dump(2);
    EXPECT_EQ(summary["steps"][0]["jobs"][0]["count"], 1) << summary.dump(2);
    EXPECT_EQ(summary["steps"][1]["status"], "stopped") << summary.dump(2);
    EXPECT_EQ(summary["steps"][1].value("reason", ""), "The test was stopped before it started.") << summary.dump(2);
    EXPECT_NE(ReadFile(results + "/summary.txt").find("Step 's2' stopped: The test was stopped before it started.\n"),
              std::string::npos)
        << ReadFile(results + "/summary.txt");
    if (c.toAgent) {
        EXPECT_NE(ReadFile(results + "/log.txt").find("WARNING Interrupted: "), std::string::npos)
            << ReadFile(results + "/log.txt");
    }
}

std::vector<Case> Cases()
{
    const size_t held = size_t(3) << 20, sending = size_t(20) << 20;
    std::vector<Case> cases;
    for (const bool toAgent : {false, true})
        for (const int signal : {SIGINT, SIGTERM, SIGHUP})
            for (const bool laterStep : {false, true})
                cases.push_back({toAgent, signal, laterStep, held, true});
    cases.push_back({false, SIGINT, false, sending, true});
    cases.push_back({false, SIGINT, true, sending, true});
    cases.push_back({true, SIGTERM, true, sending, true});
    cases.push_back({false, SIGINT, false, held, false});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Signalled, HandOverStop, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return Name(info.param); });

}  // namespace
}  // namespace e2e
