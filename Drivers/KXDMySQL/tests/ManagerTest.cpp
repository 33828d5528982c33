// What the MySQL load-progress and property managers do beyond the
// driver-contract suite: the claim's row lock lasts until the claim ends,
// an interrupted claim gives its block back, failed writes are failures.
#include "MyTestSupport.h"

#include <chrono>
#include <thread>

namespace {

// Every test starts with T's block row at 0 and a benchmark name of its own, which keeps its
// tables apart from those of other tests. The tests open further connections for rival claims and
// use this manager on the fixture's driver to look from outside.
class MyManager : public mytest::Fixture {
protected:
    void SetUp() override
    {
        mytest::Fixture::SetUp();
        progress.SetDriver(driver);
        progress.SetBenchmarkName(benchmark);
        ASSERT_TRUE(progress.CreateObjects());
        // T starts at block 0. LockBlock reads this 0 back later, and the first claim answers 0 +
        // 1 = 1.
        ASSERT_TRUE(progress.InitializeBlock(L"T", 0, -1));
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even after SetUp failed, so there may be no driver. Cleanup
        // works through the driver and therefore comes before the base's teardown.
        if (driver)
            progress.Cleanup();
        mytest::Fixture::TearDown();
    }

    const int benchmark = kxtest::UniqueBenchmark();
    CMySQLBenchmarkLoadProgressManager progress;
};

}  // namespace

TEST_F(MyManager, HoldsTheBlockRowUntilTheClaimEndsAndGivesBackAnInterruptedClaim)
{
    // Row locks belong to a session and never block their own holder, so the two claims need two
    // connections.
    kxtest::DriverConnection first = mytest::Connect(), second = mytest::Connect();
    ASSERT_TRUE(first.driver && second.driver);
    CMySQLDriver* a = mytest::My(first);
    CMySQLDriver* b = mytest::My(second);
    CMySQLBenchmarkLoadProgressManager claimA(a), claimB(b);
    claimA.SetBenchmarkName(benchmark);
    claimB.SetBenchmarkName(benchmark);
    ASSERT_TRUE(claimA.SetProgress(L"T", 1, 1));
    // Both sets get their progress rows before the claims, because a new block only updates
    // existing rows and inserts none.
    ASSERT_TRUE(claimB.SetProgress(L"T", 1, 2));
    // B's claim is meant to fail on the lock. One second keeps that wait short.
    ASSERT_TRUE(b->ExecuteDirect(L"SET SESSION innodb_lock_wait_timeout = 1"));
    kxtest::RecordingHandler recordsB;
    b->AddHandler(&recordsB);

    // A claim of A stops after writing its new block, inside its transaction.
    ASSERT_TRUE(a->BeginTransaction());
    // This takes the two steps of a claim by hand, lock then write, and leaves out the commit. The
    // 0 is T's current block from SetUp.
    ASSERT_EQ(claimA.LockBlock(L"T"), 0);
    ASSERT_TRUE(claimA.InitializeBlock(L"T", 1, 1, 1));

    // B cannot claim while A holds the row.
    CLoadBlock block;
    // -1 is the failed claim and cannot be mistaken for a block, as the blocks handed out here
    // count from 1.
    EXPECT_EQ(claimB.GetNextBlock(L"T", 1, 2, 5, block), -1);
    EXPECT_TRUE(recordsB.HasMessage(L"Unable to lock block for object 'T'."));

    // A's connection goes without a commit: block 1 is handed out again.
    first.driver.reset();
    // The server may need a moment to notice the closed session and roll it back, so B now has to
    // wait for the row instead of giving up after a second.
    ASSERT_TRUE(b->ExecuteDirect(L"SET SESSION innodb_lock_wait_timeout = 30"));
    // The rollback put the row back from 1 to 0, so B gets 0 + 1 = 1, the very block A had begun.
    // The next claim moves on to 2.
    ASSERT_EQ(claimB.GetNextBlock(L"T", 1, 2, 5, block), 1);
    EXPECT_EQ(block.m_nSetNumber, 2);
    ASSERT_EQ(claimB.GetNextBlock(L"T", 1, 2, 5, block), 2);
    KXString last;
    // Version 1, set 1 is A's row. B's claims wrote to set 2 only, so this still has the 0 it
    // started with.
    ASSERT_TRUE(progress.GetProperty(L"T", 1, 1, KX_PROP_LAST_LOADED_BLOCK, last));
    EXPECT_EQ(last, L"0");
}

// Three sessions take part: A claims, B holds up A's claim halfway, and C tries the block row in
// the meantime. If the claim gave up its lock before writing the new block, C would get the row.
TEST_F(MyManager, KeepsTheBlockRowLockedWhileTheNewBlockIsWritten)
{
    kxtest::DriverConnection claimer = mytest::Connect(), blocker = mytest::Connect(), prober = mytest::Connect();
    ASSERT_TRUE(claimer.driver && blocker.driver && prober.driver);
    CMySQLDriver* a = mytest::My(claimer);
    CMySQLDriver* b = mytest::My(blocker);
    CMySQLDriver* c = mytest::My(prober);
    CMySQLBenchmarkLoadProgressManager claimA(a);
    claimA.SetBenchmarkName(benchmark);
    ASSERT_TRUE(claimA.SetProgress(L"T", 1, 1));
    // The id is read before the claim starts, since A's connection is busy from then on.
    const KXString idA = kxtest::Query(a, L"SELECT CONNECTION_ID()").at(0).at(0);

    // B holds a progress row that A's new-block updates need, so A's claim
    // stops inside them.
    ASSERT_TRUE(b->BeginTransaction());
    KXString sql;
    sql.Format(L"SELECT PROP_VALUE FROM %s WHERE TABLENAME = 'T' AND VERSION = 1 AND SETNUMBER = 1 "
               L"AND PROP_NAME = 'LAST_LOADED_BLOCK' FOR UPDATE",
               progress.m_strProgressTableName);
    // One row returned means one row locked. With no row there, A would find nothing to wait for
    // and run straight through.
    ASSERT_EQ(kxtest::Query(b, sql).size(), 1u);
    // -2 is neither a block nor the -1 of a failed claim, so a result that was never set shows up
    // as such.
    int result = -2;
    // Until the join only this thread uses A's connection. The test itself goes on with B and C.
    std::thread claim([&] {
        CLoadBlock block;
        result = claimA.GetNextBlock(L"T", 1, 1, 5, block);
    });
    // Format turns %% into one %, giving the pattern 'UPDATE %'. The claim's lock is a SELECT, so
    // a match means that A has its lock and is at the updates.
    sql.Format(L"SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = %s AND COMMAND = 'Query' "
               L"AND INFO LIKE 'UPDATE %%'",
               idA);
    bool waiting = false;
    // Up to 500 looks with 10 ms between them give A about five seconds to reach its update.
    for (int i = 0; i < 500 && !waiting; ++i) {
        waiting = kxtest::Query(c, sql).at(0).at(0) == L"1";
        if (!waiting)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(waiting);

    // Meanwhile A still holds the object's block row.
    ASSERT_TRUE(c->ExecuteDirect(L"SET SESSION innodb_lock_wait_timeout = 1"));
    ASSERT_TRUE(c->BeginTransaction());
    sql.Format(L"SELECT CURRENT_BLOCK FROM %s WHERE TABLENAME = 'T' FOR UPDATE", progress.m_strBlockTableName);
    c->SetSQL(sql, nullptr);
    // The row is A's, so C's locking read runs into its one-second limit and fails.
    EXPECT_FALSE(c->ExecuteSQL(FALSE));
    c->CloseSQL();
    // A lock wait timeout undoes only the statement by default, so C's transaction is still open
    // and has to be ended.
    EXPECT_TRUE(c->RollBackTransaction());

    // This releases the progress row A is waiting for. It must come before the join, which would
    // otherwise last until A's own lock wait ran out.
    EXPECT_TRUE(b->RollBackTransaction());
    claim.join();
    EXPECT_EQ(result, 1);
}

TEST_F(MyManager, WritesPropertiesWithQuotesAndReportsFailedWrites)
{
    const wchar_t* values[] = {L"it's", L"back\\slash'", L"'; DELETE FROM x; --"};
    for (const wchar_t* value : values) {
        // The object name has a quote as well, so both the key and the value must be escaped for
        // the row to be found again.
        ASSERT_TRUE(progress.SetProperty(L"T'1", 1, 1, L"NOTE", value, true));
        KXString read;
        ASSERT_TRUE(progress.GetProperty(L"T'1", 1, 1, L"NOTE", read));
        EXPECT_EQ(read, value);
    }
    KXString sql;
    sql.Format(L"SELECT COUNT(*) FROM %s WHERE PROP_NAME = 'NOTE'", progress.m_strProgressTableName);
    // All three values went to the same object, version, set and name. Each write replaced the
    // last, which leaves one row and not three.
    EXPECT_EQ(Value(sql), L"1");

    // A value longer than the column cannot be written.
    EXPECT_FALSE(progress.SetProperty(L"T", 1, 1, L"LONG", KXString(L'x', 300), true));
    // Nor anything once the count cannot run.
    sql.Format(L"ALTER TABLE %s CHANGE PROP_NAME P_NAME VARCHAR(50) NOT NULL", progress.m_strProgressTableName);
    // With the column renamed the table still exists, but any statement that names PROP_NAME
    // fails.
    ASSERT_TRUE(kxtest::RunSQL(driver, sql));
    EXPECT_FALSE(progress.SetProperty(L"T", 1, 1, L"OTHER", L"1", true));
    sql.Format(L"SELECT COUNT(*) FROM %s WHERE P_NAME IN ('LONG', 'OTHER')", progress.m_strProgressTableName);
    EXPECT_EQ(Value(sql), L"0");
}

TEST_F(MyManager, RenamesAllOrNothing)
{
    ASSERT_TRUE(progress.SetProgress(L"T", 1, 1));
    // SetUp gave T a block row, so with this one for U the two names collide when T is renamed.
    ASSERT_TRUE(progress.InitializeBlock(L"U", 0, -1));
    // U's block row is in the way: the progress rows stay with T.
    EXPECT_FALSE(progress.UpdateObjectName(L"T", L"U"));
    EXPECT_TRUE(recorder.HasMessage(L"UpdateObjectName Failed!\r\n"));
    KXString value;
    EXPECT_TRUE(progress.GetProperty(L"T", 1, 1, KX_PROP_LAST_LOADED_BLOCK, value));
    EXPECT_FALSE(progress.GetProperty(L"U", 1, 1, KX_PROP_LAST_LOADED_BLOCK, value));
    // No transaction is left open.
    kxtest::DriverConnection other = mytest::Connect();
    ASSERT_TRUE(other.driver);
    KXString sql;
    sql.Format(L"SELECT COUNT(*) FROM %s WHERE TABLENAME = 'T'", progress.m_strProgressTableName);
    // SetProgress wrote four property rows for T. All four are still there under the old name, as
    // a second session sees them.
    EXPECT_EQ(kxtest::Query(other.driver.get(), sql).at(0).at(0), L"4");

    // Nothing has the name T_BAK yet, so the same call now moves the progress rows and the block
    // row together.
    EXPECT_TRUE(progress.UpdateObjectName(L"T", L"T_BAK"));
    EXPECT_TRUE(progress.GetProperty(L"T_BAK", 1, 1, KX_PROP_LAST_LOADED_BLOCK, value));
    EXPECT_EQ(progress.HasBlock(L"T_BAK"), 1);
}

TEST_F(MyManager, PropertyWritesFailWithoutTheTable)
{
    CMySQLBenchmarkPropertyManager properties(driver);
    properties.SetBenchmarkName(kxtest::UniqueBenchmark());
    // The new benchmark name has no property table yet, so the write has nowhere to go and must
    // say so.
    EXPECT_FALSE(properties.SetProperty(L"SCALE", L"1"));
    ASSERT_TRUE(properties.CreateTable());
    ASSERT_TRUE(properties.SetProperty(L"SCALE", L"1"));
    // Writing the same name again replaces the value: 1 becomes 2, and the read below gets the 2.
    ASSERT_TRUE(properties.SetProperty(L"SCALE", L"2"));
    KXString value;
    ASSERT_TRUE(properties.GetProperty(L"SCALE", value));
    EXPECT_EQ(value, L"2");
    EXPECT_TRUE(properties.RemoveTable());

    // A manager without a driver has no one to ask and answers that the table does not exist.
    CMySQLBenchmarkPropertyManager unbound;
    unbound.SetBenchmarkName(1);
    EXPECT_FALSE(unbound.IsTableExist());
}

namespace {

// The using declaration makes the inherited Texts public here, so the test can read the statement
// texts without a connection.
struct MyTexts : CMySQLBenchmarkLoadProgressManager {
    using CMySQLBenchmarkLoadProgressManager::Texts;
};

}  // namespace

TEST(MyProgressTexts, ClaimTextsAsTheDialectWritesThem)
{
    MyTexts manager;
    const CLoadProgressTexts& texts = manager.Texts();
    EXPECT_STREQ(texts.lockBlock, L"SELECT CURRENT_BLOCK FROM %s  WHERE TABLENAME = %s FOR UPDATE");
    // One text holds three updates: the block number into one property, 0 into another, and the
    // number into the object's block row. The placeholders are filled by position, so a changed
    // order here needs the same change in the arguments.
    EXPECT_STREQ(texts.newBlock,
                 L"UPDATE %s SET PROP_VALUE = '%d' WHERE TABLENAME = %s AND VERSION = %d AND SETNUMBER = %d "
                 L"AND PROP_NAME = %s;"
                 L"UPDATE %s SET PROP_VALUE = '0' WHERE TABLENAME = %s AND VERSION = %d AND SETNUMBER = %d "
                 L"AND PROP_NAME = %s;"
                 L"UPDATE %s SET CURRENT_BLOCK = %d WHERE TABLENAME = %s;");
    EXPECT_STREQ(texts.loadedRows, L"SELECT TABLENAME,   SUM(CASE PROP_NAME WHEN %s THEN CONVERT(PROP_VALUE, "
                                   L"unsigned integer) END) as LAST_LOADED_BLOCK  FROM %s WHERE TABLENAME = %s "
                                   L"GROUP BY TABLENAME");
    // An existing row takes the new value: a stored 7 written with 0 becomes 0.
    EXPECT_STREQ(texts.progressUpdate, L"INSERT INTO %s (TABLENAME, VERSION, SETNUMBER, PROP_NAME, PROP_VALUE) "
                                       L"VALUES %s ON DUPLICATE KEY UPDATE PROP_VALUE = VALUES(PROP_VALUE)");
    // An existing row is set to itself and so keeps its value: a stored 7 started with 0 stays 7.
    // Starting progress again therefore loses nothing.
    EXPECT_STREQ(texts.progressStart, L"INSERT INTO %s (TABLENAME, VERSION, SETNUMBER, PROP_NAME, PROP_VALUE) "
                                      L"VALUES %s ON DUPLICATE KEY UPDATE PROP_VALUE = PROP_VALUE");
}
