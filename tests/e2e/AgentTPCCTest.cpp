// The shipped TPC-C test (examples/tpcc.json) at one warehouse and a few
// seconds, through the console and the agent, in a database of its own:
// the tables are created and loaded, the mix runs and leaves the database
// consistent, and the refresh takes the run's rows out again.
#include "E2ESession.h"
#include "TPCCPgConsistency.h"
#include "TestServices.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

namespace e2e {
namespace {

using json = nlohmann::ordered_json;

TEST(AgentTPCC, TheExampleCreatesLoadsRunsAndRefreshesOneWarehouse)
{
    const std::string database = "kx_tpcc_e2e_" + std::to_string(::getpid());
    PgQuery("", "DROP DATABASE IF EXISTS " + database);
    PgQuery("", "CREATE DATABASE " + database);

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

    PgQuery("", "DROP DATABASE IF EXISTS " + database + " WITH (FORCE)");
}

}  // namespace
}  // namespace e2e
