// A stop asked of the agent (SIGTERM, SIGINT, SIGHUP) while the console
// hands it a later step's test, over a link of 100 KB/s from the console to
// the agent: the agent says it was interrupted, and the console ends the
// hand-over as its own stop: the step is stopped before it started and the
// test stopped. The same stop asked of the console (Ctrl-C) is
// ConsoleRun.AStopWhileALaterStepIsHandedOverEndsTheTestStopped
// (ConsoleRunTest.cpp).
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

namespace e2e {
namespace {

using json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

// Each step's test carries the file: about 10 s over the link.
const size_t kFileBytes = size_t(1) << 20;
const size_t kLink = 100 * 1024;

class HandOverStop : public ::testing::TestWithParam<int> {};

TEST_P(HandOverStop, TheStepIsStoppedBeforeItStartedAndTheTestStopped)
{
    const int sig = GetParam();
    TempDir dir;
    const json file{{"name", "handover"},
                    {"profile", PgPlainProfile()},
                    {"iterations", 1},
                    {"jobs", {{{"class", "CSQLStatementXact"}, {"properties", {{"NAME", "n"}, {"SQL", "SELECT 1"}}}}}},
                    {"files", {"big.txt"}},
                    {"steps", {{{"name", "s1"}}, {{"name", "s2"}}}}};
    WriteFile(dir / "big.txt", std::string(kFileBytes, 'x'));
    WriteFile(dir / "handover.json", file.dump());
    ConsoleRun console = StartConsole(dir, dir / "handover.json");
    ASSERT_GT(console.port, 0) << console.process->Stderr();
    kxtest::SlowRelay link("127.0.0.1", std::to_string(console.port), kLink, 4096);
    WriteAgentConfig(dir / "home", 10);
    std::unique_ptr<Process> agent = StartAgent(dir, link.Port(), true);
    // The second step's test is on its way once the link has carried more
    // than the first one's, and far from whole.
    ASSERT_TRUE(WaitFor([&] { return link.Relayed() > static_cast<long long>(kFileBytes + (256 << 10)); }, 90000))
        << console.process->Stdout() << console.process->Stderr() << Tail(agent->Stderr());
    const Clock::time_point signalled = Clock::now();
    agent->Signal(sig);

    const int exit = console.process->Wait(30000);
    const double seconds = std::chrono::duration<double>(Clock::now() - signalled).count();
    const int agentExit = agent->Wait(30000);
    const std::string out = console.process->Stdout(), err = console.process->Stderr();
    const std::string results = ResultsFolder(dir);
    const json summary = json::parse(ReadFile(results + "/summary.json"), nullptr, false);
    const std::string log = ReadFile(results + "/log.txt");
    std::cout << "[ FIGURES  ] " << ::sigabbrev_np(sig) << ": console exit " << exit << " " << seconds
              << " s after the signal, agent exit " << agentExit << ", "
              << (summary.is_object() ? summary.dump() : std::string("no summary")) << std::endl;
    EXPECT_EQ(exit, 3) << out << err << Tail(agent->Stderr());
    EXPECT_EQ(agentExit, 0) << Tail(agent->Stderr());
    ASSERT_TRUE(summary.is_object()) << out << err;
    EXPECT_EQ(summary["status"], "stopped") << summary.dump(2);
    ASSERT_EQ(summary["steps"].size(), 2u) << summary.dump(2);
    EXPECT_EQ(summary["steps"][0]["status"], "completed") << summary.dump(2);
    EXPECT_EQ(summary["steps"][1]["status"], "stopped") << summary.dump(2);
    EXPECT_EQ(summary["steps"][1].value("reason", ""), "The test was stopped before it started.") << summary.dump(2);
    EXPECT_NE(log.find("Interrupted"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(AgentSignalled, HandOverStop, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) { return std::string(::sigabbrev_np(info.param)); });

}  // namespace
}  // namespace e2e
