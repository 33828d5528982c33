// The shipped TPC-C test (examples/tpcc.json) at one warehouse and a few
// seconds, through the console and the agent, in a database of its own:
// the tables are created and loaded, the mix runs and leaves the database
// consistent, and the refresh takes the run's rows out again.
#include "E2EProcess.h"
#include "TPCCPgConsistency.h"
#include "TestServices.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

namespace e2e {
namespace {

using json = nlohmann::ordered_json;
typedef std::vector<std::vector<std::string>> Rows;

// Every row of a query in the database, as texts.
Rows Query(const std::string& database, const std::string& sql)
{
    const kxtest::ServerSettings s = kxtest::PostgreSQL();
    const char* keys[] = {"host", "port", "user", "password", "dbname", nullptr};
    const char* values[] = {s.host.c_str(), s.port.c_str(), s.user.c_str(), s.password.c_str(),
                            database.empty() ? s.database.c_str() : database.c_str(), nullptr};
    PGconn* conn = PQconnectdbParams(keys, values, 0);
    Rows rows;
    PGresult* r = PQexec(conn, sql.c_str());
    if (PQresultStatus(r) == PGRES_TUPLES_OK) {
        for (int i = 0; i < PQntuples(r); ++i) {
            rows.emplace_back();
            for (int j = 0; j < PQnfields(r); ++j)
                rows.back().push_back(PQgetvalue(r, i, j));
        }
    } else if (PQresultStatus(r) != PGRES_COMMAND_OK) {
        ADD_FAILURE() << sql << ": " << PQerrorMessage(conn);
    }
    PQclear(r);
    PQfinish(conn);
    return rows;
}

long long Count(const std::string& database, const std::string& sql)
{
    const Rows rows = Query(database, sql);
    return rows.empty() ? -1 : std::atoll(rows[0][0].c_str());
}

struct Session {
    int console = -1, agent = -1;
    std::string out, err;
    json summary;
};

// Runs the test file through a console and an agent with auto-shutdown.
Session RunConsole(const TempDir& dir, const std::string& file, const std::string& database)
{
    ConsoleRun console = StartConsole(dir, file, {{"KX_PG_DATABASE", database}});
    EXPECT_GT(console.port, 0) << console.process->Stderr();
    WriteAgentConfig(dir / "home", 10);
    Process agent({BinDir() + "/zrvagent", "-s", "-p", std::to_string(console.port)}, {{"HOME", dir / "home"}},
                  dir.Path(), "agent");
    Session s;
    s.console = console.process->Wait(300000);
    s.agent = agent.Wait(30000);
    s.out = console.process->Stdout();
    s.err = console.process->Stderr() + agent.Stderr();
    const std::string summary = ReadFile(ResultsFolder(dir) + "/summary.json");
    if (!summary.empty())
        s.summary = json::parse(summary);
    return s;
}

TEST(AgentTPCC, TheExampleCreatesLoadsRunsAndRefreshesOneWarehouse)
{
    const std::string database = "kx_tpcc_e2e_" + std::to_string(::getpid());
    Query("", "DROP DATABASE IF EXISTS " + database);
    Query("", "CREATE DATABASE " + database);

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

    {
        TempDir dir;
        WriteFile(dir / "tpcc.json", tpcc.dump(2));
        const Session s = RunConsole(dir, dir / "tpcc.json", database);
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
        EXPECT_GT(s.summary["per_minute"]["New Order Transaction"].get<double>(), 0.0);
        EXPECT_NE(s.out.find("New Order Transaction per minute: "), std::string::npos) << s.out;
        EXPECT_NE(s.out.find("Step 'load' completed"), std::string::npos) << s.out;
    }
    EXPECT_EQ(Count(database, "SELECT count(*) FROM C_Stock"), 100000);
    EXPECT_GT(Count(database, "SELECT count(*) FROM C_Order WHERE o_id > 3000"), 0);
    EXPECT_GT(Count(database, "SELECT count(*) FROM C_History WHERE h_data LIKE '%$$$$%'"), 0);
    for (const std::string& v :
         tpccpg::ConsistencyViolations([&](const char* sql) { return Query(database, sql); }))
        ADD_FAILURE() << v;

    {
        TempDir dir;
        WriteFile(dir / "refresh.json", refreshOnly.dump(2));
        const Session s = RunConsole(dir, dir / "refresh.json", database);
        EXPECT_EQ(s.console, 0) << s.out << s.err;
    }
    EXPECT_EQ(Count(database, "SELECT count(*) FROM C_Order WHERE o_id > 3000"), 0);
    EXPECT_EQ(Count(database, "SELECT count(*) FROM C_Order_Line WHERE ol_o_id > 3000"), 0);
    EXPECT_EQ(Count(database, "SELECT count(*) FROM C_History WHERE h_data LIKE '%$$$$%'"), 0);
    EXPECT_EQ(Count(database, "SELECT count(*) FROM C_Warehouse"), 1);

    Query("", "DROP DATABASE IF EXISTS " + database + " WITH (FORCE)");
}

}  // namespace
}  // namespace e2e
