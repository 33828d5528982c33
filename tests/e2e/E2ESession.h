// A test file run through a console and an agent with auto-shutdown, and
// the rows of a query in a PostgreSQL database of the test server.
#pragma once

#include "E2EProcess.h"

#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <vector>

namespace e2e {

struct Session {
    int console = -1, agent = -1;
    std::string out, err;
    nlohmann::ordered_json summary;
};

// Runs the test file; env adds to the console's environment, agentEnv to the
// agent's.
Session RunConsole(const TempDir& dir, const std::string& file, const std::map<std::string, std::string>& env,
                   const std::map<std::string, std::string>& agentEnv = {});

// A test of a few executions (SELECT 1) on the PostgreSQL test server.
nlohmann::ordered_json FewSelectsTest(const std::string& name);

// A test of a few executions on the PostgreSQL test server, through a
// console of that name on the port, which the agent waiting for a console
// takes: expects it to complete.
void ExpectTheNextConsoleCompletes(const TempDir& dir, int port, const std::string& name, Process& agent);

// The connection profile of the test server's PostgreSQL database with its
// values, for a console of the test's own, which expands nothing.
nlohmann::ordered_json PgPlainProfile();
// The same, reached through a loopback relay or proxy of the test's own
// listening on the port.
nlohmann::ordered_json PgProfileThrough(const std::string& port);

typedef std::vector<std::vector<std::string>> Rows;
// Every row of the query in the database (the server's default database
// when empty), as texts; a failing statement is a test failure.
Rows PgQuery(const std::string& database, const std::string& sql);
// The first column of the first row as a number; -1 without a row.
long long PgCount(const std::string& database, const std::string& sql);
// Every table of the database whose name is LIKE the pattern (without
// regard to case), with its row count and a digest of its rows that does
// not depend on their order ("count:md5").
std::map<std::string, std::string> PgTableDigests(const std::string& database, const std::string& pattern);

// A database of the test's own on the test server, named by the prefix and
// the process: made anew, and dropped when the test ends, whatever it found.
class PgDatabase {
public:
    explicit PgDatabase(const std::string& prefix);
    ~PgDatabase();
    PgDatabase(const PgDatabase&) = delete;
    PgDatabase& operator=(const PgDatabase&) = delete;

    const std::string& Name() const { return m_szName; }

private:
    std::string m_szName;
};

}  // namespace e2e
