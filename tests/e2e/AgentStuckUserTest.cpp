// Users that never end: on the Oracle client stand-in their statement
// blocks and ignores every cancel. The agent still ends 10 seconds after the
// stop, however the stop came: its console is gone, it is interrupted, or
// its console asks it to stop.
#include "E2EProcess.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <functional>

namespace e2e {
namespace {

using json = nlohmann::ordered_json;

const char kLeftBehind[] = "did not end within 10 seconds of the stop; the agent ends without them.";

// Two users whose first job ends and whose second never does; returns when
// the console has seen both users' first executions.
class StuckUsers : public ::testing::Test {
protected:
    void Start()
    {
        const json statement{{"class", "CSQLStatementXact"}};
        json one = statement, hang = statement;
        one["properties"] = {{"NAME", "one"}, {"SQL", "SELECT 1 FROM DUAL"}};
        hang["properties"] = {{"NAME", "hang"}, {"SQL", "SELECT hang FROM DUAL"}};
        const json test{{"name", "stuck"},
                        {"profile", {{"driver", 9}, {"settings", {{"ALIAS", "STANDIN"}, {"USER", "scott"}, {"PASSWORD", "secret"}}}}},
                        {"users", 2},
                        {"duration", 600},
                        {"jobs", {one, hang}}};
        // A folder of each run's own: the console's output file names its port.
        dirs.emplace_back(new TempDir);
        const TempDir& dir = *dirs.back();
        WriteFile(dir / "stuck.json", test.dump(2));
        console = StartConsole(dir, dir / "stuck.json");
        ASSERT_GT(console.port, 0) << console.process->Stderr();
        WriteAgentConfig(dir / "home", 2);
        agent.reset(new Process({BinDir() + "/zrvagent", "-s", "-p", std::to_string(console.port)},
                                {{"HOME", dir / "home"},
                                 {"LD_LIBRARY_PATH", KX_E2E_OCI_STANDIN_DIR},
                                 {"OCI_STANDIN_HANG", "^SELECT hang "}},
                                dir.Path(), "agent"));
        ASSERT_TRUE(WaitFor([&] { return console.process->Stdout().find("executions 2 ") != std::string::npos; },
                            60000))
            << console.process->Stdout() << agent->Stderr();
    }

    std::vector<std::unique_ptr<TempDir>> dirs;
    ConsoleRun console;
    std::unique_ptr<Process> agent;
};

TEST_F(StuckUsers, TheAgentEndsWithoutThemWhenItsConsoleIsGoneOrItIsInterrupted)
{
    struct Case {
        const char* what;
        std::function<void()> leave;
    };
    const std::vector<Case> cases = {
        {"the console is killed", [this] { console.process->Signal(SIGKILL); }},
        {"the agent is interrupted", [this] { agent->Signal(SIGTERM); }},
        {"the console is asked to stop", [this] { console.process->Signal(SIGINT); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(Start());
        c.leave();
        EXPECT_EQ(agent->Wait(60000), 1) << agent->Stderr();
        EXPECT_NE(agent->Stderr().find(kLeftBehind), std::string::npos) << agent->Stderr();
        if (std::string(c.what) == "the console is asked to stop") {
            // The console reports the agent lost, with what arrived.
            EXPECT_EQ(console.process->Wait(60000), 1) << console.process->Stdout() << console.process->Stderr();
            const std::string results = ResultsFolder(*dirs.back());
            const nlohmann::json summary = nlohmann::json::parse(ReadFile(results + "/summary.json"), nullptr, false);
            ASSERT_TRUE(summary.is_object()) << results;
            EXPECT_EQ(summary["status"], "failed");
            EXPECT_GE(summary["totals"]["executions"].get<int>(), 2) << summary.dump();
        }
        agent.reset();
        console.process.reset();
    }
}

TEST_F(StuckUsers, ASecondSignalEndsTheAgentAtOnce)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    agent->Signal(SIGTERM);
    ASSERT_TRUE(WaitFor([&] { return agent->Stderr().find("Interrupted") != std::string::npos; }, 30000))
        << agent->Stderr();
    agent->Signal(SIGTERM);
    EXPECT_EQ(agent->Wait(60000), 1) << agent->Stderr();
    EXPECT_NE(agent->Stderr().find("zrvagent: SIGTERM again; ending at once."), std::string::npos) << agent->Stderr();
    EXPECT_EQ(agent->Stderr().find(kLeftBehind), std::string::npos) << agent->Stderr();
}

}  // namespace
}  // namespace e2e
