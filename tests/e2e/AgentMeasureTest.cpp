// A fast job through the console and the agent on PostgreSQL: the summary's
// figures are exact and the run's own, also when the console reads nothing
// for a while.
#include "E2EPg.h"
#include "E2EProcess.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <sstream>
#include <thread>

#include <signal.h>
#include <unistd.h>

namespace e2e {
namespace {

using json = nlohmann::json;

const int kDuration = 4;

TEST(AgentMeasure, AFastJobsFiguresAreExactAndTheRunsOwnWhileTheConsoleStalls)
{
    const std::string sequence = "kx_e2e_measure_" + std::to_string(::getpid());
    Pg pg;
    pg.Value("DROP SEQUENCE IF EXISTS " + sequence);
    pg.Value("CREATE SEQUENCE " + sequence);
    const json settings{{"SERVER", "${KX_PG_HOST}"}, {"PORT", "${KX_PG_PORT}"}, {"DATABASE", "${KX_PG_DATABASE}"},
                        {"USER", "${KX_PG_USER}"},   {"PASSWORD", "${KX_PG_PASSWORD}"}};
    const json job{{"class", "CSQLStatementXact"},
                   {"properties", {{"NAME", "next"}, {"SQL", "SELECT nextval('" + sequence + "')"}}}};
    const json test{{"name", "fast"},  {"profile", {{"driver", 21}, {"settings", settings}}},
                    {"users", 8},      {"duration", kDuration},
                    {"jobs", {job}}};
    TempDir dir;
    WriteFile(dir / "fast.json", test.dump(2));
    ConsoleRun console = StartConsole(dir, dir / "fast.json");
    ASSERT_GT(console.port, 0) << console.process->Stderr();
    WriteAgentConfig(dir / "home", 10);
    Process agent({BinDir() + "/zrvagent", "-s", "-p", std::to_string(console.port)}, {{"HOME", dir / "home"}},
                  dir.Path(), "agent");
    ASSERT_TRUE(WaitFor([&] { return console.process->Stdout().find("started with") != std::string::npos; }, 60000))
        << console.process->Stdout() << agent.Stderr();
    // From a second into the run the console reads nothing for six seconds.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    console.process->Signal(SIGSTOP);
    std::this_thread::sleep_for(std::chrono::seconds(6));
    console.process->Signal(SIGCONT);
    ASSERT_EQ(console.process->Wait(120000), 0) << console.process->Stdout() << console.process->Stderr();
    EXPECT_EQ(agent.Wait(30000), 0) << agent.Stderr();

    const std::string results = ResultsFolder(dir);
    const json summary = json::parse(ReadFile(results + "/summary.json"));
    ASSERT_EQ(summary["jobs"].size(), 1u) << summary.dump(2);
    const json& next = summary["jobs"][0];
    const long long count = next["count"].get<long long>();
    // Every execution the server ran, and none more.
    EXPECT_EQ(count, pg.Count("SELECT last_value FROM " + sequence)) << summary.dump(2);
    EXPECT_EQ(next["failures"], 0);
    EXPECT_EQ(summary["totals"]["executions"], count);
    // The run's time is its users', not the time the console took.
    const double elapsed = summary["totals"]["elapsed_s"].get<double>();
    EXPECT_GE(elapsed, kDuration);
    EXPECT_LE(elapsed, kDuration + 1.5);
    EXPECT_NEAR(next["tps"].get<double>() * elapsed, static_cast<double>(count), 1e-6 * count);
    EXPECT_GT(next["p95_ms"].get<double>(), 0.0);
    EXPECT_GE(next["p95_ms"].get<double>(), next["avg_ms"].get<double>() / 2);

    // A row a second that the intervals add up to the run.
    std::istringstream rows(ReadFile(results + "/timings.csv"));
    std::string row;
    std::getline(rows, row);
    EXPECT_EQ(row, "end_s,job,count,failures,avg_ms,p50_ms,p95_ms,p99_ms,max_ms,avg_response_ms");
    long long counted = 0;
    int intervals = 0;
    while (std::getline(rows, row)) {
        std::istringstream fields(row);
        std::string end, name, executions;
        std::getline(fields, end, ',');
        std::getline(fields, name, ',');
        std::getline(fields, executions, ',');
        EXPECT_EQ(name, "next");
        EXPECT_LE(std::stod(end), elapsed + 0.001);
        counted += std::stoll(executions);
        ++intervals;
    }
    EXPECT_EQ(counted, count);
    EXPECT_GE(intervals, kDuration);
    EXPECT_LE(intervals, kDuration + 1);
    pg.Value("DROP SEQUENCE " + sequence);
}

}  // namespace
}  // namespace e2e
