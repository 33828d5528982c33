// The shipped TPC-H test (examples/tpch.json) at scale 0.01 through the
// console and the agent, in a database of its own: the tables are created,
// loaded in two sets and indexed, one stream of the 22 queries runs, and the
// refresh keeps the rows of the loaded scale; on a schema whose load
// recorded no scale, a refresh cuts the tables back to the rows of a
// smaller scale.
#include "E2ESession.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <utility>


namespace e2e {
namespace {

using json = nlohmann::ordered_json;

TEST(AgentTPCH, TheExampleLoadsQueriesAndRefreshes)
{
    const PgDatabase own("kx_tpch_e2e_");
    const std::string& database = own.Name();

    json test = json::parse(ReadFile(SourceDir() + "/examples/tpch.json"));
    test["scale"] = 0.01;
    for (json& step : test["steps"]) {
        if (step["name"] == "load") {
            step["users"] = 2;
            step["benchmark"]["set_count"] = 2;
        }
        if (step["name"] == "refresh")
            step["refresh_scale"] = 0.01;
    }
    TempDir dir;
    WriteFile(dir / "tpch.json", test.dump(2));
    const Session s = RunConsole(dir, dir / "tpch.json", {{"KX_PG_DATABASE", database}});
    EXPECT_EQ(s.agent, 0) << s.err;
    ASSERT_EQ(s.console, 0) << s.out << s.err;
    const std::string& out = s.out;
    const json& summary = s.summary;
    ASSERT_EQ(summary["steps"].size(), 6u) << summary.dump(2);
    const json& queries = summary["steps"][4];
    EXPECT_EQ(queries["name"], "queries");
    ASSERT_EQ(queries["jobs"].size(), 22u);
    for (const json& job : queries["jobs"]) {
        EXPECT_EQ(job["count"], 1) << job.dump();
        EXPECT_EQ(job["failures"], 0) << job.dump();
        EXPECT_GT(job["avg_ms"].get<double>(), 0.0) << job.dump();
    }
    EXPECT_EQ(queries["jobs"][0]["name"], "Pricing Summary Report Query (Q1)");
    EXPECT_NE(out.find("Global Sales Opportunity Query (Q22)"), std::string::npos) << out;

    // The refresh kept the rows of the loaded scale.
    EXPECT_EQ(PgCount(database, "SELECT count(*) FROM H_Part"), 2000);
    EXPECT_EQ(PgCount(database, "SELECT count(*) FROM H_Lineitem"), 60000);
    EXPECT_EQ(PgCount(database, "SELECT count(*) FROM H_Nation"), 25);
    EXPECT_EQ(PgCount(database, "SELECT count(*) FROM pg_indexes WHERE indexname LIKE 'h\\_%'"), 16);

}

// On a schema whose load recorded no scale (loaded before it was kept), a
// refresh after a larger load keeps exactly the rows of the scale it keeps
// in every table, whatever the table's batch size (orders go 5000 a batch,
// their line items 500): each case loads scale 0.013, drops the record of
// its scale and refreshes to 0.01 with the refresh step's members.
TEST(AgentTPCH, ARefreshAfterALargerLoadKeepsTheRowsOfItsScale)
{
    const PgDatabase own("kx_tpch_refresh_e2e_");
    const std::string& database = own.Name();
    const json example = json::parse(ReadFile(SourceDir() + "/examples/tpch.json"));

    const struct {
        const char* what;
        json refresh;
    } cases[] = {
        {"the step's scale", {{"scale", 0.01}, {"refresh_scale", 0.01}}},
        {"an end of the kept scale", {{"refresh_scale", 0.01}, {"refresh_to_scale", 0.01}}},
        {"an end below the kept scale", {{"refresh_scale", 0.01}, {"refresh_to_scale", 0.005}}},
    };
    const std::pair<const char*, long long> kept[] = {
        {"H_Part", 2000},    {"H_Supplier", 100}, {"H_Partsupp", 8000}, {"H_Customer", 1500},
        {"H_Order", 15000},  {"H_Lineitem", 60000}, {"H_Nation", 25},   {"H_Region", 5},
    };
    // Runs the steps of the test; its summary.
    const auto run = [&](json test, const json& steps) {
        test["steps"] = steps;
        TempDir dir;
        WriteFile(dir / "tpch.json", test.dump(2));
        const Session s = RunConsole(dir, dir / "tpch.json", {{"KX_PG_DATABASE", database}});
        EXPECT_EQ(s.agent, 0) << s.err;
        EXPECT_EQ(s.console, 0) << s.out << s.err;
        return s.summary;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        json test = example;
        test["scale"] = 0.013;
        json load = json::array(), refresh = json::array();
        for (json step : test["steps"]) {
            if (step["name"] == "load") {
                step["users"] = 2;
                step["benchmark"]["set_count"] = 2;
            }
            if (step["name"] == "refresh") {
                step.update(c.refresh);
                refresh.push_back(step);
            } else if (step["name"] != "index" && step["name"] != "queries") {
                load.push_back(step);
            }
        }
        run(test, load);
        PgQuery(database, "DROP TABLE KX_PROPERTIES_14");
        // A test of one step: its jobs at the top.
        const json summary = run(test, refresh);
        ASSERT_TRUE(summary.contains("jobs")) << summary.dump(2);
        for (const json& job : summary["jobs"])
            EXPECT_EQ(job["failures"], 0) << job.dump();
        for (const auto& table : kept)
            EXPECT_EQ(PgCount(database, std::string("SELECT count(*) FROM ") + table.first), table.second)
                << table.first;
        EXPECT_EQ(PgCount(database, "SELECT count(*) FROM H_Lineitem WHERE NOT EXISTS "
                                    "(SELECT 1 FROM H_Order WHERE o_orderkey = l_orderkey)"),
                  0);
    }
}

}  // namespace
}  // namespace e2e
