// The sets of a TPC-E load meeting at the last set's preparation: a set
// that claims the moment the last set has published the run finds what the
// preparation settled, never the complete block of an earlier run; a set of
// another agent that starts first claims nothing before the preparation
// has deleted an emptied table's records.
#include "TPCEPgTestSupport.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace {

bool Has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// A point one set reaches and another waits for; a wait gives up after 20
// seconds, so a set that never reaches it fails the test instead of
// hanging it.
class Point {
public:
    void Reach()
    {
        {
            std::lock_guard<std::mutex> guard(m_Lock);
            m_bReached = true;
        }
        m_Changed.notify_all();
    }
    bool Reached()
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        return m_bReached;
    }
    bool Wait()
    {
        std::unique_lock<std::mutex> lock(m_Lock);
        return m_Changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_bReached; });
    }

private:
    std::mutex m_Lock;
    std::condition_variable m_Changed;
    bool m_bReached = false;
};

// Waits up to 20 seconds until ready() holds.
bool WaitFor(const std::function<bool()>& ready)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!ready()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace

// A complete holding load run again by two sets. Set 1 looks for its run
// once the last set has published it (before, it would find the tables
// complete and end). The last set stops before its first statement after
// its preparation (the run published, the table's lock held shared, which
// lets set 1 join) until set 1 has asked for a pending block; the earlier
// run's block, complete, is not handed out, so the three tables keep their
// rows and a row added since.
TEST(TPCEPgLoadSets, AClaimRightAfterThePreparationLeavesACompleteHoldingLoad)
{
    const double scale = 0.005;
    tpcepg::TestDatabase db;
    tpcepg::Pg pg(db.Name());
    ASSERT_TRUE(tpcepg::CreateTables(db.Name()));
    tpcepg::LoadSettings settings;
    settings.scale = scale;
    ASSERT_TRUE(tpcepg::ParallelLoad(db.Name(), 406, 1, settings));
    const std::string earlier = pg.Text(std::string("SELECT max(version) FROM ") + tpcepg::kProgressTable +
                                        " WHERE tablename = 'E_HOLDING_HISTORY'");
    ASSERT_TRUE(pg.Exec("INSERT INTO E_HOLDING_SUMMARY VALUES (-1, 'MARK', 1)"));

    tpcepg::Pg probe(db.Name()), firstProbe(db.Name());
    const std::string published = std::string("SELECT count(*) FROM ") + tpcepg::kProgressTable +
                                  " WHERE tablename = 'E_HOLDING_HISTORY' AND setnumber = 2 AND version > " + earlier;
    Point asked, held;
    std::atomic<bool> shared(false);
    const auto newUser = [&] { return std::make_unique<tpcepg::User>(db.Name()); };
    ASSERT_TRUE(kxpgplugin::ParallelLoad<tpcepg::User>(
        newUser, 406, 2, settings, [&](int set, tpcepg::User& user, CXact&) {
            if (set == 1)
                user.m_Driver.m_Hook = [&](const std::string& sql, bool executed) {
                    if (executed && Has(sql, "BLOCK_STATUS <> '1'"))
                        asked.Reach();
                    if (!executed && Has(sql, "AND SETNUMBER = 2")) {
                        EXPECT_TRUE(WaitFor([&] { return firstProbe.Number(published) > 0; }));
                    }
                };
            else
                user.m_Driver.m_Hook = [&](const std::string& sql, bool executed) {
                    if (executed) {
                        shared = shared || Has(sql, "pg_advisory_lock_shared");
                        return;
                    }
                    if (held.Reached() || !shared || probe.Number(published) == 0)
                        return;
                    held.Reach();
                    EXPECT_TRUE(asked.Wait()) << "set 1 asked for no block";
                };
        }));
    EXPECT_TRUE(held.Reached());
    EXPECT_TRUE(asked.Reached());
    const auto expected = tpcepg::ExpectedRows(scale);
    for (const char* table : {"E_HOLDING_HISTORY", "E_HOLDING", "E_HOLDING_SUMMARY"})
        EXPECT_EQ(pg.Number(std::string("SELECT count(*) FROM ") + table),
                  expected.at(table) + (std::string(table) == "E_HOLDING_SUMMARY" ? 1 : 0))
            << table;
}

// An emptied table loaded again by two sets in two agents: set 1, which took
// part in the earlier load, starts first and has looked for its run twice
// before the last set starts and deletes the earlier records. Nothing is
// claimed before the deletion; both sets load under the new run.
TEST(TPCEPgLoadSets, ASetOfAnotherAgentClaimsOnlyAfterTheEmptiedTablesPreparation)
{
    const int trade = TPCE_ID_LOAD + TPCE_T_E_TRADE;
    tpcepg::BlockSize blocks(2000);
    tpcepg::TestDatabase db;
    tpcepg::Pg pg(db.Name());
    ASSERT_TRUE(tpcepg::CreateTables(db.Name()));
    tpcepg::LoadSettings settings;
    settings.scale = 0.001;
    ASSERT_TRUE(tpcepg::ParallelLoad(db.Name(), trade, 2, settings));
    const std::string version = std::string("SELECT coalesce(max(version), 0) FROM ") + tpcepg::kProgressTable +
                                " WHERE tablename = 'E_TRADE' AND setnumber = ";
    const long long earlier = pg.Number(version + "2");
    ASSERT_TRUE(pg.Exec("TRUNCATE TABLE E_TRADE"));

    std::unique_ptr<tpcepg::User> users[2] = {std::make_unique<tpcepg::User>(db.Name()),
                                              std::make_unique<tpcepg::User>(db.Name())};
    Point looked;
    std::atomic<int> looks(0), claims(0), claimsBeforeDeletion(-1);
    users[0]->m_Driver.m_Hook = [&](const std::string& sql, bool executed) {
        if (executed && Has(sql, "MAX(VERSION)") && Has(sql, "SETNUMBER = 2") && ++looks == 2)
            looked.Reach();
        if (executed && Has(sql, "FOR UPDATE"))
            ++claims;
    };
    users[1]->m_Driver.m_Hook = [&](const std::string& sql, bool executed) {
        if (!executed && Has(sql, "DELETE FROM") && claimsBeforeDeletion < 0)
            claimsBeforeDeletion = claims.load();
    };
    kxtest::JobCycleResult results[2];
    std::vector<std::thread> agents;
    for (int set = 1; set <= 2; ++set) {
        tpcepg::User& user = *users[set - 1];
        CXact* job = user.Job(trade);
        ASSERT_TRUE(job);
        tpcepg::SetUpLoad(*job, set, 2, settings);
        // Each set is the only user of its agent.
        job->SetUserID(1);
        job->SetUserLoad(1);
        agents.emplace_back([&, job, set] {
            results[set - 1] = kxtest::RunJobCycle(*job, &user.m_Driver, user.m_pBenchmark, 1);
        });
        // The last set starts once set 1 has looked for its run twice.
        if (set == 1) {
            EXPECT_TRUE(looked.Wait()) << "set 1 did not look for its run";
        }
    }
    for (std::thread& agent : agents)
        agent.join();
    for (int set = 1; set <= 2; ++set)
        EXPECT_TRUE(results[set - 1].AllSucceeded(1)) << "set " << set << ":\n" << users[set - 1]->m_Errors.Dump();
    EXPECT_EQ(claimsBeforeDeletion.load(), 0);
    const long long now = pg.Number(version + "2");
    EXPECT_GT(now, earlier);
    EXPECT_EQ(pg.Number(version + "1"), now);
    const long long rows = tpcepg::ExpectedRows(settings.scale).at("E_TRADE");
    EXPECT_EQ(pg.Number("SELECT count(*) FROM E_TRADE"), rows);
    EXPECT_EQ(pg.Number("SELECT count(DISTINCT T_ID) FROM E_TRADE"), rows);
}
