// The session locks of table loads on PostgreSQL: a table's lock held alone
// (a last set's preparation) keeps every other session from it, held shared
// (loading sets) it keeps only a preparation out, and a session that ends
// releases it, as a killed agent's does. Loaders of several agents create
// the progress tables at once without an error.
#include "PgTestSupport.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

struct Session {
    kxtest::DriverConnection connection;
    CPostgreSQLBenchmarkLoadProgressManager progress;
    kxtest::RecordingHandler recorder;

    explicit Session(int benchmark) : connection(pgtest::Connect())
    {
        if (connection.driver)
            connection.driver->AddHandler(&recorder);
        progress.SetDriver(connection.driver.get());
        progress.SetBenchmarkName(benchmark);
    }
};

}  // namespace

TEST(PgLoadLocks, ALoadHoldsItsTableUntilItsSessionLetsGo)
{
    const int benchmark = kxtest::UniqueBenchmark();
    Session a(benchmark), b(benchmark), c(benchmark);
    ASSERT_TRUE(a.connection.driver && b.connection.driver && c.connection.driver);

    // A prepares: nobody else takes the table, another table is free.
    ASSERT_EQ(a.progress.ReserveLoad(L"H_Part"), 1);
    EXPECT_EQ(a.progress.ReserveLoad(L"H_Part"), 1) << "held already";
    EXPECT_EQ(b.progress.ReserveLoad(L"H_Part"), 0);
    EXPECT_EQ(b.progress.JoinLoad(L"H_Part"), 0);
    EXPECT_EQ(c.progress.ReserveLoad(L"H_Supplier"), 1);
    c.progress.ReleaseLoads();

    // A loads: sets join it, no second preparation starts.
    ASSERT_TRUE(a.progress.ShareLoad(L"H_Part"));
    EXPECT_EQ(b.progress.JoinLoad(L"H_Part"), 1);
    EXPECT_EQ(c.progress.ReserveLoad(L"H_Part"), 0);
    a.progress.ReleaseLoads();
    EXPECT_EQ(c.progress.ReserveLoad(L"H_Part"), 0) << "b still loads";
    b.progress.ReleaseLoads();
    ASSERT_EQ(c.progress.ReserveLoad(L"H_Part"), 1);

    // A session that ends (an agent killed) leaves nothing held.
    c.connection.driver.reset();
    bool free = false;
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         !free && std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(std::chrono::milliseconds(20)))
        free = a.progress.ReserveLoad(L"H_Part") == 1;
    EXPECT_TRUE(free);
    a.progress.ReleaseLoads();
    for (Session* s : {&a, &b})
        EXPECT_EQ(s->recorder.Count(ERROR_LEVEL), 0);
}

TEST(PgLoadLocks, LoadersOfSeveralAgentsCreateTheProgressTablesAtOnce)
{
    const int benchmark = kxtest::UniqueBenchmark();
    const int loaders = 6;
    std::vector<std::unique_ptr<Session>> sessions;
    for (int i = 0; i < loaders; ++i) {
        sessions.emplace_back(new Session(benchmark));
        ASSERT_TRUE(sessions.back()->connection.driver);
    }
    std::atomic<int> ready(0), created(0);
    std::vector<std::thread> threads;
    for (auto& session : sessions)
        threads.emplace_back([&, s = session.get()] {
            ++ready;
            while (ready.load() < loaders)
                std::this_thread::yield();
            created += s->progress.CreateObjects() ? 1 : 0;
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(created.load(), loaders);
    for (auto& session : sessions)
        for (const CError& e : session->recorder.Records())
            ADD_FAILURE() << e.m_szErrorMessage.ToUTF8();
    KXString sql;
    sql.Format(L"SELECT COUNT(*) FROM %s", sessions[0]->progress.GetProgressTableName());
    EXPECT_EQ(kxtest::Query(sessions[0]->connection.driver.get(), sql).at(0).at(0), L"1") << "one seed row";
    sessions[0]->progress.Cleanup();
}
