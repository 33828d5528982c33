// The shipped TPC-C test (examples/tpcc.json) at one warehouse and a few
// seconds, through the console and the agent, in a database of its own:
// the tables are created and loaded, the mix runs and leaves the database
// consistent, and the refresh takes the run's rows out again.
#include "E2EPg.h"
#include "E2ELoadRun.h"
#include "E2ESession.h"
#include "TPCCPgConsistency.h"
#include "TestServices.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>

#include <sstream>

namespace e2e {
namespace {

using json = nlohmann::ordered_json;

TEST(AgentTPCC, TheExampleCreatesLoadsRunsAndRefreshesOneWarehouse)
{
    const PgDatabase own("kx_tpcc_e2e_");
    const std::string& database = own.Name();

    // One warehouse, three users for four seconds; the refresh runs apart.
    json test = json::parse(ReadFile(SourceDir() + "/examples/tpcc.json"));
    test["scale"] = 1;
    json refresh;
    for (json& step : test["steps"]) {
        if (step["name"] == "run") {
            step["users"] = 3;
            step["duration"] = 4;
        }
        if (step["name"] == "refresh") {
            step["refresh_scale"] = 1;
            refresh = step;
        }
    }
    ASSERT_FALSE(refresh.is_null());
    json tpcc = test;
    tpcc["steps"].erase(tpcc["steps"].size() - 1);
    json refreshOnly = test;
    refreshOnly["steps"] = json::array({refresh});
    // No step of it runs New-Order transactions to rate.
    refreshOnly.erase("per_minute");

    {
        TempDir dir;
        WriteFile(dir / "tpcc.json", tpcc.dump(2));
        const Session s = RunConsole(dir, dir / "tpcc.json", {{"KX_PG_DATABASE", database}});
        ASSERT_EQ(s.console, 0) << s.out << s.err;
        EXPECT_EQ(s.agent, 0) << s.err;
        ASSERT_EQ(s.summary["steps"].size(), 5u) << s.summary.dump(2);
        const json& run = s.summary["steps"][4];
        EXPECT_EQ(run["name"], "run");
        EXPECT_EQ(run["totals"]["users"], 3);
        ASSERT_EQ(run["jobs"].size(), 5u);
        for (const json& job : run["jobs"]) {
            EXPECT_GT(job["count"].get<long long>(), 0) << job.dump();
            EXPECT_EQ(job["failures"], 0) << job.dump();
        }
        EXPECT_GT(run["per_minute"]["New Order Transaction"].get<double>(), 0.0);
        EXPECT_NE(s.out.find("New Order Transaction per minute: "), std::string::npos) << s.out;
        EXPECT_NE(s.out.find("Step 'load' completed"), std::string::npos) << s.out;
    }
    EXPECT_EQ(PgCount(database, "SELECT count(*) FROM C_Stock"), 100000);
    EXPECT_GT(PgCount(database, "SELECT count(*) FROM C_Order WHERE o_id > 3000"), 0);
    EXPECT_GT(PgCount(database, "SELECT count(*) FROM C_History WHERE h_data LIKE '%$$$$%'"), 0);
    for (const std::string& v :
         tpccpg::ConsistencyViolations([&](const char* sql) { return PgQuery(database, sql); }))
        ADD_FAILURE() << v;

    {
        TempDir dir;
        WriteFile(dir / "refresh.json", refreshOnly.dump(2));
        const Session s = RunConsole(dir, dir / "refresh.json", {{"KX_PG_DATABASE", database}});
        EXPECT_EQ(s.console, 0) << s.out << s.err;
    }
    EXPECT_EQ(PgCount(database, "SELECT count(*) FROM C_Order WHERE o_id > 3000"), 0);
    EXPECT_EQ(PgCount(database, "SELECT count(*) FROM C_Order_Line WHERE ol_o_id > 3000"), 0);
    EXPECT_EQ(PgCount(database, "SELECT count(*) FROM C_History WHERE h_data LIKE '%$$$$%'"), 0);
    EXPECT_EQ(PgCount(database, "SELECT count(*) FROM C_Warehouse"), 1);

}

// A scale below one warehouse is refused by the load as by the run, before
// any row is written: the item table, which no warehouse scales, stays empty
// too.
TEST(AgentTPCC, ALoadBelowOneWarehouseIsRefusedBeforeAnyRow)
{
    const PgDatabase own("kx_tpcc_scale_e2e_");
    const std::string& database = own.Name();

    json test = json::parse(ReadFile(SourceDir() + "/examples/tpcc.json"));
    test["scale"] = 0.5;
    test.erase("per_minute");
    json steps = json::array();
    for (const json& step : test["steps"])
        if (step["name"] == "drop" || step["name"] == "create" || step["name"] == "load")
            steps.push_back(step);
    test["steps"] = steps;
    TempDir dir;
    WriteFile(dir / "tpcc.json", test.dump(2));
    const Session s = RunConsole(dir, dir / "tpcc.json", {{"KX_PG_DATABASE", database}});
    EXPECT_EQ(s.console, 1) << s.out << s.err;
    EXPECT_EQ(s.summary["status"], "failed") << s.summary.dump(2);
    ASSERT_EQ(s.summary["steps"].size(), 3u) << s.summary.dump(2);
    EXPECT_EQ(s.summary["steps"][2]["status"], "failed") << s.summary.dump(2);
    const std::string log = ReadFile(ResultsFolder(dir) + "/log.txt");
    EXPECT_NE(log.find("The TPC-C load needs at least one warehouse; the benchmark scale is 0.5."), std::string::npos)
        << log;
    for (const char* table : {"C_Warehouse", "C_District", "C_Customer", "C_History", "C_New_Order", "C_Order",
                              "C_Order_Line", "C_Item", "C_Stock"})
        EXPECT_EQ(PgCount(database, std::string("SELECT count(*) FROM ") + table), 0) << table;
}

// Eight users run the mix on one warehouse while a session of the test holds
// every district's row: the New-Orders and Payments wait for it. The stop
// cancels their statements; what the transactions then say goes to the log
// as information, and nothing is an error.
TEST(AgentTPCC, AStopOfTheMixCancelsWhatWaitsWithoutAnError)
{
    const PgDatabase own("kx_tpcc_stop_e2e_");
    const std::string& database = own.Name();

    json test = json::parse(ReadFile(SourceDir() + "/examples/tpcc.json"));
    test["scale"] = 1;
    json run, load = json::array();
    for (const json& step : test["steps"]) {
        if (step["name"] == "run")
            run = step;
        else if (step["name"] != "refresh")
            load.push_back(step);
    }
    ASSERT_FALSE(run.is_null());
    // Its rate is asked of the run step, which the load leaves out.
    const json perMinute = test["per_minute"];
    test.erase("per_minute");
    test["steps"] = load;
    {
        TempDir dir;
        WriteFile(dir / "load.json", test.dump(2));
        const Session s = RunConsole(dir, dir / "load.json", {{"KX_PG_DATABASE", database}});
        ASSERT_EQ(s.console, 0) << s.out << s.err;
    }

    run["users"] = 8;
    run["duration"] = 600;
    test["steps"] = json::array({run});
    test["per_minute"] = perMinute;
    TempDir dir;
    WriteFile(dir / "run.json", test.dump(2));
    Pg holder(database);
    holder.Value("BEGIN");
    holder.Value("UPDATE C_District SET d_ytd = d_ytd");
    ConsoleRun console = StartConsole(dir, dir / "run.json", {{"KX_PG_DATABASE", database}});
    ASSERT_GT(console.port, 0) << console.process->Stderr();
    WriteAgentConfig(dir / "home", 10);
    Process agent({BinDir() + "/zrvagent", "-s", "-p", std::to_string(console.port)}, {{"HOME", dir / "home"}},
                  dir.Path(), "agent");
    const std::string waiting =
        "SELECT count(*) FROM pg_stat_activity WHERE datname = '" + database + "' AND wait_event_type = 'Lock'";
    EXPECT_TRUE(WaitFor([&] { return PgCount("", waiting) >= 4; }, 60000)) << console.process->Stdout();
    console.process->Signal(SIGINT);
    EXPECT_EQ(console.process->Wait(60000), 3) << console.process->Stdout() << console.process->Stderr();
    EXPECT_EQ(agent.Wait(30000), 0) << agent.Stderr();
    holder.Value("ROLLBACK");

    const json summary = json::parse(ReadFile(ResultsFolder(dir) + "/summary.json"));
    EXPECT_EQ(summary["status"], "stopped") << summary.dump(2);
    EXPECT_EQ(summary["totals"]["errors"], 0) << summary.dump(2);
    EXPECT_EQ(summary["totals"]["failures"], 0) << summary.dump(2);
    const std::string log = ReadFile(ResultsFolder(dir) + "/log.txt");
    for (const char* level : {"ERROR", "CRITICAL"}) {
        EXPECT_TRUE(LogLines(log, level).empty()) << log;
        EXPECT_EQ(console.process->Stderr().find(std::string(level) + " "), std::string::npos)
            << console.process->Stderr();
        EXPECT_EQ(console.process->Stdout().find(std::string(level) + " "), std::string::npos)
            << console.process->Stdout();
    }
    // The cancelled statements' texts, as information.
    size_t cancelled = 0;
    for (const std::string& line : LogLines(log, "INFO"))
        if (line.find(" Statement ") != std::string::npos && line.find(" Exec") != std::string::npos)
            ++cancelled;
    EXPECT_GE(cancelled, 4u) << log;

}

}  // namespace
}  // namespace e2e
