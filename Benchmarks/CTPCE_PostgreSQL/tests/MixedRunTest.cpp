// Users running the TPC-E jobs at once, with their own draws: trade ids never
// meet, and after a short mix trades, holdings and summaries still agree.
#include "TPCETranTestSupport.h"

#include <thread>

namespace {

using namespace tpcetran;

// Runs each user's jobs as job cycles of their iterations, one after the
// other, the users in parallel; the successful executions per job id.
std::map<int, int> RunUsers(const std::string& database, int users, const std::vector<std::pair<int, int>>& jobs)
{
    std::vector<std::unique_ptr<tpcepg::User>> all;
    for (int u = 1; u <= users; ++u) {
        all.emplace_back(new tpcepg::User(database));
        all.back()->m_pBenchmark->SetBenchmarkScale(kScale);
    }
    std::mutex lock;
    std::map<int, int> succeeded;
    kxtest::StartGate gate(users);
    std::vector<std::thread> threads;
    for (int u = 1; u <= users; ++u)
        threads.emplace_back([&, u] {
            tpcepg::User& user = *all[u - 1];
            gate.ArriveAndWait();
            for (const auto& [id, iterations] : jobs) {
                CXact* job = user.Job(id);
                job->SetUserID(u);
                job->SetUserLoad(users);
                job->SetMaxUserLoad(users);
                job->GetRandomGenerator().Seed(1000 * u + id);
                const kxtest::JobCycleResult result =
                    kxtest::RunJobCycle(*job, &user.m_Driver, user.m_pBenchmark, iterations);
                std::lock_guard<std::mutex> guard(lock);
                for (BOOL ok : result.execute)
                    succeeded[id] += ok ? 1 : 0;
            }
        });
    for (std::thread& t : threads)
        t.join();
    for (auto& user : all)
        if (user->m_Errors.Count(ERROR_LEVEL) > 0)
            std::printf("user errors:\n%s", user->m_Errors.Dump().c_str());
    return succeeded;
}

// The database has its primary keys: a second row of a key fails.
class MixedRun : public TranTest {};

TEST_F(MixedRun, TradeOrdersAndResultsOfTwoUsersNeverShareATradeID)
{
    const int iterations = 15;
    const std::map<int, int> succeeded = RunUsers(db->Name(), 2, {{807, iterations}, {808, iterations}});
    EXPECT_EQ(succeeded.at(808), 2 * iterations);
    EXPECT_GT(succeeded.at(807), 0);
    // New trades and completions each under ids of their own.
    EXPECT_EQ(Number("SELECT count(*) FROM E_SETTLEMENT WHERE SE_T_ID > 172800"), 2 * iterations);
    EXPECT_EQ(Number("SELECT count(*) FROM E_TRADE t, E_SETTLEMENT s WHERE t.T_ID > 172800 AND s.SE_T_ID = t.T_ID"), 0);
    EXPECT_EQ(Number("SELECT count(*) FROM E_TRADE WHERE T_ID > 172800"),
              Number("SELECT count(DISTINCT TH_T_ID) FROM E_TRADE_HISTORY WHERE TH_T_ID > 172800 AND TH_ST_ID <> "
                     "'CMPT'"));
}

TEST_F(MixedRun, AfterAShortMixTradesHoldingsAndSummariesAgree)
{
    // Roughly the TPC-E shares of the ten transactions.
    const std::vector<std::pair<int, int>> mix = {{801, 2}, {802, 6}, {803, 1}, {804, 8}, {805, 6},
                                                  {806, 4}, {807, 5}, {808, 8}, {809, 8}, {810, 2}};
    const std::map<int, int> succeeded = RunUsers(db->Name(), 2, mix);
    for (int id : {801, 802, 804, 805, 806, 808, 809})
        EXPECT_EQ(succeeded.at(id),
                  2 * std::find_if(mix.begin(), mix.end(), [id](auto& j) { return j.first == id; })->second)
            << id;
    // A summary per account and security equals the sum of its holdings.
    EXPECT_EQ(Number("SELECT count(*) FROM E_HOLDING_SUMMARY FULL JOIN (SELECT H_CA_ID, H_S_SYMB, sum(H_QTY) AS q "
                     "FROM E_HOLDING GROUP BY H_CA_ID, H_S_SYMB) h ON HS_CA_ID = H_CA_ID AND HS_S_SYMB = H_S_SYMB "
                     "WHERE coalesce(HS_QTY, 0) <> coalesce(q, 0)"),
              0);
    // Every completed trade has its settlement, every settlement its history.
    EXPECT_EQ(Number("SELECT count(*) FROM E_TRADE WHERE T_ST_ID = 'CMPT' AND NOT EXISTS (SELECT 1 FROM "
                     "E_SETTLEMENT WHERE SE_T_ID = T_ID)"),
              0);
    EXPECT_EQ(Number("SELECT count(*) FROM E_SETTLEMENT WHERE NOT EXISTS (SELECT 1 FROM E_TRADE_HISTORY WHERE "
                     "TH_T_ID = SE_T_ID AND TH_ST_ID = 'CMPT')"),
              0);
    EXPECT_EQ(Number("SELECT count(*) FROM E_SETTLEMENT WHERE SE_T_ID > 172800"), succeeded.at(808));
}

}  // namespace
