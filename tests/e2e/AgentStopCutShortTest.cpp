// A step cut short by a stop is no failure: set 1 of a TPC-H load of two
// sets waits for the last set, which never comes, and is stopped through
// the console.
#include "E2ESession.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>

#include <chrono>
#include <thread>

namespace e2e {
namespace {

using json = nlohmann::ordered_json;

// One user running the TPC-H jobs as set `set` of `sets` at scale 0.05.
json LoadTest(const std::vector<int>& jobs, int set, int sets)
{
    json test = json::parse(ReadFile(SourceDir() + "/examples/tpch.json"));
    test.erase("steps");
    test["scale"] = 0.05;
    test["benchmark"] = {{"library", "tpch_pgsql"}, {"jobs", jobs}, {"set_number", set}, {"set_count", sets}};
    return test;
}

TEST(AgentStopCutShort, ASetStoppedWhileItWaitsForTheLastSetHasNoFailure)
{
    const PgDatabase own("kx_cutshort_e2e_");
    const std::string& database = own.Name();
    {
        TempDir dir;
        WriteFile(dir / "create.json", LoadTest({101}, 1, 1).dump(2));
        const Session created = RunConsole(dir, dir / "create.json", {{"KX_PG_DATABASE", database}});
        ASSERT_EQ(created.console, 0) << created.out << created.err;
    }
    TempDir dir;
    WriteFile(dir / "set1.json", LoadTest({401}, 1, 2).dump(2));
    ConsoleRun console = StartConsole(dir, dir / "set1.json", {{"KX_PG_DATABASE", database}});
    ASSERT_GT(console.port, 0) << console.process->Stderr();
    WriteAgentConfig(dir / "home", 10, "LoadBlockSize=500\n");
    Process agent({BinDir() + "/zrvagent", "-s", "-p", std::to_string(console.port)}, {{"HOME", dir / "home"}},
                  dir.Path(), "agent");
    // The set has its connection and waits for the last set.
    ASSERT_TRUE(WaitFor(
        [&] {
            return PgCount("", "SELECT count(*) FROM pg_stat_activity WHERE datname = '" + database + "'") > 0;
        },
        30000))
        << console.process->Stdout() << agent.Stderr();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    console.process->Signal(SIGINT);
    EXPECT_EQ(console.process->Wait(60000), 3) << console.process->Stdout() << console.process->Stderr();
    EXPECT_EQ(agent.Wait(30000), 0) << agent.Stderr();

    const json summary = json::parse(ReadFile(ResultsFolder(dir) + "/summary.json"));
    EXPECT_EQ(summary["status"], "stopped") << summary.dump(2);
    EXPECT_EQ(summary["totals"]["failures"], 0) << summary.dump(2);
    EXPECT_EQ(summary["totals"]["errors"], 0) << summary.dump(2);
    for (const json& job : summary["jobs"]) {
        EXPECT_EQ(job["count"], 0) << job.dump();
        EXPECT_EQ(job["failures"], 0) << job.dump();
    }
}

}  // namespace
}  // namespace e2e
