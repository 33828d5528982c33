// The loaders on the scripted client: blocks claimed from the progress
// tables, rows sent in array inserts of the configured size, each followed
// by the progress update that commits them; the backup courses; the rows
// the loaders bind.
#include "TPCCOraTestSupport.h"

#include "OracleLoadTestUtil.h"

namespace {

using Value = si::Value;
using oraload::Claim;
using oraload::Exists;
using oraload::kClaim;
using oraload::NoMoreBlocks;
using oraload::Progress;
using oraload::Updates;

// Fixture for the load tests. A test queues its claims in the order the loader is to receive them,
// ends them with NoMoreBlocks, runs the job through Load and then reads the recorded calls. The
// helpers below filter those calls by the start of their SQL text.
class TPCCOraLoad : public tpccora::PluginTest {
protected:
    void SetUp() override
    {
        tpccora::PluginTest::SetUp();
        // This runs once per test. A test that calls si::Reset between its cases has to call
        // Script again, or the progress tables would be missing for the next case.
        Script();
    }

    // The progress tables exist; the claims answer as queued, then no block.
    void Script() { oraload::ProgressTablesExist(10); }
    // A test that never calls this runs with no such setting, which the "absent" case below relies
    // on.
    void RowsPerCommit(int rows) { m_Settings.RowsPerCommit(rows); }

    // One cycle of load job id as set 1 of 1 at the scale; Execute's result.
    BOOL Load(int id, double scale, BOOL backupMode = FALSE, BOOL reload = FALSE, BOOL useLast = FALSE)
    {
        // The job object is the same one on later calls with this id, so every setting is written
        // each time; otherwise a loop would carry the flags of one case into the next. A cancel
        // request is not cleared here, which the cancel tests depend on.
        CXact& job = Job(id);
        job.m_dScale = scale;
        job.m_bBackupMode = backupMode;
        job.m_bReloadObjects = reload;
        job.m_bUseLastBackup = useLast;
        job.m_nXactSetNumber = 1;
        job.m_nXactSetCount = 1;
        m_Result = Cycle(job);
        // The size test comes first because a cycle refused before Execute leaves no result to
        // read; such a cycle counts as failed.
        return m_Result.execute.size() == 1 && m_Result.execute[0];
    }

    // Rows per execution of the INSERT into table.
    static std::vector<ub4> Inserts(const std::string& table)
    {
        std::vector<ub4> sizes;
        // The bracket after the name makes the match exact: asking for C_Order does not count
        // C_Order_Line, and C_Warehouse does not count C_Warehouse_BAK.
        for (const si::Call& call : Executes())
            if (call.sql.rfind("INSERT INTO " + table + "(", 0) == 0)
                sizes.push_back(call.iters);
        return sizes;
    }
    static std::vector<si::Call> InsertCalls()
    {
        std::vector<si::Call> calls;
        // This wider prefix takes in the backup tables as well, but leaves out inserts into the
        // KX_ progress tables.
        for (const si::Call& call : Executes())
            if (call.sql.rfind("INSERT INTO C_", 0) == 0)
                calls.push_back(call);
        return calls;
    }
    // The statements on tables C_...: creations, renames, drops, inserts.
    static std::vector<std::string> TableStatements()
    {
        std::vector<std::string> texts;
        for (const si::Call& call : Executes()) {
            const std::string& s = call.sql;
            // The comparison is case-sensitive, so "alter" has to stay in lower case like the
            // statement it looks for.
            for (const char* start : {"CREATE TABLE C_", "DROP TABLE C_", "alter TABLE C_", "INSERT INTO C_"})
                if (s.rfind(start, 0) == 0) {
                    // An insert is cut before its column list, giving "INSERT INTO C_Warehouse",
                    // while the other statements are kept whole so that tests can compare them
                    // exactly.
                    texts.push_back(s.rfind("INSERT", 0) == 0 ? s.substr(0, s.find('(')) : s);
                    break;
                }
        }
        return texts;
    }

    // Load returns only the outcome of Execute; the whole cycle is kept here so that a test can
    // also check the phases before and after it.
    kxtest::JobCycleResult m_Result;

private:
    oraload::LoadSettings m_Settings{100, "tpcc_ora_load"};
};

// An array insert does not run across a block boundary: with 30 rows per commit, a block of 100
// goes out as 30, 30, 30 and 10, and the last block of 50 as 30 and 20.
TEST_F(TPCCOraLoad, BlocksInBatchesEachCommittedWithItsProgress)
{
    RowsPerCommit(30);
    Claim(1);
    Claim(2);
    Claim(3);
    NoMoreBlocks();
    ASSERT_TRUE(Load(401, 250)) << ::testing::PrintToString(errors.Messages());
    // 250 warehouses: two full blocks of 100 and a short last block of 50.
    EXPECT_EQ(Inserts("C_Warehouse"), (std::vector<ub4>{30, 30, 30, 10, 30, 30, 30, 10, 30, 20}));
    // Each entry reads block, rows done in that block, rows done in all, version, set. {2, 30,
    // 130, 1, 1} is thus the first insert of block 2, after the 100 rows of block 1.
    EXPECT_EQ(Updates(), (std::vector<Progress>{{1, 30, 30, 1, 1},
                                                 {1, 60, 60, 1, 1},
                                                 {1, 90, 90, 1, 1},
                                                 {1, 100, 100, 1, 1},
                                                 {2, 30, 130, 1, 1},
                                                 {2, 60, 160, 1, 1},
                                                 {2, 90, 190, 1, 1},
                                                 {2, 100, 200, 1, 1},
                                                 {3, 30, 230, 1, 1},
                                                 {3, 50, 250, 1, 1}}));
    const std::vector<si::Call> inserts = InsertCalls();
    ASSERT_EQ(inserts.size(), 10u);
    EXPECT_EQ(inserts[0].Bound(0, ":w_id")->value.AsInt(), 1);
    // Insert 4 is the first of block 2, so it starts at warehouse 101.
    EXPECT_EQ(inserts[4].Bound(0, ":w_id")->value.AsInt(), 101);
    // Insert 9 carries the last 20 rows, 231 to 250, so its row index 19 is warehouse 250.
    EXPECT_EQ(inserts[9].Bound(19, ":w_id")->value.AsInt(), 250);
    for (const si::Call& insert : inserts) {
        // The rows are not committed by their execution but by the update after it.
        EXPECT_EQ(insert.mode, static_cast<ub4>(OCI_DEFAULT));
        EXPECT_EQ(insert.tx, si::TxState::Committed);
    }
    EXPECT_EQ(Job(401).m_nRowsProcessed, 250);
    EXPECT_TRUE(Job(401).m_Timer.HasEnded());
    EXPECT_EQ(Job(401).m_Timer.GetRows(), 250);
}

TEST_F(TPCCOraLoad, RowsPerCommitKeptWithinTheArrays)
{
    // One block of 1200 rows is larger than the 1000 rows the arrays hold, so the upper limit
    // shows within a single block.
    CLoadBlock::SetBlockSize(1200);
    const struct {
        const char* name;
        int setting;        // 0: none
        ub4 first;
        size_t executions;
    } cases[] = {
        {"absent", 0, 50, 24}, {"zero", 0, 50, 24}, {"negative", -5, 50, 24},
        {"above the arrays", 5000, 1000, 2}, {"within", 7, 7, 172},
    };
    // The "absent" case has to stay first, because it needs a moment at which no earlier case has
    // written the setting.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        si::Reset();
        Script();
        if (std::string(c.name) != "absent")
            RowsPerCommit(c.setting);
        Claim(1);
        NoMoreBlocks();
        ASSERT_TRUE(Load(408, 1)) << ::testing::PrintToString(errors.Messages());
        const std::vector<ub4> sizes = Inserts("C_Item");
        ASSERT_EQ(sizes.size(), c.executions);
        EXPECT_EQ(sizes.front(), c.first);
        // The sum shows that the short last execution is neither dropped nor filled up.
        ub4 rows = 0;
        for (ub4 n : sizes)
            rows += n;
        EXPECT_EQ(rows, 1200u);
    }
}

// With 40 rows of block 2 already loaded, the remaining 60 go out as two inserts of 30, starting
// at warehouse 100 + 40 + 1 = 141. The totals continue from 140 to 170 and 200, and the progress
// is written under the earlier version 3 and set 2, not under this run's own set.
TEST_F(TPCCOraLoad, ResumesABlockOfAnEarlierRun)
{
    RowsPerCommit(30);
    // The earlier run 3, set 2, had 40 rows of block 2 and 140 in all.
    Claim(2, 3, 2, 40, 140);
    NoMoreBlocks();
    ASSERT_TRUE(Load(401, 250)) << ::testing::PrintToString(errors.Messages());
    EXPECT_EQ(Inserts("C_Warehouse"), (std::vector<ub4>{30, 30}));
    EXPECT_EQ(InsertCalls().at(0).Bound(0, ":w_id")->value.AsInt(), 141);
    EXPECT_EQ(Updates(), (std::vector<Progress>{{2, 70, 170, 3, 2}, {2, 100, 200, 3, 2}}));
}

// No row is left to send, yet the progress update still goes out, under the version and set that
// came with the claim.
TEST_F(TPCCOraLoad, ABlockHandedOutFullOnlyGetsItsProgress)
{
    Claim(1, 2, 1, 100, 100);
    NoMoreBlocks();
    ASSERT_TRUE(Load(401, 250));
    EXPECT_TRUE(Inserts("C_Warehouse").empty());
    EXPECT_EQ(Updates(), (std::vector<Progress>{{1, 100, 100, 2, 1}}));
}

TEST_F(TPCCOraLoad, FailuresEndTheLoad)
{
    // A claim that fails is no end of the blocks.
    si::OnMatch(kClaim).Error(1403, "no data found");
    // An error from the claim must not be mistaken for the normal end of the blocks, or a load cut
    // short would report success. No row has been sent at this point, so no rollback is expected.
    EXPECT_FALSE(Load(401, 5));
    EXPECT_NE(errors.Messages().back().find("Unable to get the next block of table C_Warehouse"), std::string::npos);
    EXPECT_EQ(Count(si::CallKind::Rollback), 0u);

    // A failed array execution rolls back; no progress is written for it.
    si::Reset();
    Script();
    // The collected messages are separate from the scripted client's state and have to be cleared
    // as well, or the check for new records below would pass on the old ones.
    errors.records.clear();
    Claim(1);
    NoMoreBlocks();
    si::OnMatch("^INSERT INTO C_Warehouse").Error(1653, "unable to extend table");
    EXPECT_FALSE(Load(401, 5));
    EXPECT_TRUE(Updates().empty());
    EXPECT_EQ(Count(si::CallKind::Rollback), 1u);
    EXPECT_FALSE(errors.records.empty());
    // Breaking off the running call belongs to cancelling; a plain failure only rolls back.
    EXPECT_TRUE(si::Journal(si::CallKind::Break).empty());
}

TEST_F(TPCCOraLoad, CancellingBreaksOffTheLoad)
{
    Claim(1);
    NoMoreBlocks();
    CXact& job = Job(401);
    // The request is made before the cycle starts, so the load meets it before its first insert.
    job.RequestCancel();
    EXPECT_FALSE(Load(401, 5));
    // The request stays on the job until it is reset here.
    job.ResetCancel();
    EXPECT_TRUE(Inserts("C_Warehouse").empty());
    EXPECT_EQ(si::Journal(si::CallKind::Break).size(), 1u);
}

// A set other than the last waits for the version the last set prepares
// above the highest one it noted, and loads under it.
TEST_F(TPCCOraLoad, AnotherSetJoinsTheLastSetsVersion)
{
    si::On(Exists("C_WAREHOUSE")).Rows({{1}});
    // Version 4 is the highest one noted at the start, so the set has to wait for something above
    // 4.
    si::On("SELECT MAX(VERSION) FROM KX_LOAD_PROGRESS_10").Rows({{4}});
    const std::string lastSet =
        "SELECT MAX(VERSION) FROM KX_LOAD_PROGRESS_10 WHERE TABLENAME = 'C_Warehouse' AND SETNUMBER = 2";
    // The first poll still answers 4 and the later ones 5, so exactly two polls are expected
    // before the set goes on.
    si::On(lastSet).Once().Rows({{4}});
    si::On(lastSet).Rows({{5}});
    Claim(1, 5, 1);
    NoMoreBlocks();
    // Load fixes the set count at 1, so this test fills in the job itself and runs the cycle
    // directly.
    CXact& job = Job(401);
    job.m_dScale = 1;
    job.m_nXactSetNumber = 1;
    job.m_nXactSetCount = 2;
    const kxtest::JobCycleResult result = Cycle(job);
    ASSERT_TRUE(result.AllSucceeded(1)) << ::testing::PrintToString(errors.Messages());
    size_t polls = 0;
    for (const si::Call& call : Executes())
        polls += call.sql == lastSet;
    EXPECT_EQ(polls, 2u);
    // The progress carries version 5, the one the last set prepared, with this job's own set
    // number 1.
    EXPECT_EQ(Updates(), (std::vector<Progress>{{1, 1, 1, 5, 1}}));
    // Only the last set prepares: no block row, no table created here.
    for (const si::Call& call : Executes())
        EXPECT_EQ(call.sql.find("INSERT INTO KX_LOAD_BLOCKS_10"), std::string::npos);
}

// The five courses of the backup settings, with one row (one warehouse).
TEST_F(TPCCOraLoad, BackupCourses)
{
    // The driver sends its texts trimmed.
    const std::string created = "CREATE TABLE C_Warehouse AS SELECT * from C_Warehouse_BAK";
    // The statements are listed in the order they must be sent. In backup mode the rows go into
    // C_Warehouse_BAK, and the table is then dropped and created again from it. A missing backup
    // is made as an empty copy (WHERE 1 = 2) or, with reload, by renaming the table. A backup that
    // is there is used without any insert unless reload is set.
    const struct {
        const char* name;
        BOOL backupMode, reload, useLast;
        bool backupExists;
        std::vector<std::string> statements;
    } cases[] = {
        {"no backup mode, no reload", FALSE, FALSE, FALSE, false, {"INSERT INTO C_Warehouse"}},
        {"no backup mode, reload", FALSE, TRUE, TRUE, true,
         {"DROP TABLE C_Warehouse", "alter TABLE C_Warehouse_BAK rename to C_Warehouse", "INSERT INTO C_Warehouse"}},
        {"backup mode, no backup yet", TRUE, FALSE, FALSE, false,
         {"CREATE TABLE C_Warehouse_BAK as SELECT * from C_Warehouse WHERE 1 = 2", "INSERT INTO C_Warehouse_BAK",
          "DROP TABLE C_Warehouse", created}},
        {"backup mode, no backup yet, reload", TRUE, TRUE, FALSE, false,
         {"alter TABLE C_Warehouse rename to C_Warehouse_BAK", "INSERT INTO C_Warehouse_BAK", "DROP TABLE C_Warehouse",
          created}},
        {"backup mode, backup there", TRUE, FALSE, FALSE, true, {"DROP TABLE C_Warehouse", created}},
        {"backup mode, backup there, reload", TRUE, TRUE, TRUE, true,
         {"INSERT INTO C_Warehouse_BAK", "DROP TABLE C_Warehouse", created}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        si::Reset();
        errors.records.clear();
        Script();
        if (c.backupExists)
            si::On(Exists("C_WAREHOUSE_BAK")).Rows({{1}});
        // Every row of the backup is recorded as loaded.
        si::OnMatch("^SELECT TABLENAME,   SUM").Rows({{"C_WAREHOUSE_BAK", 1}});
        Claim(1);
        NoMoreBlocks();
        EXPECT_TRUE(Load(401, 1, c.backupMode, c.reload, c.useLast)) << ::testing::PrintToString(errors.Messages());
        EXPECT_TRUE(m_Result.postBenchmark);
        EXPECT_EQ(TableStatements(), c.statements);
    }
}

// The second run uses the same job object, so it would show a table name changed for the backup in
// the first run and then changed again or left wrong.
TEST_F(TPCCOraLoad, BackupModeTextIsTheJobsOwnOnEveryRun)
{
    for (int run = 0; run < 2; ++run) {
        si::Reset();
        Script();
        si::OnMatch("^SELECT TABLENAME,   SUM").Rows({{"C_WAREHOUSE_BAK", 1}});
        Claim(1);
        NoMoreBlocks();
        ASSERT_TRUE(Load(401, 1, TRUE)) << ::testing::PrintToString(errors.Messages());
        const std::vector<si::Call> inserts = InsertCalls();
        ASSERT_EQ(inserts.size(), 1u);
        // The 33 characters take in the table name, the bracket and the first column, so a doubled
        // suffix would not match.
        EXPECT_EQ(inserts[0].sql.substr(0, 33), "INSERT INTO C_Warehouse_BAK(w_id,");
    }
}

// The backup table that the run had created is dropped again, and C_Warehouse is neither dropped
// nor rebuilt from a backup without its rows.
TEST_F(TPCCOraLoad, CancelledBackupLoadLeavesTheTable)
{
    Claim(1);
    NoMoreBlocks();
    CXact& job = Job(401);
    job.RequestCancel();
    EXPECT_FALSE(Load(401, 1, TRUE));
    job.ResetCancel();
    EXPECT_EQ(TableStatements(), (std::vector<std::string>{
                                     "CREATE TABLE C_Warehouse_BAK as SELECT * from C_Warehouse WHERE 1 = 2",
                                     "DROP TABLE C_Warehouse_BAK"}));
}

TEST_F(TPCCOraLoad, FailedRestoreIsAFailure)
{
    // With a backup in place and no reload, the job goes straight to the restore, so no claims are
    // queued here.
    si::On(Exists("C_WAREHOUSE_BAK")).Rows({{1}});
    si::OnMatch("^CREATE TABLE C_Warehouse AS SELECT").Error(1652, "unable to extend temp segment");
    // The error comes from the CREATE that follows the DROP, so Execute has to report it: the
    // table is gone by then.
    EXPECT_FALSE(Load(401, 1, TRUE));
    EXPECT_NE(::testing::PrintToString(errors.Messages()).find("Failed to restore backup of table C_Warehouse"),
              std::string::npos);
}

// ---------------------------------------------------------------------------
// Rows as the loaders bind them.

// Orders above 2100 are undelivered: no carrier (an empty text, NULL) and
// no delivery date on their lines; the others have both.
TEST_F(TPCCOraLoad, UndeliveredOrdersHaveNoCarrierAndNoDeliveryDate)
{
    RowsPerCommit(100);
    const struct {
        int id;
        int firstBlock;     // two blocks of 100 rows around order 2100
        const char* order;
        const char* field;
    } cases[] = {
        {406, 21, ":o_id", ":o_carrier_id"},
        {407, 210, ":ol_o_id", ":ol_delivery_d"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        si::Reset();
        Script();
        Claim(c.firstBlock);
        Claim(c.firstBlock + 1);
        NoMoreBlocks();
        ASSERT_TRUE(Load(c.id, 1)) << ::testing::PrintToString(errors.Messages());
        int delivered = 0, undelivered = 0;
        for (const si::Call& insert : InsertCalls()) {
            // Each element of binds is one row of the array insert, and the order number of that
            // same row decides what its field must hold.
            for (size_t i = 0; i < insert.binds.size(); ++i) {
                const long long order = insert.Bound(i, c.order)->value.AsInt();
                const std::string value = insert.Bound(i, c.field)->value.AsText();
                if (order > 2100) {
                    ++undelivered;
                    EXPECT_EQ(value, "") << order;
                } else {
                    ++delivered;
                    EXPECT_FALSE(value.empty()) << order;
                }
            }
        }
        // Both counters must have moved; if the blocks missed order 2100 on one side, the checks
        // in the loop would pass without testing that half of the rule.
        EXPECT_GT(delivered, 0);
        EXPECT_GT(undelivered, 0);
    }
}

// A scale below one warehouse is refused by every loader, the item
// table's too, before it sends anything.
TEST_F(TPCCOraLoad, AScaleBelowOneWarehouseSendsNothing)
{
    // A block is queued for each loader even though none may be claimed, so a loader that skipped
    // the scale check would get far enough to send statements and be noticed.
    for (int id = 401; id <= 409; ++id) {
        SCOPED_TRACE(id);
        si::Reset();
        errors.records.clear();
        Script();
        Claim(1);
        NoMoreBlocks();
        EXPECT_FALSE(Load(id, 0.5));
        EXPECT_FALSE(m_Result.preBenchmark);
        // The streamed text is evaluated only when the expectation fails, and then the list has a
        // first element, so front() is not called on an empty one.
        EXPECT_TRUE(Executes().empty()) << Executes().front().sql;
        EXPECT_EQ(Messages(ERROR_LEVEL), std::vector<std::string>{"The TPC-C load needs at least one warehouse; the "
                                                                  "benchmark scale is 0.5."});
    }
}

// Every loader binds its columns and sends a block's rows.
TEST_F(TPCCOraLoad, EveryLoaderSendsItsRows)
{
    RowsPerCommit(100);
    for (int id = 401; id <= 409; ++id) {
        SCOPED_TRACE(id);
        si::Reset();
        Script();
        Claim(1);
        NoMoreBlocks();
        ASSERT_TRUE(Load(id, 1)) << ::testing::PrintToString(errors.Messages());
        const std::vector<si::Call> inserts = InsertCalls();
        ASSERT_EQ(inserts.size(), 1u);
        const si::Call& insert = inserts[0];
        // At scale 1 there is one warehouse with ten districts, so these two tables end before a
        // block is full; the other seven fill all 100 rows in a single insert.
        EXPECT_EQ(insert.iters, id == 401 ? 1u : id == 402 ? 10u : 100u);
        if (id == 403) {
            EXPECT_EQ(insert.Bound(0, ":c_since")->value.AsText(), "01/01/2024");
            const std::string credit = insert.Bound(0, ":c_credit")->value.AsText();
            // Either credit value may turn up in a row, so the test accepts both instead of fixing
            // one.
            EXPECT_TRUE(credit == "GC" || credit == "BC") << credit;
            EXPECT_GE(insert.Bound(0, ":c_data")->value.AsText().size(), 300u);
        }
        if (id == 409) {
            // Row index 99 is the last of the block, so item numbers run from 1 to 100 without a
            // gap at the end of the array.
            EXPECT_EQ(insert.Bound(99, ":s_i_id")->value.AsInt(), 100);
            // The length matches the CHAR(24) column, so the value arrives at full width.
            EXPECT_EQ(insert.Bound(0, ":s_dist_10")->value.AsText().size(), 24u);
        }
    }
}

}  // namespace
