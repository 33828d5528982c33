// The load job: which tables and sets each user loads, the blocks it claims
// and the batches it sends with their progress, the backup courses, and
// sets that load together or a load that is cancelled and started again.
#include "RepTestSupport.h"

#include "CREP_InitObjects_ORA8.h"
#include "KXConfig.h"
#include "KXLoadProgress.h"
#include "RepOracle.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

using namespace reptest;

namespace {

std::string Name(int t) { return "KX_REP_TABLE" + std::to_string(t); }

const char kClaim[] = "^DECLARE v_version NUMBER;";
const char kProgress[] = "^MERGE INTO KX_LOAD_PROGRESS_";
const char kCopyListed[] = "USER_OBJECTS.*'KX_REP_TABLE1_BAK'";
const char kRowInsert[] = "^INSERT INTO KX_REP_TABLE";

// One progress update: the block's rows and the set's running total.
struct Progress {
    long long block, rows, total;
    bool operator==(const Progress& o) const { return block == o.block && rows == o.rows && total == o.total; }
};

void PrintTo(const Progress& p, std::ostream* os) { *os << "{" << p.block << ", " << p.rows << ", " << p.total << "}"; }

class LoadTest : public RepTest {
protected:
    void SetUp() override
    {
        RepTest::SetUp();
        m_nBlockSize = CLoadBlock::m_nBlockSize;
        CLoadBlock::SetBlockSize(1000);
        m_szConfig = "rep_load_" + std::to_string(getpid()) + ".ini";
        std::remove(m_szConfig.c_str());
        ASSERT_TRUE(KXGetConfig()->SetProfile(KXString(m_szConfig.c_str())));
        Script();
    }
    void TearDown() override
    {
        CLoadBlock::SetBlockSize(m_nBlockSize);
        std::remove(m_szConfig.c_str());
        RepTest::TearDown();
    }

    // Every table has one column; the progress tables exist; no other load
    // runs.
    static void Script()
    {
        UserLocksFree();
        si::OnMatch("^SELECT \\* FROM KX_REP_TABLE").Columns({IdColumn(), Col("COLUMN1", SQLT_CHR, 5)});
        si::OnMatch("USER_OBJECTS.*'(KX_LOAD_(PROGRESS|BLOCKS)_16|KX_REP_TABLE[0-9]+)'").Rows({{1}});
    }

    // The next claim on the object gets block n (of the given run and set,
    // with rows already loaded).
    static std::string ClaimOf(const std::string& object)
    {
        return kClaim + std::string(".*TABLENAME = '") + object + "' FOR UPDATE";
    }
    static void Claim(const std::string& object, int n, int version = 1, int set = 1, int rows = 0, double total = 0)
    {
        si::OnMatch(ClaimOf(object))
            .Once()
            .Out(":block_id", n)
            .Out(":version", version)
            .Out(":setnumber", set)
            .Out(":rows", rows)
            .Out(":totalrows", total);
    }
    // Blocks 1 to n of the object for the run's version, then no more.
    static void Blocks(const std::string& object, int n, int version = 1)
    {
        for (int b = 1; b <= n; ++b)
            Claim(object, b, version);
        NoMoreBlocks(object);
    }
    static void NoMoreBlocks(const std::string& object) { si::OnMatch(ClaimOf(object)).Out(":block_id", 0); }
    // The rows recorded as loaded for the object.
    static void LoadedRows(const std::string& object, long long rows)
    {
        si::OnMatch("SUM.*TOTAL_LOADED_ROWS.*TABLENAME = '" + object + "'").Rows({{object, rows}});
    }

    void SetRowsPerCommit(int n) { ASSERT_TRUE(KXGetConfig()->WriteProfileInt(L"Settings", L"RowsPerCommit", n)); }

    void SetScales(double scale, double current)
    {
        properties.SetScale(scale);
        properties.SetCurrentScale(current);
    }

    // The ids committed to a table, in order, and the iterations of each
    // execute. Every execute must commit.
    static std::vector<long long> Ids(const std::string& table, std::vector<ub4>* batches = nullptr)
    {
        std::vector<long long> ids;
        for (const si::Call& call : ExecuteCalls("^INSERT INTO " + table + " ")) {
            if (call.tx != si::TxState::Committed)
                continue;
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

    // The progress updates of an object, each committed by the execution
    // that writes it.
    static std::vector<Progress> Updates(const std::string& object)
    {
        std::vector<Progress> updates;
        for (const si::Call& call : ExecuteCalls(kProgress)) {
            const si::BoundValue* name = call.Bound(0, ":tname");
            if (!name || name->value.AsText() != object)
                continue;
            EXPECT_EQ(call.iters, 3u);
            EXPECT_EQ(call.tx, si::TxState::Committed);
            if (call.iters != 3)
                continue;
            auto value = [&](size_t row) { return std::stoll(call.Bound(row, ":prop_value")->value.AsText()); };
            updates.push_back({value(0), value(1), value(2)});
        }
        return updates;
    }

private:
    int m_nBlockSize = 0;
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

TEST_F(LoadTest, OneUserLoadsEveryTableBlockByBlock)
{
    SetLayout(properties, 3, 1, 1, {Varchar2(5, 1)});
    SetScales(2, 0);
    // Each table is prepared under a version of its own.
    for (int t = 1; t <= 3; ++t)
        Blocks(Name(t), 2, t);
    CXact_LoadTable_ORA8 job;
    EXPECT_TRUE(Run(job).AllSucceeded(1)) << Errors();
    for (int t = 1; t <= 3; ++t) {
        SCOPED_TRACE(t);
        std::vector<ub4> batches;
        EXPECT_EQ(Ids(Name(t), &batches), Range(1, 2000));
        EXPECT_EQ(batches, (std::vector<ub4>(4, 500)));
        EXPECT_EQ(Updates(Name(t)), (std::vector<Progress>{{1, 500, 500}, {1, 1000, 1000}, {2, 500, 1500},
                                                            {2, 1000, 2000}}));
        EXPECT_TRUE(errors.Has("Started loading table " + Name(t) + "."));
        EXPECT_TRUE(errors.Has("Completed loading table " + Name(t) + "."));
    }
    // The rows commit with the progress update after them, not on their own.
    for (const si::Call& call : ExecuteCalls(kRowInsert))
        EXPECT_EQ(call.mode, static_cast<ub4>(OCI_DEFAULT));
    EXPECT_EQ(ExecuteCalls(kRowInsert).size(), 12u);
    EXPECT_EQ(job.m_nRowsProcessed, 6000);
    EXPECT_FALSE(job.GetTimer().IsRunning());
}

TEST_F(LoadTest, RowsPerCommitAndTheCurrentScaleSetTheBatches)
{
    const struct {
        int rowsPerCommit;     // -1: not configured
        double scale, current;
        int blocks;
        std::vector<ub4> batches;
        long long first, last;
    } cases[] = {
        {-1, 1, 0, 1, {500, 500}, 1, 1000},
        {0, 1, 0, 1, {500, 500}, 1, 1000},
        {5000, 2.5, 0, 3, {1000, 1000, 500}, 1, 2500},
        // Rows up to the current scale are there: ids 2001 to 3000 only.
        {300, 3, 2, 3, {300, 300, 300, 100}, 2001, 3000},
        // A block partly below the current scale is loaded from above it.
        {400, 2, 1.5, 2, {400, 100}, 1501, 2000},
        {-1, 2, 2, 2, {}, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.rowsPerCommit) + " rows per commit, scale " + std::to_string(c.scale) +
                     " from " + std::to_string(c.current));
        si::Reset();
        Script();
        Blocks(Name(1), c.blocks);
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
        // The rows already there are recorded as loaded, so every set's
        // total reaches the table's rows.
        const std::vector<Progress> updates = Updates(Name(1));
        ASSERT_FALSE(updates.empty());
        EXPECT_EQ(updates.back().total, c.last > 0 ? c.last : rep::RowsAtScale(c.scale));
    }
}

// Sets 1 and 2 of one table, each on its own connection, claim its blocks
// at the same time: every id reaches the table exactly once.
TEST_F(LoadTest, ParallelSetsLoadEveryRowOnce)
{
    SetLayout(properties, 1, 1, 1, {Varchar2(5, 1)});
    SetScales(6, 0);
    SetRowsPerCommit(250);
    Blocks(Name(1), 6);
    // The last set's version, which set 1 joins.
    si::On("SELECT MAX(VERSION) FROM KX_LOAD_PROGRESS_16 WHERE TABLENAME = 'KX_REP_TABLE1' AND SETNUMBER = 2")
        .Rows({{1}});
    Recorder otherErrors;
    COracle8Driver other;
    other.AddHandler(&otherErrors);
    ASSERT_TRUE(other.Connect(&parms));

    CXact_LoadTable_ORA8 last, first;
    Attach(last, 1, 2);
    Attach(first, 2, 2);
    ASSERT_TRUE(last.InitializeTables() && first.InitializeTables());
    ASSERT_EQ(first.GetXactSetNumber(), 1);
    ASSERT_EQ(last.GetXactSetNumber(), 2);
    kxtest::StartGate gate(2);
    kxtest::JobCycleResult firstRun;
    std::thread set1([&] { firstRun = kxtest::RunJobCycle(first, &other, &benchmark, 1, nullptr, &gate); });
    const kxtest::JobCycleResult lastRun = kxtest::RunJobCycle(last, driver.get(), &benchmark, 1, nullptr, &gate);
    set1.join();
    EXPECT_TRUE(lastRun.AllSucceeded(1)) << Errors();
    EXPECT_TRUE(firstRun.AllSucceeded(1)) << ::testing::PrintToString(otherErrors.Messages());
    std::vector<long long> ids = Ids(Name(1));
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, Range(1, 6000));
    EXPECT_EQ(first.m_nRowsProcessed + last.m_nRowsProcessed, 6000);
    EXPECT_TRUE(errors.Has("Started loading table KX_REP_TABLE1 (set 2 of 2)."));
    EXPECT_TRUE(otherErrors.Has("Completed loading table KX_REP_TABLE1(set 1 of 2)."));
}

// A load cancelled part-way is started again: the new run goes on from the
// block's recorded rows, so the table gets every id once. In backup mode the
// copy the cancelled run created is dropped, and the next run builds it anew.
TEST_F(LoadTest, ACancelledLoadStartedAgainLoadsEveryRowOnce)
{
    for (const bool backup : {false, true}) {
        SCOPED_TRACE(backup ? "backup mode" : "table");
        si::Reset();
        Script();
        errors.records.clear();
        const std::string target = backup ? Name(1) + "_BAK" : Name(1);
        SetLayout(properties, 1, 1, 1, {Varchar2(5, 1)});
        SetScales(1, 0);
        SetRowsPerCommit(100);
        properties.SetCreateUseBackup(backup);
        Blocks(target, 1);
        // Three batches go through; the fourth waits long enough for the
        // cancel to arrive.
        for (int batch = 1; batch <= 3; ++batch)
            si::OnMatch(kRowInsert).Once();
        si::OnMatch(kRowInsert).Once().Block(std::chrono::milliseconds(300));
        CXact_LoadTable_ORA8 cancelled;
        Attach(cancelled);
        ASSERT_TRUE(cancelled.PreBenchmark());
        ASSERT_TRUE(cancelled.PreIteration());
        std::thread cancel([&] {
            while (ExecuteCalls(kRowInsert).size() < 3)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            cancelled.RequestCancel();
        });
        EXPECT_FALSE(cancelled.Execute());
        cancel.join();
        EXPECT_TRUE(cancelled.PostBenchmark());
        EXPECT_EQ(si::Journal(si::CallKind::Break).size(), 1u);
        EXPECT_TRUE(Texts(" AS SELECT").empty()) << "no rebuild";
        const std::vector<long long> before = Ids(target);
        const std::vector<Progress> recorded = Updates(target);
        ASSERT_GE(recorded.size(), 3u);
        ASSERT_EQ(static_cast<long long>(before.size()), recorded.back().rows);
        ASSERT_LT(before.size(), 1000u);
        EXPECT_EQ(Count(ERROR_LEVEL), 0) << Errors();
        // The copy this run created goes, with its progress.
        EXPECT_EQ(Texts("^DROP TABLE"),
                  backup ? std::vector<std::string>{"DROP TABLE KX_REP_TABLE1_BAK"} : std::vector<std::string>{});

        si::Reset();
        Script();
        std::vector<long long> ids;
        if (backup) {
            // Built again from id 1.
            Blocks(target, 1);
            LoadedRows(target, 1000);
        } else {
            // The block of the cancelled run, with its rows.
            Claim(target, 1, 1, 1, static_cast<int>(before.size()), static_cast<double>(before.size()));
            NoMoreBlocks(target);
            ids = before;
        }
        CXact_LoadTable_ORA8 again;
        EXPECT_TRUE(Run(again).AllSucceeded(1)) << Errors();
        const std::vector<long long> rest = Ids(target);
        ids.insert(ids.end(), rest.begin(), rest.end());
        EXPECT_EQ(ids, Range(1, 1000));
        EXPECT_EQ(Texts(" AS SELECT").size(), backup ? 1u : 0u);
    }
}

TEST_F(LoadTest, BackupModeLoadsTheCopyAndRebuildsTheTableOnceEveryRowIsIn)
{
    SetLayout(properties, 1, 1, 1, {Varchar2(5, 1)});
    SetScales(1, 0.5);
    properties.SetCreateUseBackup(TRUE);
    Blocks(Name(1) + "_BAK", 1);
    LoadedRows(Name(1) + "_BAK", 1000);
    CXact_LoadTable_ORA8 job;
    EXPECT_TRUE(Run(job).AllSucceeded(1)) << Errors();
    // A missing copy is made empty and loaded from the first id.
    EXPECT_EQ(Ids(Name(1) + "_BAK"), Range(1, 1000));
    EXPECT_TRUE(Ids(Name(1)).empty());
    EXPECT_EQ(Texts("^(CREATE|DROP) TABLE KX_REP"),
              (std::vector<std::string>{"CREATE TABLE KX_REP_TABLE1_BAK as SELECT * from KX_REP_TABLE1 WHERE 1 = 2",
                                        "DROP TABLE KX_REP_TABLE1",
                                        "CREATE TABLE KX_REP_TABLE1 AS SELECT * from KX_REP_TABLE1_BAK"}));
    EXPECT_TRUE(errors.Has("Backup for table KX_REP_TABLE1 could not be found.  Recreating backup using normal inserts."));
    EXPECT_TRUE(errors.Has("Started loading table KX_REP_TABLE1_BAK."));
    EXPECT_TRUE(errors.Has("KX_REP_TABLE1 created successfully from backup."));

    // The next run of the same job: the first copy exists now, a second
    // table's copy is missing. Only that one is made anew and loaded from
    // id 1; the first copy gets the rows above the current scale.
    si::Reset();
    Script();
    SetLayout(properties, 2, 1, 1, {Varchar2(5, 1)});
    job.SetBenchmarkProperties(properties);
    si::OnMatch(kCopyListed).Rows({{1}});
    Blocks(Name(1) + "_BAK", 1);
    Blocks(Name(2) + "_BAK", 1);
    LoadedRows(Name(1) + "_BAK", 1000);
    LoadedRows(Name(2) + "_BAK", 1000);
    EXPECT_TRUE(Run(job).AllSucceeded(1)) << Errors();
    EXPECT_EQ(Texts("WHERE 1 = 2"),
              std::vector<std::string>{"CREATE TABLE KX_REP_TABLE2_BAK as SELECT * from KX_REP_TABLE2 WHERE 1 = 2"});
    EXPECT_EQ(Ids(Name(1) + "_BAK"), Range(501, 1000));
    EXPECT_EQ(Ids(Name(2) + "_BAK"), Range(1, 1000));
    EXPECT_EQ(Texts(" AS SELECT \\* from KX_REP_TABLE._BAK$").size(), 2u);
}

// The last set rebuilds the table only once the other sets' rows are
// recorded; when they never are, nothing is rebuilt and a copy this run
// created is dropped, so the table stays as it was.
TEST_F(LoadTest, TheLastSetRebuildsOnlyOnceEverySetsRowsAreIn)
{
    const char kLoaded[] = "SUM.*TOTAL_LOADED_ROWS.*TABLENAME = 'KX_REP_TABLE1_BAK'";
    const struct {
        const char* what;
        bool copyExists, countFails;
    } cases[] = {
        {"new copy, rows come in", false, false},
        {"existing copy, rows come in", true, false},
        {"new copy, count fails", false, true},
        {"existing copy, count fails", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        si::Reset();
        Script();
        errors.records.clear();
        if (c.copyExists)
            si::OnMatch(kCopyListed).Rows({{1}});
        Claim(Name(1) + "_BAK", 2, 1, 2);
        NoMoreBlocks(Name(1) + "_BAK");
        if (c.countFails) {
            si::OnMatch(kLoaded).Error(1013, "user requested cancel of current operation");
        } else {
            si::OnMatch(kLoaded).Once().Rows({{Name(1) + "_BAK", 1000}});
            si::OnMatch(kLoaded).Rows({{Name(1) + "_BAK", 2000}});
        }
        SetLayout(properties, 1, 1, 1, {Varchar2(5, 1)});
        SetScales(2, 0);
        properties.SetCreateUseBackup(TRUE);
        CXact_LoadTable_ORA8 job;
        const kxtest::JobCycleResult run = Run(job, 1, 1, 2);
        ASSERT_EQ(job.GetXactSetNumber(), 2);
        EXPECT_EQ(Ids(Name(1) + "_BAK"), Range(1001, 2000));
        EXPECT_EQ(run.postBenchmark, !c.countFails) << Errors();
        if (!c.countFails) {
            EXPECT_EQ(Texts(kLoaded).size(), 2u);
            EXPECT_EQ(Texts(" AS SELECT").size(), 1u);
            continue;
        }
        EXPECT_TRUE(errors.Has("Loading of table KX_REP_TABLE1 did not complete.")) << Errors();
        EXPECT_TRUE(Texts(" AS SELECT").empty()) << "no rebuild";
        EXPECT_EQ(Texts("^DROP TABLE"),
                  c.copyExists ? std::vector<std::string>{} : std::vector<std::string>{"DROP TABLE KX_REP_TABLE1_BAK"});
    }
}

TEST_F(LoadTest, AFailedRebuildFailsTheJobAndACancelBeforeTheRowsDropsTheNewCopies)
{
    SetLayout(properties, 2, 1, 1, {Varchar2(5, 1)});
    SetScales(0.002, 0);
    properties.SetCreateUseBackup(TRUE);
    for (int t = 1; t <= 2; ++t) {
        Blocks(Name(t) + "_BAK", 1);
        LoadedRows(Name(t) + "_BAK", 2);
    }
    si::On("CREATE TABLE KX_REP_TABLE1 AS SELECT * from KX_REP_TABLE1_BAK").Error(1652, "unable to extend temp segment");
    CXact_LoadTable_ORA8 job;
    const kxtest::JobCycleResult run = Run(job);
    EXPECT_TRUE(run.execute.at(0)) << Errors();
    EXPECT_FALSE(run.postBenchmark);
    EXPECT_TRUE(errors.Has("Failed to create table KX_REP_TABLE1 from backup."));
    // The other table is still rebuilt.
    EXPECT_EQ(Texts("^CREATE TABLE KX_REP_TABLE2 AS").size(), 1u);

    si::Reset();
    Script();
    Blocks(Name(1) + "_BAK", 1);
    CXact_LoadTable_ORA8 cancelled;
    Attach(cancelled);
    ASSERT_TRUE(cancelled.PreBenchmark());
    ASSERT_TRUE(cancelled.PreIteration());
    cancelled.RequestCancel();
    EXPECT_FALSE(cancelled.Execute());
    EXPECT_EQ(si::Journal(si::CallKind::Break).size(), 1u);
    EXPECT_TRUE(ExecuteCalls(kRowInsert).empty());
    EXPECT_TRUE(cancelled.PostBenchmark());
    EXPECT_EQ(Texts("^DROP TABLE"), (std::vector<std::string>{"DROP TABLE KX_REP_TABLE1_BAK", "DROP TABLE KX_REP_TABLE2_BAK"}));
    EXPECT_TRUE(Texts("AS SELECT").empty());
}

TEST_F(LoadTest, ADescribeOrBatchFailureEndsTheLoad)
{
    SetLayout(properties, 2, 1, 1, {Varchar2(5, 1)});
    SetScales(1, 0);
    si::Reset();
    UserLocksFree();
    si::OnMatch("USER_OBJECTS.*'KX_LOAD_(PROGRESS|BLOCKS)_16'").Rows({{1}});
    si::On("SELECT * FROM KX_REP_TABLE1").Error(942, "table or view does not exist");
    Blocks(Name(1), 1);
    CXact_LoadTable_ORA8 job;
    EXPECT_FALSE(Run(job).execute.at(0));
    EXPECT_TRUE(Texts(kRowInsert).empty());

    si::Reset();
    Script();
    Blocks(Name(1), 1);
    si::OnMatch("^INSERT INTO KX_REP_TABLE1 ").Error(1653, "unable to extend table");
    CXact_LoadTable_ORA8 failing;
    EXPECT_FALSE(Run(failing).execute.at(0));
    EXPECT_TRUE(errors.Has("ORA-01653"));
    // No progress for the failed rows; they are rolled back.
    EXPECT_TRUE(Updates(Name(1)).empty());
    EXPECT_EQ(si::Journal(si::CallKind::Rollback).size(), 1u);
    EXPECT_TRUE(Texts("^INSERT INTO KX_REP_TABLE2").empty());
    EXPECT_FALSE(failing.GetTimer().IsRunning());
}
