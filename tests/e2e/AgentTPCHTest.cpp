// The shipped TPC-H test (examples/tpch.json) at scale 0.01 through the
// console and the agent, in a database of its own: the tables are created,
// loaded in two sets and indexed, one stream of the 22 queries runs, and the
// refresh cuts the tables back to the rows of a smaller scale.
#include "E2EProcess.h"
#include "TestServices.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

namespace e2e {
namespace {

using json = nlohmann::ordered_json;

long long Count(const std::string& database, const std::string& sql)
{
    const kxtest::ServerSettings s = kxtest::PostgreSQL();
    const char* keys[] = {"host", "port", "user", "password", "dbname", nullptr};
    const char* values[] = {s.host.c_str(), s.port.c_str(), s.user.c_str(), s.password.c_str(),
                            database.empty() ? s.database.c_str() : database.c_str(), nullptr};
    PGconn* conn = PQconnectdbParams(keys, values, 0);
    PGresult* r = PQexec(conn, sql.c_str());
    long long n = -1;
    if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0)
        n = std::atoll(PQgetvalue(r, 0, 0));
    else if (PQresultStatus(r) != PGRES_COMMAND_OK)
        ADD_FAILURE() << sql << ": " << PQerrorMessage(conn);
    PQclear(r);
    PQfinish(conn);
    return n;
}

TEST(AgentTPCH, TheExampleLoadsQueriesAndRefreshes)
{
    const std::string database = "kx_tpch_e2e_" + std::to_string(::getpid());
    Count("", "DROP DATABASE IF EXISTS " + database);
    Count("", "CREATE DATABASE " + database);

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
    ConsoleRun console = StartConsole(dir, dir / "tpch.json", {{"KX_PG_DATABASE", database}});
    ASSERT_GT(console.port, 0) << console.process->Stderr();
    WriteAgentConfig(dir / "home", 10);
    Process agent({BinDir() + "/zrvagent", "-s", "-p", std::to_string(console.port)}, {{"HOME", dir / "home"}},
                  dir.Path(), "agent");
    const int status = console.process->Wait(300000);
    EXPECT_EQ(agent.Wait(30000), 0) << agent.Stderr();
    const std::string out = console.process->Stdout();
    ASSERT_EQ(status, 0) << out << console.process->Stderr() << agent.Stderr();

    const json summary = json::parse(ReadFile(ResultsFolder(dir) + "/summary.json"));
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
    EXPECT_EQ(Count(database, "SELECT count(*) FROM H_Part"), 1000);
    EXPECT_EQ(Count(database, "SELECT count(*) FROM H_Lineitem"), 30000);
    EXPECT_EQ(Count(database, "SELECT count(*) FROM H_Nation"), 25);
    EXPECT_EQ(Count(database, "SELECT count(*) FROM pg_indexes WHERE indexname LIKE 'h\\_%'"), 16);

    Count("", "DROP DATABASE IF EXISTS " + database + " WITH (FORCE)");
}

}  // namespace
}  // namespace e2e
