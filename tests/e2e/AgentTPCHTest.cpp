// The shipped TPC-H test (examples/tpch.json) at scale 0.01 through the
// console and the agent, in a database of its own: the tables are created,
// loaded in two sets and indexed, one stream of the 22 queries runs, and the
// refresh cuts the tables back to the rows of a smaller scale.
#include "E2ESession.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>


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
            step["refresh_scale"] = 0.005;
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

    // The refresh kept the rows of scale 0.005.
    EXPECT_EQ(PgCount(database, "SELECT count(*) FROM H_Part"), 1000);
    EXPECT_EQ(PgCount(database, "SELECT count(*) FROM H_Lineitem"), 30000);
    EXPECT_EQ(PgCount(database, "SELECT count(*) FROM H_Nation"), 25);
    EXPECT_EQ(PgCount(database, "SELECT count(*) FROM pg_indexes WHERE indexname LIKE 'h\\_%'"), 16);

}

}  // namespace
}  // namespace e2e
