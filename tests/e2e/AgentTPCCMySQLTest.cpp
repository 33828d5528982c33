// The shipped MySQL TPC-C test (examples/tpcc-mysql.json) through the
// console and the agent, in a database of its own on the real MariaDB
// server: the schema is created with its indexes, the refresh keeps the
// warehouses asked for, and the drop takes the tables away.
#include "E2EMaria.h"
#include "E2EProcess.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <algorithm>

namespace e2e {
namespace {

using json = nlohmann::ordered_json;

// Runs the steps of the example named in names through a console and an
// agent with auto-shutdown, in the database; every job of every step ran
// once without failure.
void RunSteps(const std::string& database, const std::vector<std::string>& names)
{
    json test = json::parse(ReadFile(SourceDir() + "/examples/tpcc-mysql.json"));
    json steps = json::array();
    for (const json& step : test["steps"])
        if (std::find(names.begin(), names.end(), step["name"].get<std::string>()) != names.end())
            steps.push_back(step);
    ASSERT_EQ(steps.size(), names.size());
    test["steps"] = steps;

    TempDir dir;
    WriteFile(dir / "test.json", test.dump(2));
    ConsoleRun console = StartConsole(dir, dir / "test.json", {{"KX_MYSQL_DATABASE", database}});
    ASSERT_GT(console.port, 0) << console.process->Stderr();
    WriteAgentConfig(dir / "home", 10);
    Process agent({BinDir() + "/zrvagent", "-s", "-p", std::to_string(console.port)}, {{"HOME", dir / "home"}},
                  dir.Path(), "agent");
    const int status = console.process->Wait(120000);
    const std::string out = console.process->Stdout() + console.process->Stderr();
    EXPECT_EQ(agent.Wait(30000), 0) << agent.Stderr();
    ASSERT_EQ(status, 0) << out << agent.Stderr();

    const json summary = json::parse(ReadFile(ResultsFolder(dir) + "/summary.json"));
    const json records = summary.contains("steps") ? summary["steps"] : json::array({summary});
    ASSERT_EQ(records.size(), names.size()) << summary.dump(2);
    for (const json& record : records) {
        EXPECT_EQ(record["status"], "completed") << record.dump();
        EXPECT_EQ(record["jobs"].size(), 9u) << record.dump();
        for (const json& job : record["jobs"]) {
            EXPECT_EQ(job["count"], 1) << job.dump();
            EXPECT_EQ(job["failures"], 0) << job.dump();
        }
    }
}

TEST(AgentTPCCMySQL, TheExampleCreatesIndexesRefreshesAndDropsTheSchema)
{
    const std::string database = "kx_tpccmy_e2e_" + std::to_string(::getpid());
    Maria admin;
    admin.Execute("DROP DATABASE IF EXISTS " + database);
    admin.Execute("CREATE DATABASE " + database);
    const std::string schema = "table_schema = '" + database + "'";

    RunSteps(database, {"clean", "create", "index"});
    Maria db(database);
    EXPECT_EQ(db.Count("SELECT COUNT(*) FROM information_schema.tables WHERE " + schema), 9);
    EXPECT_EQ(db.Count("SELECT COUNT(DISTINCT index_name) FROM information_schema.statistics WHERE " + schema +
                       " AND non_unique = 0"),
              9);

    // Two warehouses and an order of the run; the refresh keeps one
    // warehouse and the loaded orders.
    db.Execute("INSERT INTO C_Warehouse (w_id) VALUES (1), (2)");
    db.Execute("INSERT INTO C_Order (o_id, o_d_id, o_w_id) VALUES (3000, 1, 1), (3001, 1, 1)");
    RunSteps(database, {"refresh"});
    EXPECT_EQ(db.Count("SELECT COUNT(*) FROM C_Warehouse"), 1);
    EXPECT_EQ(db.Count("SELECT MAX(o_id) FROM C_Order"), 3000);

    RunSteps(database, {"drop"});
    EXPECT_EQ(db.Count("SELECT COUNT(*) FROM information_schema.tables WHERE " + schema), 0);
    admin.Execute("DROP DATABASE IF EXISTS " + database);
}

}  // namespace
}  // namespace e2e
