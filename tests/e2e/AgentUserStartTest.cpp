// An agent that cannot start every user of a test, held by an address-space
// limit: the test fails with the reason, the users that started stop, and
// the agent carries on to its normal end.
#include "E2ESession.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace e2e {
namespace {

using json = nlohmann::ordered_json;

TEST(AgentUserStart, AUserThatCannotBeStartedFailsTheTestAndTheAgentCarriesOn)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's shadow memory does not fit an address-space limit";
#endif
    const json settings{{"SERVER", "${KX_PG_HOST}"}, {"PORT", "${KX_PG_PORT}"}, {"DATABASE", "${KX_PG_DATABASE}"},
                        {"USER", "${KX_PG_USER}"},   {"PASSWORD", "${KX_PG_PASSWORD}"}};
    const json test{{"name", "many"},
                    {"profile", {{"driver", 21}, {"settings", settings}}},
                    {"users", 300},
                    {"duration", 5},
                    {"jobs", {{{"class", "CSQLStatementXact"}, {"properties", {{"NAME", "one"}, {"SQL", "SELECT 1"}}}}}}};
    TempDir dir;
    WriteFile(dir / "many.json", test.dump(2));
    ConsoleRun console = StartConsole(dir, dir / "many.json");
    ASSERT_GT(console.port, 0) << console.process->Stderr();
    WriteAgentConfig(dir / "home", 10);
    // 1 GB of address space; 300 thread stacks of 8 MiB would take 2.4 GB.
    Process agent({"/usr/bin/prlimit", "--as=1000000000", "--stack=8388608", BinDir() + "/zrvagent", "-s", "-p",
                   std::to_string(console.port)},
                  {{"HOME", dir / "home"}}, dir.Path(), "agent");
    EXPECT_EQ(console.process->Wait(120000), 1) << console.process->Stdout() << console.process->Stderr();
    EXPECT_EQ(agent.Wait(60000), 0) << agent.Stderr();
    const json summary = json::parse(ReadFile(ResultsFolder(dir) + "/summary.json"));
    EXPECT_EQ(summary["status"], "failed") << summary.dump(2);
    const std::string reason = summary.value("reason", "");
    EXPECT_EQ(reason.find("User "), 0u) << reason;
    EXPECT_NE(reason.find(" could not be started: Resource temporarily unavailable."), std::string::npos) << reason;
    EXPECT_NE(console.process->Stdout().find(reason), std::string::npos) << console.process->Stdout();
    EXPECT_EQ(summary["totals"]["users_running"], 0) << summary.dump(2);
}

// The setup's one user has no thread: the test fails with the reason, and
// its users never run without their setup.
TEST(AgentUserStart, ASetupUserThatCannotBeStartedFailsTheTest)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's shadow memory does not fit an address-space limit";
#endif
    const json settings{{"SERVER", "${KX_PG_HOST}"}, {"PORT", "${KX_PG_PORT}"}, {"DATABASE", "${KX_PG_DATABASE}"},
                        {"USER", "${KX_PG_USER}"},   {"PASSWORD", "${KX_PG_PASSWORD}"}};
    const json job{{"class", "CSQLStatementXact"}, {"properties", {{"NAME", "one"}, {"SQL", "SELECT 1"}}}};
    const json test{{"name", "prepared"},
                    {"profile", {{"driver", 21}, {"settings", settings}}},
                    {"iterations", 1},
                    {"setup", {{{"class", "CSQLStatementXact"}, {"properties", {{"NAME", "prepare"}, {"SQL", "SELECT 1"}}}}}},
                    {"jobs", {job}}};
    TempDir dir;
    WriteFile(dir / "prepared.json", test.dump(2));
    ConsoleRun console = StartConsole(dir, dir / "prepared.json");
    ASSERT_GT(console.port, 0) << console.process->Stderr();
    WriteAgentConfig(dir / "home", 10);
    // Threads get stacks of 4 GiB and 15 GB of address space hold three of
    // them: the agent's own threads (its sender, its signal watcher and the
    // test's runner) start, the setup's user does not.
    Process agent({"/usr/bin/prlimit", "--as=15000000000", "--stack=4294967296", BinDir() + "/zrvagent", "-s", "-p",
                   std::to_string(console.port)},
                  {{"HOME", dir / "home"}}, dir.Path(), "agent");
    EXPECT_EQ(console.process->Wait(120000), 1) << console.process->Stdout() << console.process->Stderr();
    EXPECT_EQ(agent.Wait(60000), 0) << agent.Stderr();
    const json summary = json::parse(ReadFile(ResultsFolder(dir) + "/summary.json"));
    EXPECT_EQ(summary["status"], "failed") << summary.dump(2);
    EXPECT_EQ(summary.value("reason", ""),
              "The setup failed: User 1 could not be started: Resource temporarily unavailable.")
        << summary.dump(2);
    EXPECT_EQ(summary["totals"]["executions"], 0) << summary.dump(2);
}

}  // namespace
}  // namespace e2e
