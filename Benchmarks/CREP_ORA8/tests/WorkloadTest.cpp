// The insert, update and delete transactions and the map of inserted rows
// they share.
#include "RepTestSupport.h"

#include "Xact_Delete.h"
#include "Xact_Insert.h"
#include "Xact_Update.h"

#include <set>
#include <thread>

using namespace reptest;

namespace {

// Exact text of the id query; the scripted answers below only apply while CXact_Insert sends it
// unchanged.
const char kNextVal[] = "SELECT KX_REP_ID_SEQ.NEXTVAL FROM DUAL";

// Answers the table draw with `table` and every other draw with `other`.
class Draws : public CRandom {
public:
    Draws(int table, int other) : m_nTable(table), m_nOther(other) {}
    void Seed(unsigned int seed) override { seeds.push_back(seed); }
    // A table draw is recognised by its upper bound, the number of tables. Any other draw with
    // that same upper bound would also get the table, so the tests choose a count that does not
    // clash.
    int GetRandomInt(int a, int b) override
    {
        bounds.emplace_back(a, b);
        return b == m_nTables ? m_nTable : m_nOther;
    }
    void SetTables(int n) { m_nTables = n; }
    std::vector<std::pair<int, int>> bounds;
    std::vector<unsigned int> seeds;

private:
    int m_nTable, m_nOther;
    // Until SetTables is called, no table draw is expected to match and the draws get the other
    // value.
    int m_nTables = -1;
};

class WorkloadTest : public RepTest {
protected:
    void SetUp() override
    {
        RepTest::SetUp();
        // Five tables at scale 2 give the range for drawn rows: tables 1 to 5, ids 1 to 2000.
        SetLayout(properties, 5, 1, 1, {Varchar2(5, 1)});
        properties.SetScale(2);
        // The jobs learn the columns by describing this query: a nullable NUMBER(9,2) and a
        // mandatory text of 8 characters beside the ID.
        si::OnMatch("^SELECT \\* FROM KX_REP_TABLE").Columns({IdColumn(), Col("COLUMN1", SQLT_NUM, 22, 9, 2),
                                                                Col("COLUMN2", SQLT_CHR, 8, 0, 0, false)});
    }
};

}  // namespace

TEST(RepInsertedRows, HoldsAHundredRowsAndNeverMergesTwoTables)
{
    CRepInsertedRows rows;
    __int64 table = 0, row = 0;
    EXPECT_FALSE(rows.GetFirst(table, row));
    // Table + row id coincide (3 + 2001 = 4 + 2000): still two entries.
    EXPECT_TRUE(rows.Add(3, 2001));
    EXPECT_TRUE(rows.Add(4, 2000));
    EXPECT_EQ(rows.GetCount(), 2);
    ASSERT_TRUE(rows.GetFirst(table, row));
    // GetFirst does not follow the order of adding: (4, 2000) went in second and comes out first.
    EXPECT_EQ(std::make_pair(table, row), std::make_pair(4LL, 2000LL));
    EXPECT_TRUE(rows.Remove(4, 2000));
    EXPECT_FALSE(rows.Remove(4, 2000));
    ASSERT_TRUE(rows.GetFirst(table, row));
    EXPECT_EQ(std::make_pair(table, row), std::make_pair(3LL, 2001LL));

    // One entry, (3, 2001), is still held, so 99 of these 200 fit and the rest are refused,
    // leaving 100.
    for (int i = 0; i < 200; ++i)
        rows.Add(1, 5000 + i);
    EXPECT_EQ(rows.GetCount(), 100);
    EXPECT_FALSE(rows.Add(2, 1));
}

TEST(RepInsertedRows, UsersOnSeveralThreads)
{
    CRepInsertedRows rows;
    std::vector<std::thread> users;
    std::atomic<int> added(0), removed(0);
    for (int u = 0; u < 8; ++u)
        users.emplace_back([&, u] {
            for (int i = 0; i < 5000; ++i) {
                if (rows.Add(u + 1, i))
                    ++added;
                __int64 table = 0, row = 0;
                // Only odd rounds remove. Two threads may get the same first row, but Remove
                // succeeds for just one of them, so the count goes up only on its result.
                if (i % 2 && rows.GetFirst(table, row) && rows.Remove(table, row))
                    ++removed;
                EXPECT_LE(rows.GetCount(), 100);
            }
        });
    for (std::thread& t : users)
        t.join();
    // Read after all threads have joined. Entries left must equal successful adds minus successful
    // removes; a lost update or a double remove would break the sum.
    EXPECT_EQ(rows.GetCount(), added.load() - removed.load());
    EXPECT_GT(removed.load(), 0);
}

TEST_F(WorkloadTest, InsertAddsASequencedRowAndRemembersIt)
{
    si::On(kNextVal).Rows({{2001}});
    // The table draw gives 3 and every other draw 0, which fixes the target table and so the whole
    // INSERT text.
    Draws draws(3, 0);
    draws.SetTables(5);
    CXact_Insert job;
    job.SetRandomGenerator(&draws);
    EXPECT_TRUE(Run(job, 1, 4).AllSucceeded(1)) << Errors();
    // One seed for the run, and it depends on the user: user 4 seeds with 5.
    EXPECT_EQ(draws.seeds, std::vector<unsigned int>{5});
    const std::vector<si::Call> inserts = ExecuteCalls("^INSERT");
    ASSERT_EQ(inserts.size(), 1u);
    EXPECT_EQ(inserts[0].sql, "INSERT INTO KX_REP_TABLE3 (ID, COLUMN1, COLUMN2) VALUES (:ID, :COLUMN1, :COLUMN2)");
    EXPECT_EQ(inserts[0].iters, 1u);
    EXPECT_EQ(inserts[0].Bound(0, "ID")->value.AsFloat(), 2001.0);
    EXPECT_EQ(inserts[0].tx, si::TxState::Committed);
    __int64 table = 0, row = 0;
    ASSERT_TRUE(benchmark.m_MapTableNumToRowID.GetFirst(table, row));
    EXPECT_EQ(std::make_pair(table, row), std::make_pair(3LL, 2001LL));
    EXPECT_EQ(job.GetTimer().GetRows(), 1);
    // No statement handle may stay open once the job cycle has ended.
    EXPECT_EQ(si::Counts(si::HandleKind::Stmt).live, 0u);
}

TEST_F(WorkloadTest, InsertFailsWhenTheSequenceCannotBeRead)
{
    si::On(kNextVal).Error(2289, "sequence does not exist");
    CXact_Insert job;
    const kxtest::JobCycleResult run = Run(job, 2);
    // Both iterations run and fail: the first failure does not end the job, and without an id no
    // INSERT is sent and no row remembered.
    EXPECT_EQ(run.execute, (std::vector<BOOL>{FALSE, FALSE}));
    EXPECT_TRUE(errors.Has("Unable to generate ID for Insert transaction.")) << Errors();
    EXPECT_TRUE(ExecuteCalls("^INSERT").empty());
    EXPECT_EQ(benchmark.m_MapTableNumToRowID.GetCount(), 0);
}

TEST_F(WorkloadTest, InsertRemembersNoMoreThanAHundredRows)
{
    // Fills the map to its limit. The insert must still succeed in the database; its row is simply
    // not remembered.
    for (int i = 1; i <= 100; ++i)
        benchmark.m_MapTableNumToRowID.Add(1, i);
    si::On(kNextVal).Rows({{7001}});
    CXact_Insert job;
    EXPECT_TRUE(Run(job).AllSucceeded(1)) << Errors();
    EXPECT_EQ(ExecuteCalls("^INSERT").size(), 1u);
    EXPECT_EQ(benchmark.m_MapTableNumToRowID.GetCount(), 100);
}

TEST_F(WorkloadTest, UpdateWritesEveryColumnOfARememberedRow)
{
    benchmark.m_MapTableNumToRowID.Add(3, 2001);
    Draws draws(0, 80);   // above 50: the remembered row
    draws.SetTables(5);
    CXact_Update job;
    job.SetRandomGenerator(&draws);
    EXPECT_TRUE(Run(job, 2).AllSucceeded(2)) << Errors();
    const std::vector<si::Call> updates = ExecuteCalls("^update");
    ASSERT_EQ(updates.size(), 2u);
    // ID is set to its own value, so the key does not change. COLUMN1 may be NULL because it is
    // nullable; COLUMN2 may not, and has 1 to 8 characters to fit its size of 8.
    const std::regex form("update KX_REP_TABLE3 set ID=2001,COLUMN1=(\\d+\\.\\d{6}|NULL),COLUMN2='[A-Za-z0-9]{1,8}' "
                          "where id = 2001");
    for (const si::Call& update : updates) {
        EXPECT_TRUE(std::regex_match(update.sql, form)) << update.sql;
        EXPECT_EQ(update.mode, static_cast<ub4>(OCI_COMMIT_ON_SUCCESS));
        EXPECT_EQ(update.tx, si::TxState::Committed);
    }
    // A single entry after two iterations shows that the generator is seeded once per run, not
    // once per transaction.
    EXPECT_EQ(draws.seeds, std::vector<unsigned int>{3});
    // The entry stays for later transactions.
    EXPECT_EQ(benchmark.m_MapTableNumToRowID.GetCount(), 1);
    EXPECT_TRUE(ExecuteCalls("^INSERT").empty());
}

TEST_F(WorkloadTest, UpdateAndDeleteDrawALoadedRowWhenNoneIsRemembered)
{
    // No generator is set and the map is empty, so both jobs draw from the loaded range: 30 runs
    // each give the 60 statements counted below.
    CXact_Update update;
    CXact_Delete remove;
    EXPECT_TRUE(Run(update, 30).AllSucceeded(30)) << Errors();
    EXPECT_TRUE(Run(remove, 30).AllSucceeded(30)) << Errors();
    const std::regex form("(?:update|delete from) KX_REP_TABLE(\\d+) .*where id = (\\d+)");
    std::set<int> tables;
    int statements = 0;
    for (const std::string& sql : Texts("^(update|delete)")) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(sql, m, form)) << sql;
        const int table = std::stoi(m[1]);
        const long long id = std::stoll(m[2]);
        EXPECT_GE(table, 1);
        EXPECT_LE(table, 5);
        EXPECT_GE(id, 1);
        EXPECT_LE(id, 2000);
        tables.insert(table);
        ++statements;
    }
    EXPECT_EQ(statements, 60);
    // Sixty draws over five tables must reach more than one, which a generator stuck on a single
    // value would not.
    EXPECT_GT(tables.size(), 1u);
}

TEST_F(WorkloadTest, DeleteTakesTheRememberedRowAndForgetsIt)
{
    benchmark.m_MapTableNumToRowID.Add(3, 2001);
    // The scripted row count is what the job's timer must report as its rows.
    si::On("delete from KX_REP_TABLE3 where id = 2001").RowCount(1);
    CXact_Delete job;
    EXPECT_TRUE(Run(job).AllSucceeded(1)) << Errors();
    const std::vector<si::Call> deletes = ExecuteCalls("^delete");
    ASSERT_EQ(deletes.size(), 1u);
    EXPECT_EQ(deletes[0].sql, "delete from KX_REP_TABLE3 where id = 2001");
    EXPECT_EQ(deletes[0].tx, si::TxState::Committed);
    EXPECT_EQ(job.GetTimer().GetRows(), 1);
    EXPECT_EQ(benchmark.m_MapTableNumToRowID.GetCount(), 0);

    // A failed delete keeps the entry.
    benchmark.m_MapTableNumToRowID.Add(2, 99);
    // The row may still be in the table after an error, so its entry has to remain for a later
    // transaction. The first entry is already gone, so the one left is (2, 99).
    si::On("delete from KX_REP_TABLE2 where id = 99").Error(60, "deadlock detected while waiting for resource");
    EXPECT_FALSE(Run(job).execute.at(0));
    EXPECT_TRUE(errors.Has("ORA-00060"));
    EXPECT_EQ(benchmark.m_MapTableNumToRowID.GetCount(), 1);
}
