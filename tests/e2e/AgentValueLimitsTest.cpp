// Values the agent cannot hold, through the console and the agent: script
// values too large to allocate fail their job while the agent, under a
// limit on its memory, goes on to the next test; numbers out of range in a
// test definition are refused before anything of the test runs.
#include "E2ESession.h"
#include "Sanitizers.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <map>
#include <sstream>


namespace e2e {
namespace {

using json = nlohmann::ordered_json;

// What the agent may map beyond what it maps once connected: room for a
// user's thread and connection and a value of 180 MB, not for a copy of it.
const unsigned long long kAgentHeadroom = 388ULL << 20;

// Limits the address space of a running process to what it maps now and
// headroom bytes more.
bool LimitAddressSpace(pid_t pid, unsigned long long headroom)
{
    std::istringstream statm(ReadFile("/proc/" + std::to_string(pid) + "/statm"));
    unsigned long long pages = 0;
    if (!(statm >> pages))
        return false;
    const unsigned long long limit = pages * static_cast<unsigned long long>(::sysconf(_SC_PAGESIZE)) + headroom;
    return std::system(("prlimit --pid " + std::to_string(pid) + " --as=" + std::to_string(limit)).c_str()) == 0;
}

json SqlJob(const std::string& name, const std::string& sql)
{
    return {{"class", "CSQLStatementXact"}, {"properties", {{"NAME", name}, {"SQL", sql}}}};
}

std::string TestMessage(const std::string& name, const json& jobs)
{
    const json test{{"name", name}, {"profile", PgPlainProfile()}, {"iterations", 1}, {"jobs", jobs}};
    return json{{"type", "test"}, {"test", test}}.dump() + "\n";
}

TEST(AgentValueLimits, ScriptValuesTooLargeFailTheirJobAndTheAgentUnderAMemoryLimitGoesOn)
{
    if (kxtest::UnderSanitizer())
        GTEST_SKIP() << "the sanitizer's allocator does not throw";
    TempDir dir;
    FakeConsole console;
    WriteAgentConfig(dir / "home", 2);
    Process agent({BinDir() + "/zrvagent", "-c", "127.0.0.1", "-p", std::to_string(console.Port())},
                  {{"HOME", dir / "home"}}, dir.Path(), "agent");
    ASSERT_TRUE(console.Accept(30000)) << agent.Stderr();
    ASSERT_TRUE(LimitAddressSpace(agent.Pid(), kAgentHeadroom));

    const json jobs = json::array({SqlJob("random text", "SELECT '$KXRandStr(45000000, ALPHA)'"),
                       SqlJob("wide format", "SELECT '$KXFormat(%45000000d, 1)'"),
                       SqlJob("longest text", "SELECT '$KXRandStr(2147483647, ALPHA)'"),
                       SqlJob("plain", "SELECT 1")});
    ASSERT_TRUE(console.Send(TestMessage("huge values", jobs)));
    std::string finished, logs;
    ASSERT_TRUE(console.WaitFor("finished", finished, 120000, &logs)) << agent.Stderr();
    const json outcome = json::parse(finished);
    EXPECT_EQ(outcome["status"], "failed") << finished;
    EXPECT_EQ(outcome["totals"]["executions"], 4) << finished;
    EXPECT_EQ(outcome["totals"]["failures"], 3) << finished;
    for (const char* expected :
         {"SCRIPT ERROR> $KXRandStr at position 9: there is not enough memory for its value.",
          "SCRIPT ERROR> $KXFormat at position 9: there is not enough memory for its value.",
          "SCRIPT ERROR> $KXRandStr at position 9: a text of 2147483647 characters is longer than a script value "
          "may be (50331648 characters)."})
        EXPECT_NE(logs.find(expected), std::string::npos) << expected << "\n" << logs;

    // The agent is alive and runs the next test.
    ASSERT_TRUE(console.Send(TestMessage("after", json::array({SqlJob("plain", "SELECT 2")}))));
    ASSERT_TRUE(console.WaitFor("finished", finished, 60000)) << agent.Stderr();
    EXPECT_EQ(json::parse(finished)["status"], "completed") << finished;
    EXPECT_TRUE(agent.Running());
}

// TPC-C tables with three warehouses' rows, in a database of their own.
class RefreshTables {
public:
    RefreshTables()
    {
        const char* const tables[] = {
            "C_Warehouse (w_id int)", "C_District (d_w_id int)", "C_Customer (c_w_id int)",
            "C_History (h_w_id int, h_data text)", "C_New_Order (no_o_id int, no_w_id int)",
            "C_Order (o_id int, o_w_id int)", "C_Order_Line (ol_o_id int, ol_w_id int)", "C_Item (i_id int)",
            "C_Stock (s_w_id int)"};
        for (const char* table : tables)
            PgQuery(database, std::string("CREATE TABLE ") + table);
        PgQuery(database, "INSERT INTO C_Warehouse VALUES (1), (2), (3)");
        PgQuery(database, "INSERT INTO C_Stock VALUES (1), (2), (3)");
        PgQuery(database, "INSERT INTO C_Customer VALUES (1), (2), (3)");
    }
    long long Rows() const
    {
        return PgCount(database, "SELECT (SELECT count(*) FROM C_Warehouse) + (SELECT count(*) FROM C_Stock) + "
                                 "(SELECT count(*) FROM C_Customer)");
    }

    const PgDatabase own{"kx_e2e_limits_"};
    const std::string& database = own.Name();
};

TEST(AgentValueLimits, NumbersOutOfRangeInATestAreRefusedBeforeAnythingRuns)
{
    RefreshTables tables;
    ASSERT_EQ(tables.Rows(), 9);
    const std::vector<int> refresh{901, 902, 903, 904, 905, 906, 907, 908, 909};
    const struct {
        const char* what;
        json changes;
        const char* reason;
    } cases[] = {
        // Once every table was emptied and the test completed.
        {"refresh scale 1e10", {{"refresh_scale", 1e10}},
         "'refresh_scale' must be a number from 0 to 2147483647."},
        {"refresh scale 1e300", {{"refresh_scale", 1e300}},
         "'refresh_scale' must be a number from 0 to 2147483647."},
        {"refresh end 1e10", {{"refresh_to_scale", 1e10}},
         "'refresh_to_scale' must be a number from 0 to 2147483647."},
        // 2^32 + 901 once ran job 901.
        {"job id beyond an int", {{"benchmark", {{"library", "tpcc_pgsql"}, {"jobs", {4294968197LL}}}}},
         "'benchmark.jobs' must list whole numbers from -2147483648 to 2147483647."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        json test{{"name", "refresh"},
                  {"profile", PgPlainProfile()},
                  {"iterations", 1},
                  {"benchmark", {{"library", "tpcc_pgsql"}, {"jobs", refresh}}}};
        test["profile"]["settings"]["DATABASE"] = tables.database;
        test.update(c.changes);
        TempDir dir;
        WriteFile(dir / "test.json", test.dump(2));
        // The console applies the agent's rules before any agent comes.
        Process console({BinDir() + "/zrvconsole", "--port", "0", "--wait", "1", "--results", dir / "results",
                         dir / "test.json"},
                        {}, dir.Path(), "console");
        EXPECT_EQ(console.Wait(30000), 2) << console.Stdout() << console.Stderr();
        EXPECT_NE(console.Stderr().find(c.reason), std::string::npos) << console.Stderr();
        EXPECT_EQ(tables.Rows(), 9);
    }
}

// The rows of each table.
std::map<std::string, long long> RowCounts(const std::string& database, const std::vector<std::string>& tables)
{
    std::map<std::string, long long> counts;
    for (const std::string& table : tables)
        counts[table] = PgCount(database, "SELECT count(*) FROM " + table);
    return counts;
}

// A refresh with an end beyond what the keys hold is refused by every job,
// and no table changes: TPC-H's Nation and Region (once emptied), TPC-E's
// fixed tables and the tables its truncate and reload jobs empty. The
// message shows the value as given.
TEST(AgentValueLimits, ARefusedRefreshChangesNoTable)
{
    const struct {
        const char* library;
        std::vector<int> create, load;
        std::vector<std::string> rowsByHand;   // statements that fill tables no load fills here
        std::vector<int> refresh;
        std::vector<std::string> tables;
        const char* bound;
    } cases[] = {
        {"tpch_pgsql",
         {101, 102, 103, 104, 105, 106, 107, 108},
         {401, 402, 403, 404, 405, 406, 407, 408},
         {},
         {901, 902, 903, 904, 905, 906, 907, 908},
         {"H_Part", "H_Supplier", "H_Partsupp", "H_Customer", "H_Order", "H_Lineitem", "H_Nation", "H_Region"},
         "214748.3647"},
        {"tpce_pgsql",
         {112, 113, 118, 121, 122, 124, 128, 131, 132, 133, 107, 117},
         {412, 413, 418, 421, 422, 424, 428, 431, 432, 433},
         {"INSERT INTO E_HOLDING_SUMMARY VALUES (1, 'AAA', 100)",
          "INSERT INTO E_TRADE_REQUEST VALUES (1, 'TMB', 'AAA', 100, 20, 1)"},
         {901, 902, 903, 904, 905, 906, 907, 908, 909, 918, 931, 932},
         {"E_CHARGE", "E_COMMISSION_RATE", "E_TRADE_TYPE", "E_DAILY_MARKET", "E_EXCHANGE", "E_INDUSTRY", "E_SECTOR",
          "E_STATUS_TYPE", "E_TAXRATE", "E_ZIP_CODE", "E_HOLDING_SUMMARY", "E_TRADE_REQUEST"},
         "214748.364"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.library);
        const PgDatabase own("kx_e2e_refused_");
        const std::string& database = own.Name();
        json test{{"name", "refresh"}, {"profile", PgPlainProfile()}, {"iterations", 1}, {"scale", 0.01}};
        test["profile"]["settings"]["DATABASE"] = database;
        test["steps"] = {{{"name", "create"}, {"benchmark", {{"library", c.library}, {"jobs", c.create}}}},
                         {{"name", "load"}, {"benchmark", {{"library", c.library}, {"jobs", c.load}}}}};
        {
            TempDir dir;
            WriteFile(dir / "test.json", test.dump(2));
            const Session s = RunConsole(dir, dir / "test.json", {});
            ASSERT_EQ(s.console, 0) << s.out << s.err;
        }
        for (const std::string& sql : c.rowsByHand)
            PgQuery(database, sql);
        const std::map<std::string, long long> before = RowCounts(database, c.tables);
        for (const auto& table : before)
            EXPECT_GT(table.second, 0) << table.first;

        test.erase("steps");
        test["refresh_to_scale"] = 214748.3648;
        test["benchmark"] = {{"library", c.library}, {"jobs", c.refresh}};
        TempDir dir;
        WriteFile(dir / "test.json", test.dump(2));
        const Session s = RunConsole(dir, dir / "test.json", {});
        EXPECT_EQ(s.console, 1) << s.out << s.err;
        EXPECT_EQ(s.summary.value("totals", json::object()).value("failures", 0LL),
                  static_cast<long long>(c.refresh.size()))
            << s.summary.dump(2);
        const std::string log = ReadFile(ResultsFolder(dir) + "/log.txt");
        EXPECT_NE(log.find(std::string("the refresh value 214748.3648 is out of range: it must be from 0 to ") +
                           c.bound),
                  std::string::npos)
            << log;
        EXPECT_EQ(RowCounts(database, c.tables), before);
    }
}

}  // namespace
}  // namespace e2e
