// A table loaded block by block with COPY by several loaders, the way the
// PostgreSQL loaders use the driver and its load-progress manager: every
// batch commits its rows together with the block's progress, so a load cut
// off mid-block resumes in a later run at the first row not yet loaded.
#include "PgTestSupport.h"

#include <thread>

namespace {

const int kRows = 47;
const int kBlockSize = 10;
const int kRowsPerBatch = 3;

struct Loader {
    kxtest::DriverConnection connection;
    CPostgreSQLBenchmarkLoadProgressManager progress;

    Loader(int benchmark) : connection(pgtest::Connect())
    {
        progress.SetDriver(connection.driver.get());
        progress.SetBenchmarkName(benchmark);
    }
    CPostgreSQLDriver* Driver() { return pgtest::Pg(connection); }

    // Loads blocks until none is left, or until stopAfter batches were
    // committed; then sends one more row and drops the connection, as a
    // process that dies mid-batch would. False on a failure.
    bool Load(const KXString& table, int version, int set, int stopAfter = -1)
    {
        CPostgreSQLDriver* driver = Driver();
        if (!progress.SetProgress(table, version, set))
            return false;
        const int maxBlock = (kRows + kBlockSize - 1) / kBlockSize;
        CLoadBlock block;
        int batches = 0, result, lastVersion = -1;
        __int64 total = 0;
        while ((result = progress.GetNextBlock(table, version, set, maxBlock, block)) > 0) {
            // The running total: an earlier run's block continues that run's
            // total, this run's blocks continue each other's.
            if (block.m_nVersion != version)
                total = block.m_nTotalLoadedRows;
            else if (lastVersion != version)
                total = 0;
            lastVersion = block.m_nVersion;
            __int64 id = block.GetStartID();
            int loaded = block.m_nLoadedRows;
            while (loaded < kBlockSize && id <= kRows) {
                if (!driver->BeginTransaction() || !driver->StartCopyData(table))
                    return false;
                for (int k = 0; k < kRowsPerBatch && loaded < kBlockSize && id <= kRows; ++k, ++loaded, ++total) {
                    char line[64];
                    snprintf(line, sizeof line, "%lld,%d\n", id++, set);
                    if (!driver->CopyData(line))
                        return false;
                }
                if (batches == stopAfter) {
                    connection.driver.reset();
                    return true;
                }
                if (!driver->EndCopyData()
                    || !progress.UpdateProgress(table, block.m_nVersion, block.m_nSetNumber, block.m_nBlockID, loaded,
                                                total)
                    || !driver->CommitTransaction())
                    return false;
                ++batches;
            }
        }
        return result == 0;
    }
};

}  // namespace

TEST(PgLoadResume, InterruptedLoadsResumeWithoutDuplicateOrGap)
{
    const int saved = CLoadBlock::m_nBlockSize;
    CLoadBlock::SetBlockSize(kBlockSize);
    const int benchmark = kxtest::UniqueBenchmark();
    const KXString table = kxtest::UniqueName(L"kxl_t");

    Loader setup(benchmark);
    CPostgreSQLDriver* driver = setup.Driver();
    ASSERT_NE(driver, nullptr);
    KXString sql;
    sql.Format(L"CREATE TABLE %s (ID bigint PRIMARY KEY, LOADER int)", table);
    ASSERT_TRUE(kxtest::RunSQL(driver, sql));
    ASSERT_TRUE(setup.progress.CreateObjects());
    ASSERT_TRUE(setup.progress.InitializeBlock(table, 0, -1));

    // Run 1: two loaders at once, each cut off mid-block.
    ASSERT_TRUE(setup.progress.SetBlockStatus(table, false));
    const int run1 = setup.progress.GetVersion();
    ASSERT_EQ(run1, 1);
    bool ok1 = false, ok2 = false;
    std::thread first([&] { ok1 = Loader(benchmark).Load(table, run1, 1, 4); });
    std::thread second([&] { ok2 = Loader(benchmark).Load(table, run1, 2, 2); });
    first.join();
    second.join();
    ASSERT_TRUE(ok1 && ok2);

    // Run 2: one loader, cut off again; run 3 finishes with two loaders.
    ASSERT_TRUE(setup.progress.SetBlockStatus(table, false));
    const int run2 = setup.progress.GetVersion();
    ASSERT_TRUE(Loader(benchmark).Load(table, run2, 1, 3));
    ASSERT_TRUE(setup.progress.SetBlockStatus(table, false));
    const int run3 = setup.progress.GetVersion();
    ASSERT_EQ(run3, 3);
    std::thread third([&] { ok1 = Loader(benchmark).Load(table, run3, 1); });
    std::thread fourth([&] { ok2 = Loader(benchmark).Load(table, run3, 2); });
    third.join();
    fourth.join();
    EXPECT_TRUE(ok1 && ok2);

    sql.Format(L"SELECT COUNT(*), COUNT(DISTINCT ID), MIN(ID), MAX(ID) FROM %s", table);
    EXPECT_EQ(kxtest::Query(driver, sql).at(0), (std::vector<KXString>{L"47", L"47", L"1", L"47"}));
    EXPECT_EQ(setup.progress.GetLoadedRows(table), kRows);
    // Only the table's last, short block may still count as unfinished.
    CLoadBlockArray pending;
    ASSERT_TRUE(setup.progress.GetPendingBlocks(table, pending));
    for (INT_PTR i = 0; i < pending.GetSize(); ++i) {
        EXPECT_GT(pending[i]->GetStartID(), kRows);
        delete pending[i];
    }

    driver->DropTable(table);
    setup.progress.Cleanup();
    CLoadBlock::SetBlockSize(saved);
}
