// The sets of one load in two agents, each run by a console of its own and
// given its set by the test definition (benchmark.set_number of set_count
// 2): they join one run whatever order they start in, a set that comes
// after the other has finished ends at once, and a set does not join an
// earlier, separate load of the table. TPC-H's H_Part at scale 0.05 (10,000
// rows in blocks of 500) on PostgreSQL. A set whose last set never comes
// waits the join bound once for its whole load, not once per table, and
// says once that it waits.
#include "E2ELoadRun.h"
#include "E2ESession.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>


#include <chrono>
#include <memory>
#include <set>
#include <thread>

namespace e2e {
namespace {

using json = nlohmann::ordered_json;

const long long kRows = 10000;
const char kProgress[] = "kx_load_progress_14";

// The agents of these loads have blocks of 500 rows; settings adds to
// their configuration.
std::unique_ptr<AgentRun> StartRun(const json& test, const std::string& database, const std::string& settings = "")
{
    return std::unique_ptr<AgentRun>(new AgentRun(test, database, "LoadBlockSize=500\n" + settings));
}

class AgentLoadSets : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartRun(Test({101}, 1, 1), m_Database)->Succeeded());
    }

    // A test of one user running the TPC-H jobs as set `set` of `sets`.
    static json Test(const std::vector<int>& jobs, int set, int sets)
    {
        json test = json::parse(ReadFile(SourceDir() + "/examples/tpch.json"));
        test.erase("steps");
        test["scale"] = 0.05;
        test["benchmark"] = {{"library", "tpch_pgsql"}, {"jobs", jobs}, {"set_number", set}, {"set_count", sets}};
        return test;
    }
    // Set `set` of 2 of the load of H_Part, started now.
    std::unique_ptr<AgentRun> StartSet(int set)
    {
        return StartRun(Test({401}, set, 2), m_Database);
    }

    long long Number(const std::string& sql) { return PgCount(m_Database, sql); }
    // The newest version the set has records of.
    long long SetVersion(int set)
    {
        if (Number("SELECT count(*) FROM pg_tables WHERE tablename = '" + std::string(kProgress) + "'") == 0)
            return 0;
        return Number("SELECT coalesce(max(version), 0) FROM " + std::string(kProgress) +
                      " WHERE tablename = 'H_Part' AND setnumber = " + std::to_string(set));
    }
    // Waits until the last set has prepared a run above `above`.
    bool LastSetPrepared(long long above)
    {
        return WaitFor([&] { return SetVersion(2) > above; }, 60000);
    }
    // Set 1 first, the last set once set 1's agent has its connection; both
    // end with success.
    void LoadSetOneFirst()
    {
        std::unique_ptr<AgentRun> first = StartSet(1);
        EXPECT_TRUE(WaitFor(
            [&] {
                return Number("SELECT count(*) FROM pg_stat_activity WHERE datname = '" + m_Database + "'") > 1;
            },
            30000));
        // A moment for set 1 to look for its run; a set that looks later
        // arrives as a late set, which ends the same way.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        std::unique_ptr<AgentRun> last = StartSet(2);
        EXPECT_TRUE(first->Succeeded());
        EXPECT_TRUE(last->Succeeded());
    }
    // Every row once, and both sets' newest records under `version`, which
    // counts every row.
    void CheckLoadedOnceInOneRun(long long version)
    {
        EXPECT_EQ(Number("SELECT count(*) FROM H_Part"), kRows);
        EXPECT_EQ(Number("SELECT count(DISTINCT p_partkey) FROM H_Part"), kRows);
        EXPECT_EQ(SetVersion(1), version);
        EXPECT_EQ(SetVersion(2), version);
        EXPECT_EQ(Number("SELECT coalesce(sum(CAST(prop_value AS bigint)), 0) FROM " + std::string(kProgress) +
                         " WHERE tablename = 'H_Part' AND prop_name = 'TOTAL_LOADED_ROWS' AND version = " +
                         std::to_string(version)),
                  kRows);
    }

    const PgDatabase m_Own{"kx_loadsets_e2e_"};
    const std::string& m_Database = m_Own.Name();
};

TEST_F(AgentLoadSets, TheSetsJoinOneRunInEitherOrder)
{
    {
        SCOPED_TRACE("the last set first, the other some seconds after its preparation");
        std::unique_ptr<AgentRun> last = StartSet(2);
        ASSERT_TRUE(LastSetPrepared(0));
        std::this_thread::sleep_for(std::chrono::seconds(1));
        std::unique_ptr<AgentRun> first = StartSet(1);
        EXPECT_TRUE(last->Succeeded());
        EXPECT_TRUE(first->Succeeded());
        CheckLoadedOnceInOneRun(SetVersion(2));
    }
    {
        // Set 1 took part in the run before: it waits for the new one, which
        // the last set prepares after deleting the emptied table's records.
        SCOPED_TRACE("table emptied; set 1 first, the last set some seconds later");
        const long long before = SetVersion(2);
        PgQuery(m_Database, "TRUNCATE TABLE H_Part");
        LoadSetOneFirst();
        EXPECT_GT(SetVersion(2), before);
        CheckLoadedOnceInOneRun(SetVersion(2));
        EXPECT_EQ(Number("SELECT count(*) FROM " + std::string(kProgress) + " WHERE tablename = 'H_Part' AND "
                         "version <= " + std::to_string(before)),
                  0)
            << "the emptied table's records are gone";
    }
}

TEST_F(AgentLoadSets, ALateSetEndsAtOnceAndAnEarlierLoadIsNotItsRun)
{
    {
        SCOPED_TRACE("set 1 comes after the last set has loaded every row");
        std::unique_ptr<AgentRun> last = StartSet(2);
        ASSERT_TRUE(last->Succeeded());
        std::unique_ptr<AgentRun> first = StartSet(1);
        ASSERT_TRUE(first->Succeeded());
        CheckLoadedOnceInOneRun(SetVersion(2));
    }
    {
        // A load of the last set alone, prepared longer ago than the join
        // bound: set 1 of a new load, started first, waits for the new one.
        SCOPED_TRACE("an earlier load without set 1, prepared before the join bound");
        PgQuery(m_Database, "TRUNCATE TABLE H_Part");
        std::unique_ptr<AgentRun> alone = StartSet(2);
        ASSERT_TRUE(alone->Succeeded());
        const long long earlier = SetVersion(2);
        PgQuery(m_Database, "UPDATE " + std::string(kProgress) +
                                " SET prop_value = CAST(CAST(prop_value AS bigint) - 301 AS varchar) WHERE tablename = "
                                "'H_Part' AND prop_name = 'PREPARED_AT'");
        PgQuery(m_Database, "TRUNCATE TABLE H_Part");
        LoadSetOneFirst();
        EXPECT_GT(SetVersion(2), earlier);
        CheckLoadedOnceInOneRun(SetVersion(2));
    }
}

size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// Set 1 of 2 loads four tables and the last set never comes: the set waits
// the join bound on its first table only; the later ones give up at once
// and say why, so the set's load ends within one bound. The next test run
// of the agent waits again.
TEST_F(AgentLoadSets, ASetWhoseLastSetNeverComesWaitsTheBoundOnce)
{
    const int bound = 4;
    const std::string setting = "LoadJoinBound=" + std::to_string(bound) + "\n";
    ASSERT_TRUE(StartRun(Test({102, 103, 104}, 1, 1), m_Database)->Succeeded());
    {
        std::unique_ptr<AgentRun> alone = StartRun(Test({401, 402, 403, 404}, 1, 2), m_Database, setting);
        std::string out;
        nlohmann::json summary;
        EXPECT_EQ(alone->Finish(out, summary), 1) << summary.dump(2);
        EXPECT_EQ(Occurrences(out, "gave up waiting for the last set to prepare the load"), 1u) << out;
        EXPECT_EQ(Occurrences(out, "Set 1 of 2 gave up waiting for the last set to prepare the load of table H_Part."),
                  1u)
            << out;
        // The set says when it starts to wait, once, not once a look.
        EXPECT_EQ(Occurrences(out, "is waiting for the last set"), 1u) << out;
        EXPECT_EQ(Occurrences(out, "Set 1 of 2 is waiting for the last set to prepare the load of table H_Part."), 1u)
            << out;
        EXPECT_LT(out.find("is waiting for the last set"), out.find("gave up waiting")) << out;
        for (const char* table : {"H_Supplier", "H_Partsupp", "H_Customer"})
            EXPECT_EQ(Occurrences(out, std::string("Set 1 of 2 did not wait for the last set to prepare the load of "
                                                   "table ") +
                                           table + ": it gave up waiting for the last set on table H_Part."),
                      1u)
                << table << "\n" << out;
        const nlohmann::json totals = summary.value("totals", nlohmann::json::object());
        EXPECT_EQ(totals.value("failures", 0LL), 4) << summary.dump(2);
        // Once per table would take four bounds.
        EXPECT_LT(totals.value("elapsed_s", 1e9), 3.0 * bound) << summary.dump(2);
    }
    {
        SCOPED_TRACE("the next test run of one agent");
        TempDir dir;
        FakeConsole console;
        WriteAgentConfig(dir / "home", 10, setting);
        Process agent({BinDir() + "/zrvagent", "-c", "127.0.0.1", "-p", std::to_string(console.Port())},
                      {{"HOME", dir / "home"}}, dir.Path(), "agent");
        ASSERT_TRUE(console.Accept(30000)) << agent.Stderr();
        json test = Test({401}, 1, 2);
        test["profile"] = PgPlainProfile();
        test["profile"]["settings"]["DATABASE"] = m_Database;
        for (const int jobs : {2, 1}) {
            test["benchmark"]["jobs"] = jobs == 2 ? json::array({401, 402}) : json::array({403});
            ASSERT_TRUE(console.Send(json{{"type", "test"}, {"test", test}}.dump() + "\n"));
            std::string finished, logs;
            ASSERT_TRUE(console.WaitFor("finished", finished, 60000, &logs)) << agent.Stderr();
            EXPECT_EQ(Occurrences(logs, "gave up waiting for the last set to prepare the load"), 1u) << logs;
            EXPECT_EQ(Occurrences(logs, "did not wait"), static_cast<size_t>(jobs - 1)) << logs;
            EXPECT_EQ(Occurrences(logs, "is waiting for the last set"), 1u) << logs;
        }
    }
}

}  // namespace
}  // namespace e2e
