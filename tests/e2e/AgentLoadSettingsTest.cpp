// A load is one load, as users start, kill, stop and resume it with the
// console and the agent: a table's rows come from one scale and one block
// size. A start, resume or set at other settings is refused before any
// row, naming the table and both values; a set that comes when every row is
// in ends at once; a load killed or stopped and started again with its own
// settings equals a fresh load, with one set or several, in one agent or
// several. TPC-H and TPC-C on PostgreSQL, with small scales and blocks.
#include "E2ELoadRun.h"
#include "E2ESession.h"

#include "TestServices.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <memory>
#include <sstream>
#include <thread>

namespace e2e {
namespace {

using json = nlohmann::ordered_json;

const std::vector<int> kCreate = {101, 102, 103, 104, 105, 106, 107, 108};
const std::vector<int> kLoad = {401, 402, 403, 404, 405, 406, 407, 408};
const std::vector<int> kLineitem = {406};
const char kBlocks[] = "LoadBlockSize=1000\n";

// A session of the test's own on the database that holds a table in SHARE
// mode while it lives: loaders wait at their next batch.
class TableHold {
public:
    TableHold(const std::string& database, const std::string& table)
    {
        const kxtest::ServerSettings s = kxtest::PostgreSQL();
        const char* keys[] = {"host", "port", "user", "password", "dbname", nullptr};
        const char* values[] = {s.host.c_str(), s.port.c_str(), s.user.c_str(), s.password.c_str(), database.c_str(),
                                nullptr};
        m_pConn = PQconnectdbParams(keys, values, 0);
        EXPECT_EQ(PQstatus(m_pConn), CONNECTION_OK) << PQerrorMessage(m_pConn);
        for (const std::string& sql : {std::string("BEGIN"), "LOCK TABLE " + table + " IN SHARE MODE"}) {
            PGresult* res = PQexec(m_pConn, sql.c_str());
            EXPECT_EQ(PQresultStatus(res), PGRES_COMMAND_OK) << PQerrorMessage(m_pConn);
            PQclear(res);
        }
    }
    ~TableHold() { PQfinish(m_pConn); }
    TableHold(const TableHold&) = delete;
    TableHold& operator=(const TableHold&) = delete;

private:
    PGconn* m_pConn;
};

bool HasProgressTable(const std::string& database)
{
    return PgCount(database, "SELECT count(*) FROM pg_tables WHERE tablename = 'kx_load_progress_14'") > 0;
}

// The keys of H_Lineitem recorded as loaded by runs above the version.
long long LineitemProgress(const std::string& database, long long above = 0)
{
    if (!HasProgressTable(database))
        return 0;
    return PgCount(database, "SELECT coalesce(sum(CAST(prop_value AS bigint)), 0) FROM kx_load_progress_14 WHERE "
                             "tablename = 'H_Lineitem' AND prop_name = 'TOTAL_LOADED_ROWS' AND version > " +
                                 std::to_string(above));
}

// The newest run of H_Lineitem recorded; 0 without.
long long LineitemRun(const std::string& database)
{
    if (!HasProgressTable(database))
        return 0;
    return PgCount(database, "SELECT coalesce(max(version), 0) FROM kx_load_progress_14 WHERE tablename = "
                             "'H_Lineitem'");
}

// The sessions on the database, once every agent's is gone.
bool AgentSessionsGone(const std::string& database)
{
    return WaitFor([&] {
        return PgCount("", "SELECT count(*) FROM pg_stat_activity WHERE datname = '" + database + "'") == 0;
    },
                   60000);
}

class AgentLoadSettings : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(AgentRun(BenchmarkTest("tpch", 0.02, kCreate), m_Database).Succeeded()); }

    // Starts the load's runs (each a test and its agent's settings), waits
    // until H_Lineitem is partly loaded and holds it, then ends them
    // (killed, or stopped from the console) while they wait for it. Every
    // agent's session is gone after.
    void Interrupt(const std::vector<std::pair<json, std::string>>& runs, bool bKill)
    {
        const long long before = LineitemRun(m_Database);
        std::vector<std::unique_ptr<AgentRun>> started;
        for (const auto& run : runs)
            started.emplace_back(new AgentRun(run.first, m_Database, run.second));
        ASSERT_TRUE(WaitFor([&] { return LineitemProgress(m_Database, before) > 0; }, 120000));
        {
            TableHold hold(m_Database, "H_Lineitem");
            for (auto& run : started)
                bKill ? run->Kill() : run->Stop();
        }
        ASSERT_TRUE(AgentSessionsGone(m_Database));
        ASSERT_GT(LineitemProgress(m_Database, before), 0);
        ASSERT_LT(PgCount(m_Database, "SELECT count(*) FROM H_Lineitem"), 120000) << "not complete";
    }

    // The test of a load of H_Lineitem at 0.02.
    static json Lineitem(int set = 1, int sets = 1) { return BenchmarkTest("tpch", 0.02, kLineitem, set, sets); }

    std::map<std::string, std::string> Lineitems() { return PgTableDigests(m_Database, "h\\_lineitem"); }

    const PgDatabase m_Own{"kx_load_settings_e2e_"};
    const std::string& m_Database = m_Own.Name();
};

// A load killed in H_Lineitem: starts at another block size or scale are
// refused before any row, naming both values, and leave the table and the
// recorded scale as they were; the start at its own settings completes it, and a start with
// another block size of the complete table is refused and changes nothing.
TEST_F(AgentLoadSettings, AResumeAtOtherSettingsIsRefusedAndAtItsOwnEqualsAFreshLoad)
{
    const auto& fresh = FreshLoad("tpch", 0.02, kCreate, kLineitem, "h\\_lineitem");
    ASSERT_NO_FATAL_FAILURE(Interrupt({{Lineitem(), kBlocks}}, true));
    const auto killed = Lineitems();
    const std::string scaleSql = "SELECT prop_name || '=' || prop_value FROM KX_PROPERTIES_14 ORDER BY 1";
    const Rows recorded = PgQuery(m_Database, scaleSql);
    ASSERT_NE(std::find(recorded.begin(), recorded.end(), std::vector<std::string>{"SCALE=0.02"}), recorded.end());
    const struct {
        const char* what;
        json test;
        const char* settings;
        const char* message;
    } refused[] = {
        {"blocks of 3000", Lineitem(), "LoadBlockSize=3000\n",
         "Table H_Lineitem holds rows of a load that has blocks of 1000 rows, and this load has blocks of 3000 rows "
         "(LoadBlockSize). Set LoadBlockSize to 1000 to go on with that load, or empty the table to load it in blocks "
         "of 3000 rows."},
        {"scale 0.01", BenchmarkTest("tpch", 0.01, kLineitem), kBlocks,
         "Table H_Lineitem holds rows of a load that is at scale 0.02 (120000 keys), and this load is at scale 0.01 "
         "(60000 keys). To load it at scale 0.01, drop and create the table (or empty it) and load it again."},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        AgentRun run(c.test, m_Database, c.settings);
        std::string log;
        nlohmann::json summary;
        EXPECT_EQ(run.Finish(log, summary), 1);
        EXPECT_NE(log.find(c.message), std::string::npos) << log;
        EXPECT_EQ(summary["totals"].value("failures", -1), 1) << summary.dump();
        EXPECT_EQ(Lineitems(), killed);
        EXPECT_EQ(PgQuery(m_Database, scaleSql), recorded);
    }
    ASSERT_TRUE(AgentRun(Lineitem(), m_Database, kBlocks).Succeeded());
    EXPECT_EQ(Lineitems(), fresh);

    AgentRun again(Lineitem(), m_Database, "LoadBlockSize=3000\n");
    std::string log;
    nlohmann::json summary;
    EXPECT_EQ(again.Finish(log, summary), 1);
    EXPECT_NE(log.find(refused[0].message), std::string::npos) << log;
    EXPECT_EQ(Lineitems(), fresh);
}

// Killed or stopped, with one set or two, in one agent or two, and started
// again as it was: the table equals a fresh load.
TEST_F(AgentLoadSettings, ALoadKilledOrStoppedAndStartedAgainEqualsAFreshLoad)
{
    const auto& fresh = FreshLoad("tpch", 0.02, kCreate, kLineitem, "h\\_lineitem");
    json twoUsers = Lineitem(1, 2);
    twoUsers["users"] = 2;
    const struct {
        const char* what;
        std::vector<std::pair<json, std::string>> runs;
        bool kill;
    } cases[] = {
        {"one set, stopped", {{Lineitem(), kBlocks}}, false},
        {"two sets of one agent, killed", {{twoUsers, kBlocks}}, true},
        {"two agents, killed", {{Lineitem(1, 2), kBlocks}, {Lineitem(2, 2), kBlocks}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PgQuery(m_Database, "TRUNCATE TABLE H_Lineitem");
        ASSERT_NO_FATAL_FAILURE(Interrupt(c.runs, c.kill));
        std::vector<std::unique_ptr<AgentRun>> again;
        for (const auto& run : c.runs)
            again.emplace_back(new AgentRun(run.first, m_Database, run.second));
        for (auto& run : again)
            EXPECT_TRUE(run->Succeeded());
        EXPECT_EQ(Lineitems(), fresh);
    }
}

// Two sets of one load at other scales, started together: the set whose
// scale is not its last set's is refused at every table before any row
// (joining, or at a table the last set completed first), and the tables
// are the last set's. TPC-H, and TPC-C's warehouses.
TEST_F(AgentLoadSettings, SetsOfAnotherScaleAreRefusedBeforeAnyRow)
{
    const struct {
        const char* what;
        const char* example;
        std::vector<int> create, load;
        double first, last;
        const char* tables;
    } cases[] = {
        {"TPC-H set 1 above its last set", "tpch", kCreate, kLoad, 0.01, 0.005, "h\\_%"},
        {"TPC-H set 1 below its last set", "tpch", kCreate, kLoad, 0.005, 0.01, "h\\_%"},
        {"TPC-C set 1 at 2 warehouses, its last set at 1", "tpcc", {101, 102, 103}, {401, 402, 403}, 2, 1, "c\\_%"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto& fresh = FreshLoad(c.example, c.last, c.create, c.load, c.tables);
        const PgDatabase own("kx_load_scales_e2e_");
        ASSERT_TRUE(AgentRun(BenchmarkTest(c.example, c.last, c.create), own.Name()).Succeeded());
        AgentRun first(BenchmarkTest(c.example, c.first, c.load, 1, 2), own.Name(), kBlocks);
        AgentRun last(BenchmarkTest(c.example, c.last, c.load, 2, 2), own.Name(), kBlocks);
        std::string log;
        nlohmann::json summary;
        EXPECT_EQ(first.Finish(log, summary), 1);
        const std::vector<std::string> errors = LogLines(log, "ERROR");
        EXPECT_EQ(errors.size(), c.load.size()) << log;
        // A table the last set loaded before set 1 came to it refuses set 1
        // as a start at another scale; both name the two scales.
        const auto scale = [](double value) {
            std::ostringstream text;
            text << "scale " << value << " (";
            return text.str();
        };
        for (const std::string& line : errors) {
            const bool joining = line.find("Set 1 of 2 cannot join the load of table ") != std::string::npos &&
                                 line.find("Give every agent of a load the same scale.") != std::string::npos;
            const bool complete = line.find(" holds rows of a load that is at ") != std::string::npos &&
                                  line.find("drop and create the table") != std::string::npos;
            EXPECT_TRUE((joining || complete) && line.find(scale(c.first)) != std::string::npos &&
                        line.find(scale(c.last)) != std::string::npos)
                << line;
        }
        EXPECT_TRUE(last.Succeeded());
        EXPECT_EQ(PgTableDigests(own.Name(), c.tables), fresh);
    }
}

// Set 3 of 3 loads every table; set 2 comes after the join bound and ends
// at once with success, saying why.
TEST_F(AgentLoadSettings, ASetThatComesWhenEveryRowIsInEndsAtOnce)
{
    const std::vector<int> load = {401, 407, 408};
    // Waiting out the bound would take 5 s.
    const std::string settings = std::string(kBlocks) + "LoadJoinBound=5\n";
    ASSERT_TRUE(AgentRun(BenchmarkTest("tpch", 0.02, load, 3, 3), m_Database, settings).Succeeded());
    std::this_thread::sleep_for(std::chrono::seconds(6));
    AgentRun late(BenchmarkTest("tpch", 0.02, load, 2, 3), m_Database, settings);
    std::string log;
    nlohmann::json summary;
    EXPECT_EQ(late.Finish(log, summary), 0) << log;
    for (const char* table : {"H_Part", "H_Nation", "H_Region"})
        EXPECT_NE(log.find(std::string("Table ") + table + " is loaded already: set 2 of 3 has no rows to load."),
                  std::string::npos)
            << log;
    EXPECT_LT(summary["totals"].value("elapsed_s", 1e9), 5.0) << summary.dump();
    EXPECT_EQ(PgTableDigests(m_Database, "h\\_part"), FreshLoad("tpch", 0.02, kCreate, {401}, "h\\_part"));
}

// A holdings load that did not complete starts again from its first row,
// but only at the scale that made the rows the tables hold: at another it
// is refused before any row, and the holdings keep naming the trades of
// their scale.
TEST(AgentLoadSettingsOfHoldings, ALoadAtAnotherScaleIsRefusedBeforeAnyRow)
{
    const PgDatabase own("kx_load_settings_holdings_e2e_");
    std::vector<int> create;
    for (int id = 101; id <= 133; ++id)
        create.push_back(id);
    const std::vector<int> holdings = {406};
    ASSERT_TRUE(AgentRun(BenchmarkTest("tpce", 0.005, create), own.Name()).Succeeded());
    ASSERT_TRUE(AgentRun(BenchmarkTest("tpce", 0.005, holdings), own.Name()).Succeeded());
    const auto loaded = PgTableDigests(own.Name(), "e\\_holding%");
    ASSERT_EQ(loaded.size(), 3u);

    AgentRun run(BenchmarkTest("tpce", 0.01, holdings), own.Name());
    std::string log;
    nlohmann::json summary;
    EXPECT_EQ(run.Finish(log, summary), 1) << log;
    EXPECT_NE(log.find("Table E_HOLDING_HISTORY holds rows of a load that is at scale 0.005 (86400 keys), and this "
                       "load is at scale 0.01 (172800 keys). To load it at scale 0.01, drop and create the table (or "
                       "empty it) and load it again."),
              std::string::npos)
        << log;
    EXPECT_EQ(PgTableDigests(own.Name(), "e\\_holding%"), loaded);
}

}  // namespace
}  // namespace e2e
