/*
 * Runs a test file through a console and an agent process, and reads and manages PostgreSQL
 * databases on the test server through libpq. RunConsole starts the console first, since the agent
 * needs its port, and gathers both exit codes, the output and the parsed summary into a Session.
 * The profile functions build the connection settings that such test files embed. PgCount,
 * PgTableDigests and PgDatabase go through PgQuery, which opens and closes a connection for each
 * statement, so no session state carries over between calls.
 */
#include "E2ESession.h"

#include "TestServices.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <iostream>

#include <unistd.h>

namespace e2e {

Session RunConsole(const TempDir& dir, const std::string& file, const std::map<std::string, std::string>& env,
                   const std::map<std::string, std::string>& agentEnv)
{
    ConsoleRun console = StartConsole(dir, file, env);
    EXPECT_GT(console.port, 0) << console.process->Stderr();
    WriteAgentConfig(dir / "home", 10);
    // HOME is set after the copy, so it wins over one in agentEnv: the agent must find the
    // configuration just written there.
    std::map<std::string, std::string> agentEnvironment = agentEnv;
    agentEnvironment["HOME"] = dir / "home";
    Process agent({BinDir() + "/zrvagent", "-s", "-p", std::to_string(console.port)}, agentEnvironment, dir.Path(),
                  "agent");
    Session s;
    // The console is waited for first because the agent, started with -s, ends after it. A process
    // that overruns its time is killed and leaves -1 here.
    s.console = console.process->Wait(300000);
    s.agent = agent.Wait(30000);
    s.out = console.process->Stdout();
    s.err = console.process->Stderr() + agent.Stderr();
    const std::string summary = ReadFile(ResultsFolder(dir) + "/summary.json");
    // Parsing empty text would throw, so without a summary the field stays null.
    if (!summary.empty())
        s.summary = nlohmann::ordered_json::parse(summary);
    return s;
}

nlohmann::ordered_json FewSelectsTest(const std::string& name)
{
    return nlohmann::ordered_json{
        {"name", name},
        {"profile", PgPlainProfile()},
        {"iterations", 3},
        {"jobs", {{{"class", "CSQLStatementXact"}, {"properties", {{"NAME", "n"}, {"SQL", "SELECT 1"}}}}}}};
}

void ExpectTheNextConsoleCompletes(const TempDir& dir, int port, const std::string& name, Process& agent)
{
    // The name also picks the output files and results folder, so one other than "console" keeps
    // an earlier console's results intact.
    WriteFile(dir / (name + ".json"), FewSelectsTest("next").dump());
    ConsoleRun next = StartConsole(dir, dir / (name + ".json"), Shell(), port, name);
    ASSERT_EQ(next.port, port) << next.process->Stdout() << next.process->Stderr();
    const int exit = next.process->Wait(60000);
    // With exceptions off, bad or empty text gives a discarded value, which is_object() below
    // turns into a failed expectation.
    const nlohmann::json summary =
        nlohmann::json::parse(ReadFile(ResultsFolder(dir, name) + "/summary.json"), nullptr, false);
    std::cout << "[ FIGURES  ] the next console: exit " << exit << ", "
              << (summary.is_object() ? summary.value("status", "") : "no summary") << std::endl;
    EXPECT_EQ(exit, 0) << next.process->Stdout() << next.process->Stderr() << Tail(agent.Stderr());
    EXPECT_TRUE(summary.is_object() && summary.value("status", "") == "completed") << summary.dump();
}

nlohmann::ordered_json PgPlainProfile()
{
    const kxtest::ServerSettings s = kxtest::PostgreSQL();
    return {{"driver", 21},
            {"settings",
             {{"SERVER", s.host}, {"PORT", s.port}, {"DATABASE", s.database}, {"USER", s.user},
              {"PASSWORD", s.password}}}};
}

nlohmann::ordered_json PgProfileThrough(const std::string& port)
{
    nlohmann::ordered_json profile = PgPlainProfile();
    profile["settings"]["SERVER"] = "127.0.0.1";
    profile["settings"]["PORT"] = port;
    return profile;
}

Rows PgQuery(const std::string& database, const std::string& sql)
{
    const kxtest::ServerSettings s = kxtest::PostgreSQL();
    const char* keys[] = {"host", "port", "user", "password", "dbname", nullptr};
    const char* values[] = {s.host.c_str(), s.port.c_str(), s.user.c_str(), s.password.c_str(),
                            database.empty() ? s.database.c_str() : database.c_str(), nullptr};
    PGconn* conn = PQconnectdbParams(keys, values, 0);
    Rows rows;
    PGresult* r = PQexec(conn, sql.c_str());
    // Statements that return no rows, such as CREATE DATABASE, end as PGRES_COMMAND_OK and give
    // empty Rows without a failure.
    if (PQresultStatus(r) == PGRES_TUPLES_OK) {
        for (int i = 0; i < PQntuples(r); ++i) {
            rows.emplace_back();
            // A NULL field arrives as an empty string. The texts are copied before PQclear frees
            // them.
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

// A failed query also gives -1, besides its test failure; text that isn't a number gives 0.
long long PgCount(const std::string& database, const std::string& sql)
{
    const Rows rows = PgQuery(database, sql);
    return rows.empty() ? -1 : std::atoll(rows[0][0].c_str());
}

std::map<std::string, std::string> PgTableDigests(const std::string& database, const std::string& pattern)
{
    std::map<std::string, std::string> digests;
    for (const auto& row : PgQuery(database, "SELECT tablename FROM pg_tables WHERE schemaname = 'public' AND "
                                             "tablename ILIKE '" + pattern + "' ORDER BY 1")) {
        const std::string& table = row[0];
        // Sorting the rows by their text makes the digest independent of storage order. An empty
        // table gives "0:", as string_agg over no rows is NULL and coalesce makes it empty.
        const Rows digest = PgQuery(database, "SELECT count(*) || ':' || coalesce(md5(string_agg(t::text, '|' "
                                              "ORDER BY t::text)), '') FROM " + table + " t");
        digests[table] = digest.empty() ? "?" : digest[0][0];
    }
    return digests;
}

// Prefix "kx_" in process 4321 gives "kx_4321", so two objects alive at once in a process need
// different prefixes. Both statements run in the default database, since PostgreSQL can't drop the
// one a session is connected to.
PgDatabase::PgDatabase(const std::string& prefix) : m_szName(prefix + std::to_string(::getpid()))
{
    PgQuery("", "DROP DATABASE IF EXISTS " + m_szName + " WITH (FORCE)");
    PgQuery("", "CREATE DATABASE " + m_szName);
}

// FORCE ends sessions still connected, which would otherwise make the drop fail.
PgDatabase::~PgDatabase() { PgQuery("", "DROP DATABASE IF EXISTS " + m_szName + " WITH (FORCE)"); }

}  // namespace e2e
