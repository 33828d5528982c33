// Statement kinds and values through the console and the agent against the
// real MariaDB server, each statement a job with result pages: its count,
// its failures with the server's text, and its pages.
#include "E2EMaria.h"
#include "E2EProcess.h"
#include "E2ESession.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <string>
#include <vector>

namespace e2e {
namespace {

using json = nlohmann::ordered_json;

// The lines of the log that start with the level's name and hold text.
std::vector<std::string> LogLines(const std::string& log, const std::string& level, const std::string& text)
{
    std::vector<std::string> found;
    size_t from = 0;
    while (from < log.size()) {
        size_t end = log.find('\n', from);
        if (end == std::string::npos)
            end = log.size();
        const std::string line = log.substr(from, end - from);
        if (line.compare(0, level.size() + 1, level + " ") == 0 && line.find(text) != std::string::npos)
            found.push_back(line);
        from = end + 1;
    }
    return found;
}

struct Case {
    const char* name;
    std::string procedure;              // the body of the procedure {p} names; empty: none
    std::string sql;
    int iterations;
    int count, failures;
    std::string failure;                // in each failure's log line
    std::vector<std::string> pageHolds; // in each page (one per execution)
    bool losesConnection = false;       // at preparation: the user ends saying it lost its connection
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class AgentStatementKindsMySQL : public ::testing::TestWithParam<Case> {};

// One user runs the case's statement; a procedure it calls is the test's
// own.
TEST_P(AgentStatementKindsMySQL, CountsFailsAndWritesPagesAsTheServerAnswers)
{
    const Case& c = GetParam();
    const std::string procedure = "kx_e2e_p" + std::to_string(::getpid());
    Maria db;
    std::string sql = c.sql;
    const size_t limit = sql.find("{limit}");
    if (limit != std::string::npos)
        sql.replace(limit, 7, std::to_string(db.Count("SELECT @@max_allowed_packet")));
    if (!c.procedure.empty()) {
        db.Execute("DROP PROCEDURE IF EXISTS " + procedure);
        db.Execute("CREATE PROCEDURE " + procedure + "() BEGIN " + c.procedure + "; END");
        sql.replace(sql.find("{p}"), 3, procedure);
    }
    const json job{{"class", "CSQLStatementXact"}, {"properties", {{"NAME", "kind"}, {"SQL", sql}}}};
    const json test{{"name", "kinds"},           {"profile", MariaProfile()}, {"users", 1},
                    {"iterations", c.iterations}, {"output_results", true},    {"jobs", {job}}};
    TempDir dir;
    WriteFile(dir / "kinds.json", test.dump(2));
    const Session s = RunConsole(dir, dir / "kinds.json", {});
    if (!c.procedure.empty())
        db.Execute("DROP PROCEDURE " + procedure);

    const std::string log = ReadFile(ResultsFolder(dir) + "/log.txt");
    EXPECT_EQ(s.console, c.failures ? 1 : 0) << s.out << s.err;
    EXPECT_EQ(s.agent, 0) << s.err;
    ASSERT_EQ(s.summary["jobs"].size(), 1u) << s.summary.dump(2);
    EXPECT_EQ(s.summary["jobs"][0]["count"], c.count) << s.summary.dump(2) << log;
    EXPECT_EQ(s.summary["jobs"][0]["failures"], c.failures) << s.summary.dump(2) << log;
    if (!c.failure.empty()) {
        EXPECT_EQ(LogLines(log, "ERROR", c.failure).size(), static_cast<size_t>(c.failures)) << log;
    }

    if (c.losesConnection) {
        std::vector<std::string> lost = LogLines(log, "ERROR", "lost its connection");
        const std::vector<std::string> critical = LogLines(log, "CRITICAL", "lost its connection");
        lost.insert(lost.end(), critical.begin(), critical.end());
        ASSERT_EQ(lost.size(), 1u) << log;
        EXPECT_NE(lost[0].find(c.failure), std::string::npos) << lost[0];
    }

    const std::vector<std::string> pages = Files(ResultsFolder(dir) + "/pages");
    // A statement that was never prepared has no page.
    ASSERT_EQ(static_cast<int>(pages.size()), c.losesConnection ? 0 : c.count) << s.summary.dump(2) << log;
    for (const std::string& file : pages) {
        const std::string page = ReadFile(file);
        EXPECT_EQ(Count(page, "<column "), Count(page, "</column>")) << page;
        EXPECT_EQ(page.substr(page.size() - 15), "</body></html>\n") << page;
        for (const std::string& text : c.pageHolds)
            EXPECT_NE(page.find(text), std::string::npos) << text << "\n" << page;
    }
}

const std::string kZeroByteValue("<column name=\"B\">A\0B\0</column>", 30);

INSTANTIATE_TEST_SUITE_P(
    Kinds, AgentStatementKindsMySQL,
    ::testing::Values(
        Case{"CallWithRows", "SELECT 1 AS A UNION ALL SELECT 2; SELECT 'later' AS L", "CALL {p}()", 2, 2, 0, "",
             {"<column name=\"A\">1</column>", "<column name=\"A\">2</column>", "<Rows>2</Rows>"}},
        Case{"CallWithRowsThenSignal",
             "SELECT 1 AS A; SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'kx e2e after the rows'", "CALL {p}()", 2, 2,
             2, "kx e2e after the rows",
             {"<column name=\"A\">1</column>", "<Status><![CDATA[Error - kx e2e after the rows]]></Status>"}},
        Case{"CallSelectingAMissingTable", "SELECT 1 AS A; SELECT * FROM kx_e2e_no_such_table", "CALL {p}()", 2, 2, 2,
             "kx_e2e_no_such_table' doesn't exist",
             {"<column name=\"A\">1</column>", "kx_e2e_no_such_table' doesn't exist]]></Status>"}},
        Case{"DoubleOf1e200", "", "SELECT 1e200 AS D", 2, 2, 0, "",
             {"<column name=\"D\">" + std::to_string(1e200) + "</column>"}},
        Case{"ZeroByteValue", "", "SELECT X'41004200' AS B, 'after' AS C", 2, 2, 0, "",
             {kZeroByteValue, "<column name=\"C\">after</column>"}},
        // The server closes the connection of a statement over its
        // max_allowed_packet (here by a few bytes, which the client has
        // sent before the server reads past its limit): the user ends with
        // one error naming the lost connection, and sends nothing more.
        Case{"StatementOverMaxAllowedPacket", "", "SELECT LENGTH('$KXRandStr({limit}, NUM)')", 2, 1, 1,
             "Got a packet bigger than 'max_allowed_packet' bytes", {}, true}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
