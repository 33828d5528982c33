// The driver-contract suite (see DriverContract.h). Include it in exactly
// one source of a test program, then instantiate it for the driver.
#pragma once

#include "DriverContract.h"
#include "WideCapture.h"

#include <chrono>
#include <cwchar>
#include <cwctype>

// Runs one set of gtest cases against whichever driver the context parameter describes. SetUp
// connects and attaches a recorder; helper methods hand out tables and managers and register them,
// and TearDown removes what they made through the same connection. The first cases cover
// statements, binds and result output, then the property table, then load progress, where a set
// records its start, claims a block, reports its rows and claims again until the answer is 0.
// Cases share the process-wide block size, so it is restored after each one. The driver has one
// current statement, which must be closed before the next.
class DriverContract : public ::testing::TestWithParam<kxtest::DriverContractContext> {
protected:
    void SetUp() override
    {
        m_Connection = GetParam().connect();
        // A fatal failure here makes gtest skip the test body, so the cases can use the driver
        // without checking it for null.
        ASSERT_TRUE(m_Connection.driver) << "no connection for " << GetParam().name;
        driver = m_Connection.driver.get();
        driver->AddHandler(&recorder);
        // The block size is static, shared by the whole process. It is noted here so that a case
        // may set a small one for easy arithmetic.
        m_nBlockSize = CLoadBlock::m_nBlockSize;
    }
    void TearDown() override
    {
        CLoadBlock::SetBlockSize(m_nBlockSize);
        // gtest calls TearDown even after SetUp failed fatally, and then there is no connection to
        // drop anything with.
        if (!driver)
            return;
        for (const KXString& table : m_Tables)
            driver->DropTable(table);
        // The managers drop their tables through the connection, so this has to happen while it is
        // still open. Their destructors run later, when the fixture is destroyed.
        for (auto& manager : m_ProgressManagers)
            manager->Cleanup();
        for (auto& manager : m_PropertyManagers)
            manager->RemoveTable();
    }

    // A fixture table, dropped after the test.
    KXString ItemsTable()
    {
        const KXString table = kxtest::UniqueName(L"kxc_items");
        // The name is registered before the table is created, so TearDown also tries to drop it
        // when creation reports a failure.
        m_Tables.push_back(table);
        // EXPECT rather than ASSERT, because gtest's fatal assertions can only be used in
        // functions that return void.
        EXPECT_TRUE(kxtest::RunSQL(driver, GetParam().itemsTableText(table))) << driver->ErrorMessage().ToUTF8();
        return table;
    }
    // A load-progress manager on this test's driver (or another), with
    // tables of its own, dropped after the test.
    CBenchmarkLoadProgressManager* ProgressManager(CDatabaseDriver* on, int benchmark)
    {
        // The fixture keeps ownership and the caller gets a borrowed pointer. A second call may
        // move the unique_ptr inside the vector, but the manager itself stays where it is. No
        // tables are created here: a case calls CreateObjects or PrepareRun for that.
        m_ProgressManagers.emplace_back(GetParam().newProgressManager(on));
        CBenchmarkLoadProgressManager* manager = m_ProgressManagers.back().get();
        manager->SetBenchmarkName(benchmark);
        return manager;
    }
    CBenchmarkPropertyManager* PropertyManager()
    {
        m_PropertyManagers.emplace_back(GetParam().newPropertyManager(driver));
        CBenchmarkPropertyManager* manager = m_PropertyManagers.back().get();
        // A fresh number per call keeps this manager's table apart from those of other cases, so a
        // case can start by expecting that no table exists.
        manager->SetBenchmarkName(kxtest::UniqueBenchmark());
        return manager;
    }
    // A statement job inserting one item with the given bind values.
    BOOL InsertItem(const KXString& table, const std::vector<std::pair<int, KXString>>& binds)
    {
        const auto& ctx = GetParam();
        KXString sql;
        // Only the table name and the placeholders go into the text. The values travel as binds,
        // so quotes in them need no escaping here.
        sql.Format(L"INSERT INTO %s (ID, NAME, AMOUNT, NOTE) VALUES (%s, %s, %s, %s)", table, ctx.placeholder(1),
                   ctx.placeholder(2), ctx.placeholder(3), ctx.placeholder(4));
        CSQLStatementXact job;
        job.SetName(kxtest::UniqueName(L"insert"));
        job.SetSQL(sql);
        // Each pair holds the bind type first and the value as text second. The vector counts from
        // 0 and bind names from 1, so binds[0] fills placeholder 1, the ID column, and binds[3]
        // fills NOTE. Callers must pass four pairs in column order.
        for (size_t i = 0; i < binds.size(); ++i) {
            CBindParameter* bind = new CBindParameter;
            bind->SetBindParameter(ctx.bindName(static_cast<int>(i) + 1));
            bind->SetBindType(binds[i].first);
            bind->SetBaseValue(binds[i].second);
            job.GetBindParameters()->Add(bind);
        }
        CKXScriptEngine engine(Parms());
        return kxtest::RunJobCycle(job, driver, nullptr, 1, &engine).AllSucceeded(1);
    }

    CTestParms* Parms() { return m_Connection.parms.get(); }

    // Borrowed from m_Connection, which owns the driver; null until SetUp has connected.
    CDatabaseDriver* driver = nullptr;
    // Declared before m_Connection and so destroyed after it: the driver holds this handler's
    // address until it goes.
    kxtest::RecordingHandler recorder;

private:
    // Declared before the manager lists, so the managers, which were built on this driver, are
    // destroyed before it. Keep this order when adding members.
    kxtest::DriverConnection m_Connection;
    std::vector<KXString> m_Tables;
    std::vector<std::unique_ptr<CBenchmarkLoadProgressManager>> m_ProgressManagers;
    std::vector<std::unique_ptr<CBenchmarkPropertyManager>> m_PropertyManagers;
    int m_nBlockSize = 0;
};

// Takes one query through set, execute, fetch to the end, counters and close, then repeats it with
// a query that finds nothing.
TEST_P(DriverContract, RunsTheStatementCycle)
{
    const KXString table = ItemsTable();
    // The rows go in as 2, 1, 3, so the names come back as one, two, three only if the query's
    // ORDER BY takes effect.
    for (const wchar_t* values : {L"(2, 'two', 2.5, NULL)", L"(1, 'one', 1.5, 'first')", L"(3, 'three', 3, NULL)"}) {
        KXString sql;
        sql.Format(L"INSERT INTO %s (ID, NAME, AMOUNT, NOTE) VALUES %s", table, values);
        ASSERT_TRUE(kxtest::RunSQL(driver, sql)) << driver->ErrorMessage().ToUTF8();
    }

    KXString sql;
    sql.Format(L"SELECT ID, NAME FROM %s ORDER BY ID", table);
    driver->SetSQL(sql, nullptr);
    EXPECT_EQ(driver->GetSQL(), sql);
    ASSERT_TRUE(driver->ExecuteSQL(FALSE));
    std::vector<KXString> names;
    while (driver->FetchRow()) {
        CDBResultRow row;
        ASSERT_TRUE(driver->RetrieveOneRow(row));
        ASSERT_EQ(row.GetColumnCount(), 2);
        // Column names are compared without regard to case, since databases differ in how they
        // fold unquoted names.
        EXPECT_EQ(row.GetColumnName(0).CompareNoCase(L"ID"), 0);
        EXPECT_EQ(row.GetColumnName(1).CompareNoCase(L"NAME"), 0);
        names.push_back(row.GetColumnData(1));
    }
    // The counters are read after the last fetch and before CloseSQL, while the statement is still
    // the current one.
    EXPECT_EQ(driver->GetRows(), 3);
    EXPECT_GT(driver->GetBytes(), 0);
    EXPECT_FALSE(driver->SQLErrored());
    driver->CloseSQL();
    EXPECT_EQ(names, (std::vector<KXString>{L"one", L"two", L"three"}));

    // An empty result is a success: execution answers true and the first fetch answers false. The
    // row count must be 0 again, not the 3 of the query before.
    sql.Format(L"SELECT ID FROM %s WHERE ID < 0", table);
    driver->SetSQL(sql, nullptr);
    ASSERT_TRUE(driver->ExecuteSQL(FALSE));
    EXPECT_FALSE(driver->FetchRow());
    EXPECT_EQ(driver->GetRows(), 0);
    driver->CloseSQL();
}

// Covers two kinds of failure, a missing table and a duplicate key, and checks after each that the
// same connection still runs statements.
TEST_P(DriverContract, ReportsFailedStatementsAndRecovers)
{
    const KXString table = ItemsTable();
    KXString sql;
    sql.Format(L"SELECT ID FROM %s_missing", table);
    driver->SetSQL(sql, nullptr);
    EXPECT_FALSE(driver->ExecuteSQL(FALSE));
    EXPECT_TRUE(driver->SQLErrored());
    // The message is copied before CloseSQL, so the comparison with the recorded error does not
    // depend on what closing leaves behind.
    const KXString message = driver->ErrorMessage();
    EXPECT_FALSE(message.IsEmpty());
    driver->CloseSQL();
    ASSERT_EQ(recorder.Count(ERROR_LEVEL), 1);
    // Records() holds entries of all levels, so taking index 0 also requires that nothing was
    // recorded before this failure, the creation of the table included.
    EXPECT_EQ(recorder.Records()[0].m_szErrorMessage, message);

    // A duplicate key is a failure of execution, not of preparation.
    sql.Format(L"INSERT INTO %s (ID, NAME, AMOUNT) VALUES (1, 'a', 1)", table);
    EXPECT_TRUE(kxtest::RunSQL(driver, sql));
    EXPECT_FALSE(driver->SQLErrored());
    // The same text as the run before, so the statement itself is known to be valid and only the
    // key 1, now present, can make it fail.
    EXPECT_FALSE(kxtest::RunSQL(driver, sql));
    EXPECT_TRUE(driver->SQLErrored());

    sql.Format(L"SELECT ID FROM %s", table);
    // One row shows that the refused insert stored nothing. Query returns no rows on failure, so
    // the size also proves that the select ran.
    EXPECT_EQ(kxtest::Query(driver, sql).size(), 1u);
    EXPECT_FALSE(driver->SQLErrored());
}

TEST_P(DriverContract, BindsValuesNullsAndLongTextsThroughAStatementJob)
{
    const KXString table = ItemsTable();
    KXString longText;
    // Builds 10000 characters, the length the NOTE column must at least hold, repeating a to z.
    // The quote then replaces the character at index 5000 without changing the length, so it
    // checks quoting in the middle of a long bind.
    for (int i = 0; i < 10000; ++i)
        longText += static_cast<wchar_t>(L'a' + i % 26);
    longText.SetAt(5000, L'\'');
    ASSERT_TRUE(InsertItem(table, {{1, L"1"}, {3, L"alpha"}, {2, L"2.5"}, {3, longText}}));
    // The bind text NULL, in upper or lower case, must be stored as a database null and not as a
    // four-letter word.
    ASSERT_TRUE(InsertItem(table, {{1, L"2"}, {3, L"NULL"}, {2, L"-0.25"}, {3, L"null"}}));
    EXPECT_FALSE(driver->SQLErrored()) << driver->ErrorMessage().ToUTF8();

    KXString sql;
    // The two CASE columns let the server say whether a value is null. Reading NAME and NOTE alone
    // would depend on how a driver shows a null as text.
    sql.Format(L"SELECT ID, NAME, AMOUNT, NOTE, CASE WHEN NAME IS NULL THEN 'null' ELSE 'set' END, "
               L"CASE WHEN NOTE IS NULL THEN 'null' ELSE 'set' END FROM %s ORDER BY ID",
               table);
    const kxtest::QueryRows rows = kxtest::Query(driver, sql);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0], L"1");
    EXPECT_EQ(rows[0][1], L"alpha");
    // Compared as a number because databases may write the same value differently, for example 2.5
    // or 2.50.
    EXPECT_DOUBLE_EQ(std::stod(rows[0][2].ToUTF8()), 2.5);
    EXPECT_EQ(rows[0][3].GetLength(), longText.GetLength());
    // Wrapped in EXPECT_TRUE so that a mismatch does not print both 10000-character texts; the
    // length check before it already narrows down a cut-off value.
    EXPECT_TRUE(rows[0][3] == longText);
    EXPECT_EQ(rows[1][0], L"2");
    EXPECT_DOUBLE_EQ(std::stod(rows[1][2].ToUTF8()), -0.25);
    EXPECT_EQ(rows[1][4], L"null");
    EXPECT_EQ(rows[1][5], L"null");
}

// Five rows named like <b>&1 are selected with a limit of 2. The page must show rows 1 and 2 with
// the markup characters escaped, and no trace of row 3.
TEST_P(DriverContract, WritesTheResultPageUpToTheRowLimit)
{
    const KXString table = ItemsTable();
    for (int id = 1; id <= 5; ++id) {
        KXString sql;
        sql.Format(L"INSERT INTO %s (ID, NAME, AMOUNT) VALUES (%d, '<b>&%d', 0)", table, id, id);
        ASSERT_TRUE(kxtest::RunSQL(driver, sql));
    }
    KXString sql;
    sql.Format(L"SELECT ID, NAME FROM %s ORDER BY ID", table);
    CSQLStatementXact job;
    job.SetName(kxtest::UniqueName(L"select"));
    job.SetSQL(sql);
    job.SetMaxRowCount(2);
    kxtest::WideCapture page;
    job.SetResultsFile(&page.Stream());
    job.SetOutputResults(TRUE);
    CKXScriptEngine engine(Parms());
    ASSERT_TRUE(kxtest::RunJobCycle(job, driver, nullptr, 1, &engine).AllSucceeded(1));

    const std::wstring text = page.str();
    // The row <b>&1 must appear as &lt;b&gt;&#38;1. The digit at the end ties each match to one
    // row, which lets the check for row 3 prove the limit.
    EXPECT_NE(text.find(L"&lt;b&gt;&#38;1"), std::wstring::npos) << KXString(text).ToUTF8();
    EXPECT_NE(text.find(L"&lt;b&gt;&#38;2"), std::wstring::npos);
    EXPECT_EQ(text.find(L"&#38;3"), std::wstring::npos);
    EXPECT_EQ(text.find(L"<b>"), std::wstring::npos);

    // Rows left at the limit do not block the next statement.
    sql.Format(L"SELECT COUNT(*) FROM %s", table);
    const kxtest::QueryRows rows = kxtest::Query(driver, sql);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], L"5");
}

// Goes through the life of the property table: missing, created by the first write, overwritten,
// unreadable and removed.
TEST_P(DriverContract, KeepsBenchmarkProperties)
{
    CBenchmarkPropertyManager* properties = PropertyManager();
    // A marker value: a read that finds nothing must answer false and leave the caller's variable
    // as it was, so defaults set beforehand survive.
    KXString value = L"unchanged";
    EXPECT_FALSE(properties->IsTableExist());
    EXPECT_FALSE(properties->GetProperty(L"SCALE", value));
    EXPECT_EQ(value, L"unchanged");

    CBenchmarkProperties run;
    run.SetBenchmarkID(10);
    run.SetScale(4);
    // No separate creation step comes first: storing the properties has to create the table
    // itself.
    ASSERT_TRUE(properties->SetProperties(run));
    EXPECT_TRUE(properties->IsTableExist());
    ASSERT_TRUE(properties->GetProperty(L"SCALE", value));
    EXPECT_EQ(value, L"4");

    // Quotes, a semicolon, a comment sign, a backslash and doubled quotes must come back character
    // for character, so the write may neither end its literal early nor change the escapes.
    const wchar_t* const values[] = {L"first", L"O'Brien; DROP TABLE x --", L"back\\slash ''two''"};
    for (const wchar_t* text : values) {
        ASSERT_TRUE(properties->SetProperty(L"NOTE", text)) << driver->ErrorMessage().ToUTF8();
        ASSERT_TRUE(properties->GetProperty(L"NOTE", value));
        EXPECT_EQ(value, text);
    }
    KXString sql;
    sql.Format(L"SELECT COUNT(*) FROM %s WHERE PROP_NAME = 'NOTE'", properties->m_strTableName);
    // Three writes of NOTE leave one row: the second and third replace the value instead of adding
    // to it. With no rows, at() throws and gtest reports a failure.
    EXPECT_EQ(kxtest::Query(driver, sql).at(0).at(0), L"1");

    value = L"unchanged";
    EXPECT_FALSE(properties->GetProperty(L"MISSING", value));
    EXPECT_EQ(value, L"unchanged");

    // Read told apart: stored, none stored, and a table that cannot be read.
    EXPECT_EQ(properties->ReadProperty(L"SCALE", value), 1);
    EXPECT_EQ(value, L"4");
    value = L"unchanged";
    EXPECT_EQ(properties->ReadProperty(L"MISSING", value), 0);
    // Renaming the value column keeps the table in place but makes the read fail on the server,
    // which is how the -1 answer is produced. The rename's own result is not checked; if it
    // failed, the next line would get 1.
    sql.Format(L"ALTER TABLE %s RENAME COLUMN PROP_VALUE TO OTHER_VALUE", properties->m_strTableName);
    kxtest::Query(driver, sql);
    EXPECT_EQ(properties->ReadProperty(L"SCALE", value), -1);
    EXPECT_EQ(value, L"unchanged");

    EXPECT_TRUE(properties->RemoveTable());
    EXPECT_FALSE(properties->IsTableExist());
    // A table that does not exist counts as nothing stored, 0, and not as a failed read, -1.
    EXPECT_EQ(properties->ReadProperty(L"SCALE", value), 0);
}

// Creating the tables also writes a first record, so HasLoadProgress is true straight away and
// turns false after CleanProgress, while the tables themselves remain until Cleanup.
TEST_P(DriverContract, SetsUpAndEmptiesTheProgressTables)
{
    CBenchmarkLoadProgressManager* progress = ProgressManager(driver, kxtest::UniqueBenchmark());
    EXPECT_FALSE(progress->AllObjectExist());
    ASSERT_TRUE(progress->CreateObjects());
    EXPECT_TRUE(progress->AllObjectExist());
    EXPECT_TRUE(progress->HasLoadProgress());
    // GetVersion answers the number the next run would take, so it is 1 while no run has been
    // recorded. Emptying the tables leaves it at 1.
    EXPECT_EQ(progress->GetVersion(), 1);
    // Again: nothing to create, and no failure to report.
    EXPECT_TRUE(progress->CreateObjects());
    EXPECT_EQ(recorder.Count(ERROR_LEVEL), 0);
    EXPECT_EQ(progress->GetLoadedRows(L"T0"), 0);

    EXPECT_TRUE(progress->CleanProgress());
    EXPECT_FALSE(progress->HasLoadProgress());
    EXPECT_EQ(progress->GetVersion(), 1);
    EXPECT_TRUE(progress->Cleanup());
    EXPECT_FALSE(progress->AllObjectExist());
}

// Claims new blocks one by one as a single set. A claim answers the block's number, 0 when none is
// left and -1 on failure.
TEST_P(DriverContract, HandsOutEachNewBlockOnce)
{
    CBenchmarkLoadProgressManager* progress = ProgressManager(driver, kxtest::UniqueBenchmark());
    ASSERT_TRUE(progress->CreateObjects());
    CLoadBlock block;
    // Without a block row for the object there is nothing to lock, so the claim fails and says so
    // instead of starting at block 1.
    EXPECT_EQ(progress->GetNextBlock(L"T1", 1, 1, 3, block), -1);
    EXPECT_TRUE(recorder.HasMessage(L"Unable to lock block for object 'T1'."));

    EXPECT_EQ(progress->HasBlock(L"T1"), 0);
    ASSERT_TRUE(progress->InitializeBlock(L"T1", 0, -1));
    EXPECT_EQ(progress->HasBlock(L"T1"), 1);
    ASSERT_TRUE(progress->SetProgress(L"T1", 1, 1));
    // With a highest block of 0 nothing may be handed out, and the refused claim must not advance
    // the counter: the next one still gets block 1.
    EXPECT_EQ(progress->GetNextBlock(L"T1", 1, 1, 0, block), 0);
    for (int expected = 1; expected <= 3; ++expected) {
        ASSERT_EQ(progress->GetNextBlock(L"T1", 1, 1, 3, block), expected);
        EXPECT_EQ(block.m_nBlockID, expected);
        EXPECT_EQ(block.m_nVersion, 1);
        EXPECT_EQ(block.m_nSetNumber, 1);
        EXPECT_EQ(block.m_nLoadedRows, 0);
        EXPECT_EQ(block.m_strTableName, L"T1");
    }
    // 99 is a marker that shows an answer of 0 leaves the caller's block untouched.
    block.m_nBlockID = 99;
    EXPECT_EQ(progress->GetNextBlock(L"T1", 1, 1, 3, block), 0);
    EXPECT_EQ(block.m_nBlockID, 99);
    KXString sql;
    sql.Format(L"SELECT CURRENT_BLOCK FROM %s WHERE TABLENAME = 'T1'", progress->GetBlockTableName());
    // The counter stays at 3 after the refused claim and does not run past the highest block.
    EXPECT_EQ(kxtest::Query(driver, sql).at(0).at(0), L"3");
    KXString last;
    ASSERT_TRUE(progress->GetProperty(L"T1", 1, 1, KX_PROP_LAST_LOADED_BLOCK, last));
    // No UpdateProgress was called in this case, so the claim itself recorded block 3 for the set.
    EXPECT_EQ(last, L"3");
}

TEST_P(DriverContract, ResumesAnInterruptedBlockInALaterRun)
{
    // With 5 rows per block, block 1 covers rows 1 to 5 and block 2 rows 6 to 10; the start IDs
    // expected below follow from that.
    CLoadBlock::SetBlockSize(5);
    CBenchmarkLoadProgressManager* progress = ProgressManager(driver, kxtest::UniqueBenchmark());
    ASSERT_TRUE(progress->CreateObjects());
    ASSERT_TRUE(progress->InitializeBlock(L"T2", 0, -1));
    CLoadBlock block;

    // Run 1 finishes block 1 and stops after 2 rows of block 2.
    ASSERT_EQ(progress->GetVersion(), 1);
    ASSERT_TRUE(progress->SetBlockStatus(L"T2", false));
    ASSERT_TRUE(progress->SetProgress(L"T2", 1, 1));
    ASSERT_EQ(progress->GetNextBlock(L"T2", 1, 1, 4, block), 1);
    ASSERT_TRUE(progress->UpdateProgress(L"T2", 1, 1, 1, 5, 5));
    ASSERT_EQ(progress->GetNextBlock(L"T2", 1, 1, 4, block), 2);
    // The last three numbers are the block, the rows loaded in it and the set's total: 2 rows of
    // block 2 on top of the 5 of block 1 make 7.
    ASSERT_TRUE(progress->UpdateProgress(L"T2", 1, 1, 2, 2, 7));
    CLoadBlockArray pending;
    ASSERT_TRUE(progress->GetPendingBlocks(L"T2", pending));
    ASSERT_EQ(pending.GetSize(), 1);
    EXPECT_EQ(pending[0]->m_nBlockID, 2);
    EXPECT_EQ(pending[0]->m_nLoadedRows, 2);
    EXPECT_EQ(pending[0]->m_nTotalLoadedRows, 7);
    // GetPendingBlocks fills the array with blocks the caller has to delete. RemoveAll further
    // down only empties the array.
    delete pending[0];

    // Run 2 takes the block over where run 1 stopped, and stops again.
    ASSERT_EQ(progress->GetVersion(), 2);
    // Opens unfinished blocks of earlier runs for claiming. A claim marks such a block as taken,
    // so without this step in each new run it would not be offered again.
    ASSERT_TRUE(progress->SetBlockStatus(L"T2", false));
    ASSERT_TRUE(progress->SetProgress(L"T2", 2, 1));
    ASSERT_EQ(progress->GetNextBlock(L"T2", 2, 1, 4, block), 2);
    // A resumed block carries the version and set that first claimed it, here 1 and 1. Its
    // progress must be written under those numbers and not under the current run's, or the old
    // record would stay unfinished.
    EXPECT_EQ(block.m_nVersion, 1);
    EXPECT_EQ(block.m_nSetNumber, 1);
    EXPECT_EQ(block.m_nLoadedRows, 2);
    EXPECT_EQ(block.m_nTotalLoadedRows, 7);
    // Block 2 begins at row 6 and 2 of its rows are loaded, so loading goes on at 6 + 2 = 8.
    EXPECT_EQ(block.GetStartID(), 8);
    ASSERT_TRUE(progress->UpdateProgress(L"T2", 1, 1, 2, 4, 9));
    // Meanwhile nobody else gets block 2.
    ASSERT_TRUE(progress->SetProgress(L"T2", 2, 2));
    ASSERT_EQ(progress->GetNextBlock(L"T2", 2, 2, 4, block), 3);
    ASSERT_TRUE(progress->UpdateProgress(L"T2", 2, 2, 3, 5, 5));

    // Run 3 resumes the block at its first row not yet loaded.
    ASSERT_EQ(progress->GetVersion(), 3);
    ASSERT_TRUE(progress->SetBlockStatus(L"T2", false));
    ASSERT_TRUE(progress->SetProgress(L"T2", 3, 1));
    ASSERT_EQ(progress->GetNextBlock(L"T2", 3, 1, 4, block), 2);
    EXPECT_EQ(block.m_nLoadedRows, 4);
    // Run 2 brought the block to 4 rows, so run 3 starts at 6 + 4 = 10, the block's last row.
    EXPECT_EQ(block.GetStartID(), 10);
    ASSERT_TRUE(progress->UpdateProgress(L"T2", block.m_nVersion, block.m_nSetNumber, 2, 5, 10));
    ASSERT_EQ(progress->GetNextBlock(L"T2", 3, 1, 4, block), 4);
    ASSERT_TRUE(progress->UpdateProgress(L"T2", 3, 1, 4, 5, 5));
    EXPECT_EQ(progress->GetNextBlock(L"T2", 3, 1, 4, block), 0);

    pending.RemoveAll();
    ASSERT_TRUE(progress->GetPendingBlocks(L"T2", pending));
    EXPECT_EQ(pending.GetSize(), 0);
    // 10 rows under run 1 set 1, which include the resumed block, 5 under run 2 set 2 and 5 under
    // run 3 set 1. Resumed rows are counted once because they replaced the older total.
    EXPECT_EQ(progress->GetLoadedRows(L"T2"), 20);

    ASSERT_TRUE(progress->UpdateObjectName(L"T2", L"T2_BAK"));
    EXPECT_EQ(progress->GetLoadedRows(L"T2"), 0);
    EXPECT_EQ(progress->GetLoadedRows(L"T2_BAK"), 20);
    EXPECT_EQ(progress->HasBlock(L"T2_BAK"), 1);
}

TEST_P(DriverContract, StartsOverWhenEveryBlockIsMarkedTakenOver)
{
    CLoadBlock::SetBlockSize(5);
    CBenchmarkLoadProgressManager* progress = ProgressManager(driver, kxtest::UniqueBenchmark());
    ASSERT_TRUE(progress->CreateObjects());
    ASSERT_TRUE(progress->InitializeBlock(L"T4", 0, -1));
    CLoadBlock block;
    ASSERT_TRUE(progress->SetProgress(L"T4", 1, 1));
    ASSERT_EQ(progress->GetNextBlock(L"T4", 1, 1, 2, block), 1);
    ASSERT_TRUE(progress->UpdateProgress(L"T4", 1, 1, 1, 2, 2));

    // A reload hands every block out anew; run 1's unfinished block is not resumed.
    ASSERT_TRUE(progress->UpdateBlock(L"T4", 0, -1));
    ASSERT_TRUE(progress->SetBlockStatus(L"T4", true));
    ASSERT_TRUE(progress->SetProgress(L"T4", 2, 1));
    ASSERT_EQ(progress->GetNextBlock(L"T4", 2, 1, 2, block), 1);
    // Version 2 and no loaded rows tell a new block 1 from the block 1 that run 1 left behind.
    EXPECT_EQ(block.m_nVersion, 2);
    EXPECT_EQ(block.m_nLoadedRows, 0);
    ASSERT_EQ(progress->GetNextBlock(L"T4", 2, 1, 2, block), 2);
    EXPECT_EQ(progress->GetNextBlock(L"T4", 2, 1, 2, block), 0);
}

TEST_P(DriverContract, SetsJoinTheVersionTheLastSetPreparesAfterThem)
{
    CLoadBlock::SetBlockSize(5);
    CBenchmarkLoadProgressManager* progress = ProgressManager(driver, kxtest::UniqueBenchmark());
    const auto never = [] { return false; };
    CLoadBlock block;

    // Run 1 of two sets on fresh tables; set 2 stops in block 2 after 2
    // rows, and a later run that took the block over stopped too.
    const int seen1 = progress->GetHighestVersion();
    EXPECT_EQ(seen1, 0);
    EXPECT_EQ(progress->GetPreparedVersion(L"T5", 2, seen1), 0);
    ASSERT_EQ(progress->PrepareRun(L"T5", 2, true, seen1, 20, 4), 1);
    EXPECT_EQ(progress->JoinRun(L"T5", 1, 2, seen1, false, never), 1);
    ASSERT_EQ(progress->GetNextBlock(L"T5", 1, 1, 4, block), 1);
    ASSERT_TRUE(progress->UpdateProgress(L"T5", 1, 1, 1, 5, 5));
    ASSERT_EQ(progress->GetNextBlock(L"T5", 1, 2, 4, block), 2);
    ASSERT_TRUE(progress->UpdateProgress(L"T5", 1, 2, 2, 2, 2));
    // Marks the unfinished block as taken over, the state a resuming run leaves when it stops. Run
    // 2's preparation has to undo this.
    ASSERT_TRUE(progress->SetProperty(L"T5", 1, 2, KX_PROP_LAST_BLOCK_STATUS, L"1", true));

    // Run 2: a set that noted the highest version before the last set
    // prepares never joins run 1's version; it joins run 2's, which keeps
    // the records of the loaded table and releases taken-over blocks.
    const int seen2 = progress->GetHighestVersion();
    EXPECT_EQ(seen2, 1);
    EXPECT_EQ(progress->GetPreparedVersion(L"T5", 2, seen2), 0);
    // The last argument is asked whether to stop waiting. It says yes at once, and since run 1 is
    // not above the noted version 1, the answer is 0.
    EXPECT_EQ(progress->JoinRun(L"T5", 1, 2, seen2, false, [] { return true; }), 0);
    int polls = 0;
    EXPECT_EQ(progress->JoinRun(L"T5", 1, 2, seen2, false,
                                [&] {
                                    // The last set's preparation happens inside the second stop
                                    // question, between two looks at the tables. The next look
                                    // must find version 2, so there is no third question and polls
                                    // ends at 2.
                                    if (++polls == 2) {
                                        EXPECT_EQ(progress->PrepareRun(L"T5", 2, false, seen2, 20, 4), 2);
                                    }
                                    return false;
                                }),
              2);
    EXPECT_EQ(polls, 2);
    EXPECT_EQ(progress->GetSetVersion(L"T5", 1), 2);
    // Set 3 took part in no run, which reads as version 0.
    EXPECT_EQ(progress->GetSetVersion(L"T5", 3), 0);
    ASSERT_EQ(progress->GetNextBlock(L"T5", 2, 1, 4, block), 2) << "released again";
    EXPECT_EQ(block.m_nVersion, 1);
    EXPECT_EQ(block.m_nSetNumber, 2);
    EXPECT_EQ(block.m_nLoadedRows, 2);
    ASSERT_EQ(progress->GetNextBlock(L"T5", 2, 1, 4, block), 3);

    // Run 3 on an emptied table: the records are gone, every block is new,
    // and the version is still above the one noted before.
    const int seen3 = progress->GetHighestVersion();
    // The third argument tells that the table was emptied: all records of T5 go, yet the version
    // becomes 3, since a set waiting with seen3 = 2 recognises the new run by its higher number.
    ASSERT_EQ(progress->PrepareRun(L"T5", 2, true, seen3, 20, 4), 3);
    EXPECT_EQ(progress->GetPreparedVersion(L"T5", 2, seen3), 3);
    EXPECT_EQ(progress->GetLoadedRows(L"T5"), 0);
    EXPECT_EQ(progress->GetSetVersion(L"T5", 1), 0);
    ASSERT_EQ(progress->GetNextBlock(L"T5", 3, 2, 4, block), 1);
    EXPECT_EQ(block.m_nVersion, 3);
    EXPECT_EQ(recorder.Count(ERROR_LEVEL), 0);

    EXPECT_TRUE(progress->RemoveObject(L"T5"));
    EXPECT_EQ(progress->HasBlock(L"T5"), 0);
    EXPECT_EQ(progress->GetSetVersion(L"T5", 2), 0);
}

// A block that holds all its rows is never handed out again, also when it
// has fewer rows than a block (the table's last block, a load of one block
// of any size); an unfinished one, as the table's shape tells, is.
TEST_P(DriverContract, NoBlockHoldingAllItsRowsIsHandedOutAgain)
{
    CLoadBlock::SetBlockSize(5);
    CBenchmarkLoadProgressManager* progress = ProgressManager(driver, kxtest::UniqueBenchmark());
    CLoadBlock block;
    // A table of 12 rows in blocks of 5, 5 and 2, and a load of 12 rows in
    // one block, loaded completely.
    ASSERT_EQ(progress->PrepareRun(L"T9", 1, true, 0, 12, 3), 1);
    for (int id = 1; id <= 3; ++id) {
        ASSERT_EQ(progress->GetNextBlock(L"T9", 1, 1, 3, block), id);
        // Block 1 reports 5 rows and a total of 5, block 2 reports 5 and 10, block 3 reports 2 and
        // 12.
        ASSERT_TRUE(progress->UpdateProgress(L"T9", 1, 1, id, id < 3 ? 5 : 2, id < 3 ? 5 * id : 12));
    }
    // Version numbers run across the objects of one benchmark: T9 took 1, so the first run of T10
    // is 2.
    ASSERT_EQ(progress->PrepareRun(L"T10", 1, true, 0, 12, 1), 2);
    ASSERT_EQ(progress->GetNextBlock(L"T10", 2, 1, 1, block), 1);
    ASSERT_TRUE(progress->UpdateProgress(L"T10", 2, 1, 1, 12, 12));

    // Run again by two sets: no block for either.
    const struct {
        const wchar_t* object;
        int maxBlock;
    } complete[] = {{L"T9", 3}, {L"T10", 1}};
    for (const auto& c : complete) {
        SCOPED_TRACE(KXString(c.object).ToUTF8());
        // The row count and highest block let the preparation work out how many rows each block
        // should hold. For T9 that is 12 - 2 * 5 = 2 in block 3; for T10 all 12 in block 1,
        // although the block size is 5.
        const int version = progress->PrepareRun(c.object, 2, false, 0, 12, c.maxBlock);
        ASSERT_GT(version, 2);
        ASSERT_TRUE(progress->SetProgress(c.object, version, 1));
        EXPECT_EQ(progress->GetNextBlock(c.object, version, 1, c.maxBlock, block), 0);
        EXPECT_EQ(progress->GetNextBlock(c.object, version, 2, c.maxBlock, block), 0);
    }

    // At 17 rows the table's third block holds 5: its 2 rows are resumed.
    const int version = progress->PrepareRun(L"T9", 1, false, 0, 17, 4);
    ASSERT_EQ(progress->GetNextBlock(L"T9", version, 1, 4, block), 3);
    EXPECT_EQ(block.m_nVersion, 1);
    EXPECT_EQ(block.m_nLoadedRows, 2);
    EXPECT_EQ(progress->GetNextBlock(L"T9", version, 1, 4, block), 4);
    EXPECT_EQ(recorder.Count(ERROR_LEVEL), 0);
}

// A set whose last set runs in another agent may start after that agent
// prepared the run: it joins the last set's newest run while that is no
// older than the join bound (by the database's clock) and has no records
// of the set, and no other run.
TEST_P(DriverContract, ASetOfAnotherAgentJoinsTheRunItsLastSetPreparedFirst)
{
    CBenchmarkLoadProgressManager* progress = ProgressManager(driver, kxtest::UniqueBenchmark());
    // One look: stops when asked the second time.
    const auto join = [&](bool bLastSetElsewhere) {
        int asks = 0;
        return progress->JoinRun(L"T11", 1, 2, progress->GetHighestVersion(), bLastSetElsewhere,
                                 [&] { return ++asks > 1; });
    };
    ASSERT_EQ(progress->PrepareRun(L"T11", 2, true, 0, 10, 1), 1);
    KXString prepared;
    ASSERT_TRUE(progress->GetProperty(L"T11", 1, 2, KX_PROP_PREPARED_AT, prepared));
    // The time is stored as text. Text that is no number converts to 0 and fails this bound.
    EXPECT_GT(std::wcstoll(prepared, nullptr, 10), 1700000000LL);
    EXPECT_EQ(join(false), 0) << "a set of the last set's agent joins only a run prepared after it started";
    EXPECT_EQ(join(true), 1);
    EXPECT_EQ(progress->GetSetVersion(L"T11", 1), 1);
    EXPECT_EQ(join(true), 0) << "a run the set took part in is not joined again";

    // The last set's run 2, prepared longer ago than the join bound.
    ASSERT_EQ(progress->PrepareRun(L"T11", 2, false, 1, 10, 1), 2);
    KXString sql;
    // Dates run 2 back to run 1's time less the join bound and 1 more. Run 2 was not prepared
    // before run 1, so its stored time is now past the bound whatever time the case has taken.
    sql.Format(L"UPDATE %s SET PROP_VALUE = '%lld' WHERE TABLENAME = 'T11' AND VERSION = 2 AND PROP_NAME = '%s'",
               progress->GetProgressTableName(),
               std::wcstoll(prepared, nullptr, 10) - CBenchmarkLoadProgressManager::m_nJoinBound.load() - 1,
               KX_PROP_PREPARED_AT);
    ASSERT_TRUE(kxtest::RunSQL(driver, sql));
    // Set 1 has no records in run 2, so only its age rules it out. The older run 1 must not be
    // taken in its place.
    EXPECT_EQ(join(true), 0);

    // Run 3, prepared after the set noted the highest version, is joined.
    const int seen = progress->GetHighestVersion();
    ASSERT_EQ(progress->PrepareRun(L"T11", 2, false, seen, 10, 1), 3);
    EXPECT_EQ(progress->JoinRun(L"T11", 1, 2, seen, true, [] { return false; }), 3);
    EXPECT_EQ(recorder.Count(ERROR_LEVEL), 0);
}

// A block's progress is one statement: it writes the three properties of
// its run and set (inserting rows that are missing) and nothing else.
TEST_P(DriverContract, RecordsABlocksProgressInOneStatement)
{
    CBenchmarkLoadProgressManager* progress = ProgressManager(driver, kxtest::UniqueBenchmark());
    ASSERT_TRUE(progress->CreateObjects());
    ASSERT_TRUE(progress->SetProgress(L"T6", 1, 1));
    ASSERT_TRUE(progress->SetProgress(L"T6", 1, 2));
    // Set to 1 so that the final rows show whether UpdateProgress touched it; the status is not
    // one of its three properties.
    ASSERT_TRUE(progress->SetProperty(L"T6", 1, 1, KX_PROP_LAST_BLOCK_STATUS, L"1", true));
    ASSERT_TRUE(progress->UpdateProgress(L"T6", 1, 1, 3, 40, 1040));
    ASSERT_TRUE(progress->UpdateProgress(L"T6", 1, 1, 3, 45, 1045)) << "again over the same rows";
    // A run and set without records gets them (as a claimed block of an
    // earlier run whose records were incomplete).
    ASSERT_TRUE(progress->UpdateProgress(L"T6", 4, 3, 7, 5, 5000000000LL));
    EXPECT_EQ(recorder.Count(ERROR_LEVEL), 0);

    KXString sql;
    sql.Format(L"SELECT VERSION, SETNUMBER, PROP_NAME, PROP_VALUE FROM %s WHERE TABLENAME = 'T6' "
               L"ORDER BY VERSION, SETNUMBER, PROP_NAME",
               progress->GetProgressTableName());
    std::vector<std::wstring> rows;
    for (const auto& row : kxtest::Query(driver, sql))
        rows.push_back(std::wstring(static_cast<const wchar_t*>(row.at(0) + L" " + row.at(1) + L" " + row.at(2) +
                                                                L"=" + row.at(3))));
    // Eleven rows: four each for sets 1 and 2 of run 1, which SetProgress created, and three for
    // run 4 set 3. Set 2 stays at 0, so the update of set 1 did not reach it.
    const std::vector<std::wstring> expected = {
        L"1 1 LAST_BLOCK_LOADED_ROWS=45", L"1 1 LAST_BLOCK_STATUS=1",    L"1 1 LAST_LOADED_BLOCK=3",
        L"1 1 TOTAL_LOADED_ROWS=1045",    L"1 2 LAST_BLOCK_LOADED_ROWS=0", L"1 2 LAST_BLOCK_STATUS=0",
        L"1 2 LAST_LOADED_BLOCK=0",       L"1 2 TOTAL_LOADED_ROWS=0",    L"4 3 LAST_BLOCK_LOADED_ROWS=5",
        L"4 3 LAST_LOADED_BLOCK=7",       L"4 3 TOTAL_LOADED_ROWS=5000000000",
    };
    EXPECT_EQ(rows, expected);
    // Recorded values stay when a set records its start again.
    ASSERT_TRUE(progress->SetProgress(L"T6", 1, 1));
    KXString value;
    ASSERT_TRUE(progress->GetProperty(L"T6", 1, 1, KX_PROP_TOTAL_LOADED_ROWS, value));
    EXPECT_EQ(value, L"1045");
    // The sum over all runs and sets: 1045 + 0 + 5000000000.
    EXPECT_EQ(progress->GetLoadedRows(L"T6"), 5000001045LL);
}

// Progress is written without looking for the tables first: tables dropped
// during a load fail the update with the server's message, and nothing
// creates them again behind the load's back.
TEST_P(DriverContract, ProgressTablesDroppedDuringALoadFailTheUpdate)
{
    CBenchmarkLoadProgressManager* progress = ProgressManager(driver, kxtest::UniqueBenchmark());
    ASSERT_EQ(progress->PrepareRun(L"T7", 1, true, 0, 10, 1), 1);
    ASSERT_TRUE(progress->Cleanup());
    EXPECT_FALSE(progress->UpdateProgress(L"T7", 1, 1, 1, 10, 10));
    // At least one, since a failed update may report more than a single error; the message checked
    // below is the last one recorded.
    ASSERT_GE(recorder.Count(ERROR_LEVEL), 1);
    const std::wstring message(static_cast<const wchar_t*>(recorder.Records().back().m_szErrorMessage));
    const std::wstring table(static_cast<const wchar_t*>(progress->GetProgressTableName()));
    // Both texts are put in lower case because a server may fold the table name before quoting it
    // in its message.
    std::wstring lower = message;
    std::transform(lower.begin(), lower.end(), lower.begin(), ::towlower);
    std::wstring lowerTable = table;
    std::transform(lowerTable.begin(), lowerTable.end(), lowerTable.begin(), ::towlower);
    EXPECT_NE(lower.find(lowerTable), std::wstring::npos) << KXString(message.c_str()).ToUTF8();
    EXPECT_FALSE(progress->AllObjectExist());
}

// A set waits for a last set in another process, which cannot wake it: it
// looks again after short waits and joins the version once it is recorded.
TEST_P(DriverContract, ASetJoinsALastSetOfAnotherProcess)
{
    CBenchmarkLoadProgressManager* progress = ProgressManager(driver, kxtest::UniqueBenchmark());
    // Run 1, in which set 1 took part.
    ASSERT_EQ(progress->PrepareRun(L"T8", 2, true, 0, 10, 1), 1);
    ASSERT_TRUE(progress->SetProgress(L"T8", 1, 1));
    const int seen = progress->GetHighestVersion();
    ASSERT_EQ(seen, 1);
    // The other process's preparation: the last set's records of version 2,
    // written on a connection of their own, without this process's notice.
    KXString sql;
    // One property row of the last set, with a version above the noted one, is enough for the
    // waiting set to recognise the run.
    sql.Format(L"INSERT INTO %s (TABLENAME, VERSION, SETNUMBER, PROP_NAME, PROP_VALUE) "
               L"VALUES ('T8', 2, 2, 'LAST_LOADED_BLOCK', '0')",
               progress->GetProgressTableName());
    std::thread other([&] {
        // The thread needs a connection of its own, as this test's driver is busy in JoinRun.
        // Connecting comes before the pause, so the 300 ms give the waiting set time to look and
        // find nothing.
        kxtest::DriverConnection connection = GetParam().connect();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_TRUE(connection.driver && kxtest::RunSQL(connection.driver.get(), sql));
    });
    // Bounds the wait at 60 seconds: if the version is never seen, JoinRun answers and the case
    // fails instead of hanging.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    const int joined =
        progress->JoinRun(L"T8", 1, 2, seen, true, [&] { return std::chrono::steady_clock::now() > giveUp; });
    // Joined before the results are checked; destroying a thread that is still joinable would end
    // the whole program.
    other.join();
    EXPECT_EQ(joined, 2);
    EXPECT_EQ(progress->GetSetVersion(L"T8", 1), 2);
}

TEST_P(DriverContract, ConcurrentClaimsNeverShareABlock)
{
    if (!GetParam().concurrentClaims)
        GTEST_SKIP() << GetParam().name << " serves one connection at a time";
    // All managers use the same benchmark number and so the same tables, which is what makes the
    // loaders compete for blocks.
    const int benchmark = kxtest::UniqueBenchmark();
    CBenchmarkLoadProgressManager* progress = ProgressManager(driver, benchmark);
    ASSERT_TRUE(progress->CreateObjects());
    ASSERT_TRUE(progress->InitializeBlock(L"T3", 0, -1));
    const int blocks = 60, loaders = 4;

    std::mutex lock;
    std::vector<int> claimed;
    std::atomic<int> failures(0);
    std::vector<std::thread> threads;
    for (int set = 1; set <= loaders; ++set) {
        // The set number is captured by value because the loop goes on changing it. The rest is
        // captured by reference and outlives the threads, which are joined below.
        threads.emplace_back([&, set] {
            kxtest::DriverConnection connection = GetParam().connect();
            if (!connection.driver) {
                ++failures;
                return;
            }
            // Declared after the connection, so the manager is destroyed before the driver it
            // uses.
            std::unique_ptr<CBenchmarkLoadProgressManager> mine(GetParam().newProgressManager(connection.driver.get()));
            mine->SetBenchmarkName(benchmark);
            if (!mine->SetProgress(L"T3", 1, set))
                ++failures;
            CLoadBlock block;
            int id;
            // The loop ends at 0, no block left, or at a negative answer, which is counted as a
            // failure after it. The mutex guards only the list; the claims themselves run
            // unguarded, so the database has to keep them apart.
            while ((id = mine->GetNextBlock(L"T3", 1, set, blocks, block)) > 0) {
                std::lock_guard<std::mutex> guard(lock);
                claimed.push_back(id);
            }
            if (id < 0)
                ++failures;
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
    // The order of claims varies from run to run. Once sorted, the list must equal 1 to 60, which
    // rules out both a block claimed twice and one left out.
    std::sort(claimed.begin(), claimed.end());
    std::vector<int> expected(blocks);
    for (int i = 0; i < blocks; ++i)
        expected[i] = i + 1;
    EXPECT_EQ(claimed, expected);
}

TEST_P(DriverContract, LoadersStartingTogetherCreateTheProgressTablesOnce)
{
    if (!GetParam().concurrentClaims)
        GTEST_SKIP() << GetParam().name << " serves one connection at a time";
    const int benchmark = kxtest::UniqueBenchmark();
    CBenchmarkLoadProgressManager* progress = ProgressManager(driver, benchmark);
    const int loaders = 6;
    kxtest::StartGate gate(loaders);
    std::atomic<int> failures(0);
    std::vector<std::thread> threads;
    for (int n = 0; n < loaders; ++n) {
        threads.emplace_back([&] {
            // Connecting happens before the gate, so different connect times do not spread out the
            // calls to CreateObjects.
            kxtest::DriverConnection connection = GetParam().connect();
            std::unique_ptr<CBenchmarkLoadProgressManager> mine(
                connection.driver ? GetParam().newProgressManager(connection.driver.get()) : nullptr);
            if (mine)
                mine->SetBenchmarkName(benchmark);
            // A loader whose connection failed arrives too, since the gate is set for all six; its
            // failure is counted afterwards.
            gate.ArriveAndWait();
            if (!mine || !mine->CreateObjects())
                ++failures;
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
    ASSERT_TRUE(progress->AllObjectExist());
    KXString sql;
    // Creation writes one INIT_CREATE record. A count of 1 shows that the loaders that came second
    // found the tables ready and did not write it again.
    sql.Format(L"SELECT COUNT(*) FROM %s WHERE TABLENAME = 'INIT_CREATE'", progress->GetProgressTableName());
    EXPECT_EQ(kxtest::Query(driver, sql).at(0).at(0), L"1");
}
