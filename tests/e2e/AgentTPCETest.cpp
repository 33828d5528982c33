// The shipped TPC-E test (examples/tpce.json) at scale 0.01 and a few
// seconds, through the console and the agent, in a database of its own: the
// tables are created, loaded in two sets and indexed, the mix of the ten
// transactions runs with its counts, rates and 95th percentiles, and the
// refresh takes the run's rows out again.
#include "E2ESession.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>


namespace e2e {
namespace {

using json = nlohmann::ordered_json;

// Runs the steps of the test through a console and an agent of their own.
Session RunSteps(const json& test, const std::vector<json>& steps, const std::string& database)
{
    json file = test;
    file["steps"] = steps;
    TempDir dir;
    WriteFile(dir / "tpce.json", file.dump(2));
    return RunConsole(dir, dir / "tpce.json", {{"KX_PG_DATABASE", database}});
}

TEST(AgentTPCE, TheExampleCreatesLoadsRunsTheMixAndRefreshes)
{
    const PgDatabase own("kx_tpce_e2e_");
    const std::string& database = own.Name();

    json test = json::parse(ReadFile(SourceDir() + "/examples/tpce.json"));
    test["scale"] = 0.01;
    std::map<std::string, json> steps;
    for (json& step : test["steps"])
        steps[step["name"]] = step;
    ASSERT_EQ(steps.size(), 6u);
    steps["load"]["users"] = 2;
    steps["load"]["benchmark"]["set_count"] = 2;
    steps["run"]["users"] = 3;
    steps["run"]["duration"] = 6;
    steps["refresh"]["refresh_scale"] = 0.01;

    {
        const Session s = RunSteps(test, {steps["drop"], steps["create"], steps["load"], steps["index"]}, database);
        EXPECT_EQ(s.agent, 0) << s.err;
        ASSERT_EQ(s.console, 0) << s.out << s.err;
        EXPECT_NE(s.out.find("Step 'load' completed"), std::string::npos) << s.out;
    }
    EXPECT_EQ(PgCount(database, "SELECT count(*) FROM E_TRADE"), 172800);
    EXPECT_EQ(PgCount(database, "SELECT count(*) FROM pg_indexes WHERE tablename ILIKE 'e\\_%'"), 58);

    {
        const Session s = RunSteps(test, {steps["run"]}, database);
        EXPECT_EQ(s.agent, 0) << s.err;
        // A test of one step: its totals and jobs at the top.
        const json& run = s.summary;
        ASSERT_TRUE(run.contains("jobs")) << s.out << s.err;
        EXPECT_EQ(run["totals"]["users"], 3);
        ASSERT_EQ(run["jobs"].size(), 10u) << run.dump(2);
        for (const json& job : run["jobs"]) {
            EXPECT_GT(job["count"].get<long long>(), 0) << job.dump();
            EXPECT_GT(job["tps"].get<double>(), 0.0) << job.dump();
            EXPECT_GT(job["p95_ms"].get<double>(), 0.0) << job.dump();
            // Below scale 1 the generated trades name securities that are not
            // loaded: Trade-Order fails on those (and says so); the others
            // always complete.
            if (job["name"] != "TradeOrder Transaction")
                EXPECT_EQ(job["failures"], 0) << job.dump();
            else
                EXPECT_LT(job["failures"].get<long long>(), job["count"].get<long long>()) << job.dump();
        }
        EXPECT_EQ(run["jobs"][7]["name"], "TradeResult Transaction");
        EXPECT_NE(s.out.find("TradeResult Transaction"), std::string::npos) << s.out;
        EXPECT_NE(s.out.find("95% ms"), std::string::npos) << s.out;
    }
    EXPECT_GT(PgCount(database, "SELECT count(*) FROM E_SETTLEMENT WHERE SE_T_ID > 172800"), 0);
    EXPECT_EQ(PgCount(database,
                      "SELECT count(*) FROM E_HOLDING_SUMMARY FULL JOIN (SELECT H_CA_ID, H_S_SYMB, "
                      "sum(H_QTY) AS q FROM E_HOLDING GROUP BY H_CA_ID, H_S_SYMB) h ON HS_CA_ID = H_CA_ID "
                      "AND HS_S_SYMB = H_S_SYMB WHERE coalesce(HS_QTY, 0) <> coalesce(q, 0)"),
              0);

    {
        const Session s = RunSteps(test, {steps["refresh"]}, database);
        EXPECT_EQ(s.agent, 0) << s.err;
        EXPECT_EQ(s.console, 0) << s.out << s.err;
    }
    EXPECT_EQ(PgCount(database, "SELECT count(*) FROM E_SETTLEMENT WHERE SE_T_ID > 172800"), 0);
    EXPECT_EQ(PgCount(database, "SELECT count(*) FROM E_TRADE"), 172800);

}

}  // namespace
}  // namespace e2e
