// The load job: which tables and sets each user loads, the id ranges and
// batches it sends, and the backup course.
#include "RepTestSupport.h"

#include "CREP_InitObjects_ORA8.h"
#include "KXConfig.h"

#include <unistd.h>

#include <cstdio>

using namespace reptest;

namespace {

std::string Name(int t) { return "KX_REP_TABLE" + std::to_string(t); }

class LoadTest : public RepTest {
protected:
    void SetUp() override
    {
        RepTest::SetUp();
        m_szConfig = "rep_load_" + std::to_string(getpid()) + ".ini";
        std::remove(m_szConfig.c_str());
        ASSERT_TRUE(KXGetConfig()->SetProfile(KXString(m_szConfig.c_str())));
        si::OnMatch("^SELECT \\* FROM KX_REP_TABLE").Columns({IdColumn(), Col("COLUMN1", SQLT_CHR, 5)});
    }
    void TearDown() override
    {
        std::remove(m_szConfig.c_str());
        RepTest::TearDown();
    }

    void SetRowsPerCommit(int n) { ASSERT_TRUE(KXGetConfig()->WriteProfileInt(L"Settings", L"RowsPerCommit", n)); }

    void SetScales(double scale, double current)
    {
        properties.SetScale(scale);
        properties.SetCurrentScale(current);
    }

    // The ids sent to a table, in order, and the iterations of each execute.
    static std::vector<long long> Ids(const std::string& table, std::vector<ub4>* batches = nullptr)
    {
        std::vector<long long> ids;
        for (const si::Call& call : ExecuteCalls("^INSERT INTO " + table + " ")) {
            if (batches)
                batches->push_back(call.iters);
            for (size_t i = 0; i < call.binds.size(); ++i)
                ids.push_back(static_cast<long long>(call.Bound(i, "ID")->value.AsFloat()));
        }
        return ids;
    }

    static std::vector<long long> Range(long long first, long long last)
    {
        std::vector<long long> ids;
        for (long long id = first; id <= last; ++id)
            ids.push_back(id);
        return ids;
    }

private:
    std::string m_szConfig;
};

}  // namespace

TEST_F(LoadTest, TablesAndSetsOfEachUser)
{
    const struct {
        int tables, offset, users, user;
        std::vector<int> loads;
        int set, sets;
    } cases[] = {
        // Two tables, five users: the first table gets the extra user.
        {2, 0, 5, 1, {1}, 2, 3},
        {2, 0, 5, 2, {1}, 1, 3},
        {2, 0, 5, 3, {2}, 2, 2},
        {2, 0, 5, 4, {2}, 1, 2},
        {2, 0, 5, 5, {1}, 3, 3},
        // Fewer users than tables: whole tables, every U-th.
        {5, 0, 2, 1, {1, 3, 5}, 1, 1},
        {5, 0, 2, 2, {2, 4}, 1, 1},
        // As many users as tables.
        {3, 0, 3, 2, {2}, 1, 1},
        // Tables up to the offset are not loaded.
        {5, 2, 1, 1, {3, 4, 5}, 1, 1},
        {5, 2, 4, 4, {3}, 2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.tables) + " tables, user " + std::to_string(c.user) + " of " +
                     std::to_string(c.users));
        SetLayout(properties, c.tables, 1, 1, {Varchar2(5, 1)});
        properties.SetIntAttribute3(c.offset);
        CXact_LoadTable_ORA8 job;
        Attach(job, c.user, c.users);
        ASSERT_EQ(job.InitializeTables(), static_cast<int>(c.loads.size()));
        std::vector<std::string> names;
        for (const KXString& name : job.m_TableArray)
            names.push_back(U8(name));
        std::vector<std::string> expected;
        for (int t : c.loads)
            expected.push_back(Name(t));
        EXPECT_EQ(names, expected);
        EXPECT_EQ(job.GetXactSetNumber(), c.set);
        EXPECT_EQ(job.GetXactSetCount(), c.sets);
    }
}

TEST_F(LoadTest, NothingToLoadIsReportedNotDividedBy)
{
    SetLayout(properties, 3, 1, 1, {Varchar2(5, 1)});
    properties.SetIntAttribute3(3);
    CXact_LoadTable_ORA8 job;
    EXPECT_FALSE(Run(job).preBenchmark);
    EXPECT_TRUE(errors.Has("No replication table to load for user 1")) << Errors();
    EXPECT_TRUE(Texts().empty());
}

TEST_F(LoadTest, OneUserLoadsEveryTableFromTheCurrentScale)
{
    SetLayout(properties, 3, 1, 1, {Varchar2(5, 1)});
    SetScales(2, 0);
    CXact_LoadTable_ORA8 job;
    EXPECT_TRUE(Run(job).AllSucceeded(1)) << Errors();
    for (int t = 1; t <= 3; ++t) {
        std::vector<ub4> batches;
        EXPECT_EQ(Ids(Name(t), &batches), Range(1, 2000)) << t;
        EXPECT_EQ(batches, (std::vector<ub4>(4, 500)));
        EXPECT_TRUE(errors.Has("Started loading table " + Name(t) + "."));
        EXPECT_TRUE(errors.Has("Completed loading table " + Name(t) + "."));
    }
    for (const si::Call& call : ExecuteCalls("^INSERT"))
        EXPECT_EQ(call.tx, si::TxState::Committed) << "each batch commits";
    EXPECT_EQ(job.m_nRowsProcessed, 6000);
    EXPECT_FALSE(job.GetTimer().IsRunning());
}

TEST_F(LoadTest, RowsPerCommitSetsTheBatches)
{
    const struct {
        int rowsPerCommit;     // -1: not configured
        double scale, current;
        std::vector<ub4> batches;
        long long first, last;
    } cases[] = {
        {-1, 1, 0, {500, 500}, 1, 1000},
        {0, 1, 0, {500, 500}, 1, 1000},
        {5000, 2.5, 0, {1000, 1000, 500}, 1, 2500},
        {300, 3, 2, {300, 300, 300, 100}, 2001, 3000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rowsPerCommit);
        si::Reset();
        si::OnMatch("^SELECT \\* FROM KX_REP_TABLE").Columns({IdColumn(), Col("COLUMN1", SQLT_CHR, 5)});
        if (c.rowsPerCommit >= 0)
            SetRowsPerCommit(c.rowsPerCommit);
        SetLayout(properties, 1, 1, 1, {Varchar2(5, 1)});
        SetScales(c.scale, c.current);
        CXact_LoadTable_ORA8 job;
        EXPECT_TRUE(Run(job).AllSucceeded(1)) << Errors();
        std::vector<ub4> batches;
        EXPECT_EQ(Ids(Name(1), &batches), Range(c.first, c.last));
        EXPECT_EQ(batches, c.batches);
        EXPECT_EQ(job.m_nRowsProcessed, c.last - c.first + 1);
    }
}

TEST_F(LoadTest, ScaleAlreadyLoadedSendsNothing)
{
    SetLayout(properties, 2, 1, 1, {Varchar2(5, 1)});
    SetScales(2, 2);
    CXact_LoadTable_ORA8 job;
    EXPECT_TRUE(Run(job).AllSucceeded(1)) << Errors();
    EXPECT_TRUE(ExecuteCalls("^(INSERT|SELECT)").empty());
    // The rows already there count as loaded.
    EXPECT_EQ(job.m_nRowsProcessed, 4000);
}

TEST_F(LoadTest, TwoUsersShareATableByIdRange)
{
    SetLayout(properties, 2, 1, 1, {Varchar2(5, 1)});
    SetScales(1.001, 0);
    for (int user = 1; user <= 4; ++user) {
        CXact_LoadTable_ORA8 job;
        EXPECT_TRUE(Run(job, 1, user, 4).AllSucceeded(1)) << Errors();
    }
    std::vector<long long> first = Ids(Name(1));
    // User 2 loads set 1 (ids 1-500), then user 1 set 2 (501-1001) in run order 1, 2.
    std::vector<long long> expected = Range(501, 1001);
    const std::vector<long long> lower = Range(1, 500);
    expected.insert(expected.end(), lower.begin(), lower.end());
    EXPECT_EQ(first, expected);
    EXPECT_EQ(Ids(Name(2)).size(), 1001u);
    EXPECT_TRUE(errors.Has("Started loading table KX_REP_TABLE1 (set 1 of 2)."));
    EXPECT_TRUE(errors.Has("Completed loading table KX_REP_TABLE1(set 2 of 2)."));
}

TEST_F(LoadTest, BackupModeLoadsAMissingCopyFromTheFirstIdAndRebuildsTheTable)
{
    SetLayout(properties, 1, 1, 1, {Varchar2(5, 1)});
    SetScales(1, 0.5);
    properties.SetCreateUseBackup(TRUE);
    CXact_LoadTable_ORA8 job;
    EXPECT_TRUE(Run(job).AllSucceeded(1)) << Errors();
    EXPECT_EQ(Ids(Name(1) + "_BAK"), Range(1, 1000));
    EXPECT_TRUE(Ids(Name(1)).empty());
    EXPECT_EQ(Texts("^(CREATE|DROP) TABLE"),
              (std::vector<std::string>{"CREATE TABLE KX_REP_TABLE1_BAK as SELECT * from KX_REP_TABLE1 WHERE 1 = 2",
                                        "DROP TABLE KX_REP_TABLE1",
                                        "CREATE TABLE KX_REP_TABLE1 AS SELECT * from KX_REP_TABLE1_BAK"}));
    EXPECT_TRUE(errors.Has("Backup for table KX_REP_TABLE1 could not be found.  Recreating backup using normal inserts."));
    EXPECT_TRUE(errors.Has("KX_REP_TABLE1 created successfully from backup."));

    // The next run of the same job: the first copy exists now, a second
    // table's copy is missing. Only that one is made anew and loaded from
    // id 1; the first copy gets the rows above the current scale.
    si::Reset();
    SetLayout(properties, 2, 1, 1, {Varchar2(5, 1)});
    job.SetBenchmarkProperties(properties);
    si::OnMatch("^SELECT \\* FROM KX_REP_TABLE").Columns({IdColumn(), Col("COLUMN1", SQLT_CHR, 5)});
    si::OnMatch("USER_OBJECTS.*'KX_REP_TABLE1_BAK'").Rows({{1}});
    EXPECT_TRUE(Run(job).AllSucceeded(1)) << Errors();
    EXPECT_EQ(Texts("WHERE 1 = 2"),
              std::vector<std::string>{"CREATE TABLE KX_REP_TABLE2_BAK as SELECT * from KX_REP_TABLE2 WHERE 1 = 2"});
    EXPECT_EQ(Ids(Name(1) + "_BAK"), Range(501, 1000));
    EXPECT_EQ(Ids(Name(2) + "_BAK"), Range(1, 1000));
}

TEST_F(LoadTest, FailedRebuildFailsTheJobAndACancelDropsTheCopies)
{
    SetLayout(properties, 2, 1, 1, {Varchar2(5, 1)});
    SetScales(0.002, 0);
    properties.SetCreateUseBackup(TRUE);
    si::On("CREATE TABLE KX_REP_TABLE1 AS SELECT * from KX_REP_TABLE1_BAK").Error(1652, "unable to extend temp segment");
    CXact_LoadTable_ORA8 job;
    const kxtest::JobCycleResult run = Run(job);
    EXPECT_TRUE(run.execute.at(0));
    EXPECT_FALSE(run.postBenchmark);
    EXPECT_TRUE(errors.Has("Failed to create table KX_REP_TABLE1 from backup."));
    // The other table is still rebuilt.
    EXPECT_EQ(Texts("^CREATE TABLE KX_REP_TABLE2 AS").size(), 1u);

    si::Reset();
    si::OnMatch("^SELECT \\* FROM KX_REP_TABLE").Columns({IdColumn(), Col("COLUMN1", SQLT_CHR, 5)});
    CXact_LoadTable_ORA8 cancelled;
    Attach(cancelled);
    ASSERT_TRUE(cancelled.PreBenchmark());
    ASSERT_TRUE(cancelled.PreIteration());
    cancelled.RequestCancel();
    EXPECT_FALSE(cancelled.Execute());
    EXPECT_EQ(si::Journal(si::CallKind::Break).size(), 1u);
    EXPECT_TRUE(ExecuteCalls("^INSERT").empty());
    EXPECT_TRUE(cancelled.PostBenchmark());
    EXPECT_EQ(Texts("^DROP TABLE"), (std::vector<std::string>{"DROP TABLE KX_REP_TABLE1_BAK", "DROP TABLE KX_REP_TABLE2_BAK"}));
    EXPECT_TRUE(Texts("AS SELECT").empty());
}

TEST_F(LoadTest, ADescribeOrBatchFailureEndsTheLoad)
{
    SetLayout(properties, 2, 1, 1, {Varchar2(5, 1)});
    SetScales(1, 0);
    si::Reset();
    si::On("SELECT * FROM KX_REP_TABLE1").Error(942, "table or view does not exist");
    CXact_LoadTable_ORA8 job;
    EXPECT_FALSE(Run(job).execute.at(0));
    EXPECT_TRUE(Texts("^INSERT").empty());

    si::Reset();
    si::OnMatch("^SELECT \\* FROM KX_REP_TABLE").Columns({IdColumn(), Col("COLUMN1", SQLT_CHR, 5)});
    si::OnMatch("^INSERT INTO KX_REP_TABLE1 ").Error(1653, "unable to extend table");
    CXact_LoadTable_ORA8 failing;
    EXPECT_FALSE(Run(failing).execute.at(0));
    EXPECT_TRUE(errors.Has("ORA-01653"));
    EXPECT_TRUE(Texts("^INSERT INTO KX_REP_TABLE2").empty());
    EXPECT_FALSE(failing.GetTimer().IsRunning());
}
