// The load-progress and property managers on the scripted client: the
// statements and binds of each operation and how answers become results.
#include "OracleTestUtil.h"

#include "COraBenchmarkLoadProgressManager.h"
#include "COraBenchmarkPropertyManager.h"
#include "FakeDatabaseDriver.h"
#include "KXLibrary.h"

#include <cstdint>
#include <functional>

namespace {

using Value = si::Value;

// The 7 in the names is the benchmark name the fixture sets. Unless a test scripts this query it
// returns no row, which the manager takes for a missing table.
const char kProgressExists[] =
    "SELECT 1 FROM USER_OBJECTS WHERE OBJECT_TYPE IN ('TABLE') AND OBJECT_NAME = 'KX_LOAD_PROGRESS_7'";
const char kBlocksExists[] =
    "SELECT 1 FROM USER_OBJECTS WHERE OBJECT_TYPE IN ('TABLE') AND OBJECT_NAME = 'KX_LOAD_BLOCKS_7'";
// Looks for the seed row that marks the progress table as set up. A count of 0 makes CreateObjects
// insert it.
const char kSeedCount[] = "SELECT COUNT(1) FROM KX_LOAD_PROGRESS_7 WHERE TABLENAME = 'INIT_CREATE' AND VERSION = 0 "
                          "AND SETNUMBER = 0 AND PROP_NAME = 'INIT_CREATE'";
// One row holds one property of one set in one run of an object, so the four key columns together
// name a value. Numbers are stored as text too, which is why the queries below convert them.
const char kCreateProgress[] =
    "Create Table KX_LOAD_PROGRESS_7 (TABLENAME VARCHAR2(30) NOT NULL, VERSION Number NOT NULL, SETNUMBER NUMBER "
    "NOT NULL, PROP_NAME VARCHAR2(50) NOT NULL, PROP_VALUE VARCHAR2(255) NULL , PRIMARY KEY(TABLENAME, VERSION, "
    "SETNUMBER, PROP_NAME))";
// One row per object, holding the last block handed out. Claims lock this row, which lets one
// loader at a time take a block.
const char kCreateBlocks[] = "Create Table KX_LOAD_BLOCKS_7 (TABLENAME VARCHAR2(30) NOT NULL, CURRENT_BLOCK NUMBER "
                             "NOT NULL, MAX_BLOCK NUMBER NOT NULL, PRIMARY KEY(TABLENAME))";
const char kSeedInsert[] = "INSERT INTO KX_LOAD_PROGRESS_7 (TABLENAME, VERSION, SETNUMBER, PROP_NAME, PROP_VALUE) "
                           "VALUES('INIT_CREATE', 0, 0, 'INIT_CREATE', '0')";
// Counts first, then updates or inserts within one server call. The names occur several times in
// the block but are bound once each by name.
const char kProgressUpsert[] =
    "DECLARE v_count NUMBER; BEGIN  SELECT COUNT(*) INTO v_count FROM KX_LOAD_PROGRESS_7 WHERE TABLENAME = :tname "
    "AND VERSION = :version AND SETNUMBER = :set_number AND PROP_NAME = :prop_name;  IF v_count > 0 THEN    UPDATE "
    "KX_LOAD_PROGRESS_7 SET PROP_VALUE = :prop_value WHERE TABLENAME = :tname AND VERSION = :version AND SETNUMBER "
    "= :set_number AND PROP_NAME = :prop_name;  ELSE    INSERT INTO KX_LOAD_PROGRESS_7 (TABLENAME, VERSION, "
    "SETNUMBER, PROP_NAME, PROP_VALUE) VALUES(:tname, :version, :set_number, :prop_name, :prop_value);  END IF; END;";
// Does the same in a single statement with each value bound in one place, which suits running it
// for several rows in one execution. UpdateProgress uses this form.
const char kProgressMerge[] =
    "MERGE INTO KX_LOAD_PROGRESS_7 P USING (SELECT :tname TABLENAME, :version VERSION, :set_number SETNUMBER, "
    ":prop_name PROP_NAME, :prop_value PROP_VALUE FROM DUAL) S ON (P.TABLENAME = S.TABLENAME AND P.VERSION = "
    "S.VERSION AND P.SETNUMBER = S.SETNUMBER AND P.PROP_NAME = S.PROP_NAME) WHEN MATCHED THEN UPDATE SET "
    "P.PROP_VALUE = S.PROP_VALUE WHEN NOT MATCHED THEN INSERT (TABLENAME, VERSION, SETNUMBER, PROP_NAME, "
    "PROP_VALUE) VALUES (S.TABLENAME, S.VERSION, S.SETNUMBER, S.PROP_NAME, S.PROP_VALUE)";
// The claim of object T, run 4, set 2, at most 10 blocks of 100 rows.
const char kClaimT[] =
    "DECLARE v_version NUMBER;  v_setnumber NUMBER;  v_last_rows NUMBER;  v_last_totalrows NUMBER;  v_block_id "
    "NUMBER; BEGIN  SELECT CURRENT_BLOCK INTO v_block_id FROM KX_LOAD_BLOCKS_7 WHERE TABLENAME = 'T' FOR UPDATE;  "
    "BEGIN \tSELECT VERSION, SETNUMBER, LAST_LOADED_BLOCK, LAST_BLOCK_LOADED_ROWS, TOTAL_LOADED_ROWS  \t  INTO "
    "v_version, v_setnumber, v_block_id, v_last_rows, v_last_totalrows     FROM (SELECT TABLENAME, VERSION, "
    "SETNUMBER, MAX(DECODE (PROP_NAME, 'LAST_LOADED_BLOCK', TO_NUMBER (PROP_VALUE), NULL)) LAST_LOADED_BLOCK, "
    "\t\t\t\t   MAX(DECODE (PROP_NAME, 'LAST_BLOCK_LOADED_ROWS', TO_NUMBER (PROP_VALUE), 0)) "
    "LAST_BLOCK_LOADED_ROWS, \t\t\t\t   MAX(DECODE (PROP_NAME, 'TOTAL_LOADED_ROWS', TO_NUMBER (PROP_VALUE), 0)) "
    "TOTAL_LOADED_ROWS, \t\t\t\t   MAX(DECODE (PROP_NAME, 'LAST_BLOCK_STATUS', TO_NUMBER (PROP_VALUE), 0)) "
    "BLOCK_STATUS \t\t\tFROM KX_LOAD_PROGRESS_7 WHERE TABLENAME = 'T' AND VERSION < 4 GROUP BY TABLENAME, VERSION, "
    "SETNUMBER ORDER BY LAST_LOADED_BLOCK \t) WHERE LAST_LOADED_BLOCK IS NOT NULL AND LAST_LOADED_BLOCK > 0 AND "
    "LAST_BLOCK_LOADED_ROWS <> 100 AND BLOCK_STATUS <> '1' AND ROWNUM < 2;   UPDATE KX_LOAD_PROGRESS_7 SET "
    "PROP_VALUE = '1' WHERE TABLENAME = 'T' AND SETNUMBER = v_setnumber AND VERSION = v_version AND PROP_NAME = "
    "'LAST_BLOCK_STATUS';  EXCEPTION    WHEN NO_DATA_FOUND THEN \t    v_block_id := v_block_id + 1;       IF "
    "v_block_id > 10 THEN          v_block_id := 0;       ELSE          UPDATE KX_LOAD_PROGRESS_7 SET PROP_VALUE = "
    "to_char(v_block_id) WHERE TABLENAME = 'T' AND VERSION = 4 AND SETNUMBER = 2 AND PROP_NAME = "
    "'LAST_LOADED_BLOCK';          UPDATE KX_LOAD_PROGRESS_7 SET PROP_VALUE = '0' WHERE TABLENAME = 'T' AND "
    "VERSION = 4 AND SETNUMBER = 2 AND PROP_NAME = 'LAST_BLOCK_LOADED_ROWS';          UPDATE KX_LOAD_BLOCKS_7 SET "
    "CURRENT_BLOCK = v_block_id WHERE TABLENAME = 'T';       END IF; \t WHEN OTHERS THEN ROLLBACK; RAISE;  END;  "
    ":version\t\t:= v_version;  :setnumber\t:= v_setnumber;  :block_id\t:= v_block_id;  :rows\t\t:= v_last_rows;  "
    ":totalrows\t:= v_last_totalrows;  COMMIT; EXCEPTION   WHEN NO_DATA_FOUND THEN  ROLLBACK; RAISE;    WHEN "
    "OTHERS THEN ROLLBACK; RAISE; END; ";

// MAX over an empty table still returns one row, holding NULL; the version tests rely on the
// difference between that and no row.
const char kMaxVersion[] = "SELECT MAX(VERSION) FROM KX_LOAD_PROGRESS_7";
// Turns the property rows of each run and set into one row, then keeps the sets whose last block
// is not full. The 100 is the block size set by the fixture, and block 0 means that nothing has
// been claimed yet.
const char kPendingBlocks[] =
    "SELECT TABLENAME, VERSION, SETNUMBER, LAST_LOADED_BLOCK, NVL(LAST_BLOCK_LOADED_ROWS, 0), TOTAL_LOADED_ROWS FROM "
    "(  SELECT TABLENAME, VERSION, SETNUMBER,    MAX(Decode(PROP_NAME, 'LAST_LOADED_BLOCK', TO_NUMBER(PROP_VALUE), "
    "NULL)) LAST_LOADED_BLOCK,    MAX(Decode(PROP_NAME, 'LAST_BLOCK_LOADED_ROWS', TO_NUMBER(PROP_VALUE), NULL)) "
    "LAST_BLOCK_LOADED_ROWS,     MAX(Decode(PROP_NAME, 'TOTAL_LOADED_ROWS', TO_NUMBER(PROP_VALUE), NULL)) "
    "TOTAL_LOADED_ROWS  FROM KX_LOAD_PROGRESS_7 WHERE TABLENAME = 'T' GROUP BY TABLENAME, VERSION, SETNUMBER ) WHERE "
    "NVL(LAST_BLOCK_LOADED_ROWS, 0) <> 100 AND LAST_LOADED_BLOCK IS NOT NULL AND LAST_LOADED_BLOCK > 0 ORDER BY 1, 2, "
    "3";
// The last set's newest run that set 1 has no records of, with the time of
// its preparation and the database's.
const char kJoinable[] =
    "SELECT P.VERSION, P.PROP_VALUE, ROUND((CAST(SYS_EXTRACT_UTC(SYSTIMESTAMP) AS DATE) - DATE '1970-01-01') * "
    "86400) FROM KX_LOAD_PROGRESS_7 P WHERE P.TABLENAME = 'T' AND P.SETNUMBER = 2 AND P.PROP_NAME = 'PREPARED_AT' "
    "AND P.VERSION = (SELECT MAX(VERSION) FROM KX_LOAD_PROGRESS_7 WHERE TABLENAME = 'T' AND SETNUMBER = 2) AND NOT "
    "EXISTS (SELECT 1 FROM KX_LOAD_PROGRESS_7 WHERE TABLENAME = 'T' AND SETNUMBER = 1 AND VERSION = P.VERSION)";
// The newest run prepared by set 2, the last set in the cases that use it.
const char kSetVersion[] = "SELECT MAX(VERSION) FROM KX_LOAD_PROGRESS_7 WHERE TABLENAME = 'T' AND SETNUMBER = 2";

// Connects the driver and binds both managers to it under benchmark name 7, the number in all the
// table names of the expected statements.
class ManagerTest : public OracleTest {
protected:
    void SetUp() override
    {
        OracleTest::SetUp();
        // The block size is a static of CLoadBlock and so shared by the whole process. It is saved
        // before being changed and put back in TearDown.
        m_nBlockSize = CLoadBlock::m_nBlockSize;
        ConnectQuietly();
        progress.SetDriver(driver.get());
        progress.SetBenchmarkName(7);
        // The expected statements contain this 100, in the claim as well as in the query for
        // pending blocks.
        CLoadBlock::SetBlockSize(100);
        properties.SetDriver(driver.get());
        properties.SetBenchmarkName(7);
    }
    void TearDown() override
    {
        CLoadBlock::SetBlockSize(m_nBlockSize);
        OracleTest::TearDown();
    }

    // Gives the newest execution, or null if there was none. The calls live in a static copy that
    // the next use replaces, so a pointer kept from an earlier use must not be read after it.
    static const si::Call* LastExecute()
    {
        static std::vector<si::Call> calls;
        calls = si::Journal(si::CallKind::Execute);
        return calls.empty() ? nullptr : &calls.back();
    }

    COraBenchmarkLoadProgressManager progress;
    COraBenchmarkPropertyManager properties;

private:
    int m_nBlockSize = 0;
};

// Reads a bind of the first iteration as text. The marker for a missing bind makes the comparison
// fail readably instead of following a null pointer.
std::string Text(const si::Call& call, const char* name)
{
    const si::BoundValue* bound = call.Bound(0, name);
    return bound ? bound->value.AsText() : "<unbound>";
}

}  // namespace

// The exported functions must make the Oracle kinds of manager, already bound to the caller's
// driver, and refuse null arguments.
TEST(OracleManagerEntryPoints, MakeOracleManagersForTheCaller)
{
    CKXLibrary library(L"PDNOracle8");
    ASSERT_TRUE(library.IsLoaded());
    typedef BOOL (*MakeProgress)(CDriverBase*, CBenchmarkLoadProgressManager**);
    typedef BOOL (*MakeProperties)(CDriverBase*, CBenchmarkPropertyManager**);
    auto makeProgress = library.GetEntry<MakeProgress>("CreateBenchmarkLoadProgressManager");
    auto makeProperties = library.GetEntry<MakeProperties>("CreateBenchmarkPropertyManager");
    ASSERT_NE(makeProgress, nullptr);
    ASSERT_NE(makeProperties, nullptr);
    // The null arguments below trip assertions on purpose. Without a handler these are ignored,
    // and the return value can be checked.
    wxSetAssertHandler(nullptr);
    EXPECT_EQ(makeProgress(nullptr, nullptr), FALSE);
    EXPECT_EQ(makeProperties(nullptr, nullptr), FALSE);

    // Not logged on: making a manager needs the driver object but no session.
    COracle8Driver driver;
    CBenchmarkLoadProgressManager* progress = nullptr;
    CBenchmarkPropertyManager* properties = nullptr;
    ASSERT_EQ(makeProgress(&driver, &progress), TRUE);
    ASSERT_EQ(makeProperties(&driver, &properties), TRUE);
    EXPECT_NE(dynamic_cast<COraBenchmarkLoadProgressManager*>(progress), nullptr);
    EXPECT_NE(dynamic_cast<COraBenchmarkPropertyManager*>(properties), nullptr);
    EXPECT_EQ(progress->m_pDriver, &driver);
    EXPECT_EQ(properties->m_pDriver, &driver);
    // The caller owns the managers, while the driver stays its own and outlives them here.
    delete progress;
    delete properties;
}

// A manager without a driver, or bound to one of another kind, must refuse each operation before
// any client call. Operations that give a number answer -1, those that give a success flag answer
// false, and CreateStatement answers null.
TEST_F(ManagerTest, WithoutAnOracleDriverNothingRuns)
{
    kxtest::FakeDatabaseDriver other;
    // The casts give both list entries the same pointer type, which the loop needs to deduce its
    // list.
    for (CDriverBase* bound : {static_cast<CDriverBase*>(nullptr), static_cast<CDriverBase*>(&other)}) {
        SCOPED_TRACE(bound ? "another driver" : "no driver");
        COraBenchmarkLoadProgressManager p(bound);
        p.SetBenchmarkName(7);
        COraBenchmarkPropertyManager q(bound);
        q.SetBenchmarkName(7);
        CLoadBlock block;
        CLoadBlockArray pending;
        KXString value = L"kept";
        EXPECT_FALSE(p.CreateObjects());
        EXPECT_FALSE(p.AllObjectExist());
        EXPECT_EQ(p.GetVersion(), -1);
        EXPECT_EQ(p.GetLoadedRows(L"T"), -1);
        EXPECT_FALSE(p.GetPendingBlocks(L"T", pending));
        EXPECT_FALSE(p.SetProperty(L"T", 1, 1, KX_PROP_LAST_LOADED_BLOCK, L"1", true));
        EXPECT_EQ(p.HasBlock(L"T"), -1);
        EXPECT_EQ(p.GetNextBlock(L"T", 1, 1, 5, block), -1);
        EXPECT_FALSE(p.UpdateProgress(L"T", 1, 1, 1, 5, 5));
        EXPECT_FALSE(q.CreateTable());
        EXPECT_FALSE(q.SetProperty(L"A", L"1"));
        EXPECT_FALSE(q.GetProperty(L"A", value));
        EXPECT_EQ(q.CreateStatement(), nullptr);
        // A refused read must leave the caller's value as it was.
        EXPECT_EQ(value, L"kept");
    }
    EXPECT_TRUE(si::Journal().empty());
}

// Each table is looked up before it is created, first the progress table, then the block table,
// and the seed row comes last. Finding everything in place must run no creating statement, so
// several agents can call this against the same schema.
TEST_F(ManagerTest, CreatesTheProgressTablesOnceAndTakesExistingOnes)
{
    // Just the seed count is scripted. The two lookups get no row, so both tables count as missing
    // and are created.
    si::On(kSeedCount).Once().Rows({{0}});
    ASSERT_TRUE(progress.CreateObjects());
    EXPECT_EQ(Executed(), (std::vector<std::string>{kProgressExists, kCreateProgress, kBlocksExists, kCreateBlocks,
                                                    kSeedCount, kSeedInsert}));
    const auto creates = si::Journal(si::CallKind::Execute);
    EXPECT_EQ(creates[1].iters, 1u);
    EXPECT_EQ(creates[1].mode, static_cast<ub4>(OCI_DEFAULT));

    // Both there with the seed row: nothing to create, nothing to report.
    si::Reset();
    si::On(kProgressExists).Rows({{1}});
    si::On(kBlocksExists).Rows({{1}});
    si::On(kSeedCount).Rows({{1}});
    ASSERT_TRUE(progress.CreateObjects());
    EXPECT_EQ(Executed(), (std::vector<std::string>{kProgressExists, kBlocksExists, kSeedCount}));

    // A table another agent created meanwhile counts as created.
    si::Reset();
    // The lookup finds nothing, yet the create fails because the name is taken: another agent was
    // faster. Error 955 therefore counts as success and leaves no record.
    si::On(kCreateProgress).Error(955, "name is already used by an existing object");
    si::On(kCreateBlocks).Error(955, "name is already used by an existing object");
    si::On(kSeedCount).Rows({{1}});
    EXPECT_TRUE(progress.CreateObjects());
    EXPECT_TRUE(errors.records.empty()) << ::testing::PrintToString(errors.Messages());

    // Any other failure stops before the block table, once a second look
    // finds no table another loader made.
    si::Reset();
    // For another error the manager looks for the table once more before giving up, which is why
    // the lookup appears twice. The block table is not tried, and the one record is the server's
    // message.
    si::On(kCreateProgress).Error(1031, "insufficient privileges");
    EXPECT_FALSE(progress.CreateObjects());
    EXPECT_EQ(Executed(), (std::vector<std::string>{kProgressExists, kCreateProgress, kProgressExists}));
    EXPECT_EQ(errors.Messages(), std::vector<std::string>{"ORA-01031: insufficient privileges"});
}

// Runs the managers' shorter operations from a table: each case gives its scripted answers, the
// call, its result and the exact statements in order. The statement lists also show which
// operations look for their table first and which do not.
TEST_F(ManagerTest, OperationsThroughTheDriverRunTheirTexts)
{
    using Op = std::function<long long(COraBenchmarkLoadProgressManager&)>;
    // Results share one number type, so a flag shows as 1 or 0 beside counts and versions, and -1
    // stays free for a failed count. A quote in an object name is doubled in the text: O'X is sent
    // as 'O''X'.
    const struct {
        const char* name;
        std::function<void()> script;
        Op op;
        long long result;
        std::vector<std::string> executed;
    } cases[] = {
        {"block rows, quote in the name",
         [] { si::On("SELECT COUNT(1) FROM KX_LOAD_BLOCKS_7 WHERE TABLENAME = 'O''X'").Rows({{1}}); },
         [](COraBenchmarkLoadProgressManager& p) { return p.HasBlock(L"O'X"); }, 1,
         {"SELECT COUNT(1) FROM KX_LOAD_BLOCKS_7 WHERE TABLENAME = 'O''X'"}},
        {"block rows fail", [] { si::OnMatch("^SELECT COUNT").Error(942, "table or view does not exist"); },
         [](COraBenchmarkLoadProgressManager& p) { return p.HasBlock(L"T"); }, -1,
         {"SELECT COUNT(1) FROM KX_LOAD_BLOCKS_7 WHERE TABLENAME = 'T'"}},
        {"initialize block", [] {},
         [](COraBenchmarkLoadProgressManager& p) { return p.InitializeBlock(L"T", 0, -1); }, 1,
         {"INSERT INTO KX_LOAD_BLOCKS_7 (TABLENAME, CURRENT_BLOCK, MAX_BLOCK) VALUES('T', 0, -1)"}},
        {"initialize block fails", [] { si::OnMatch("^INSERT").Error(1, "unique constraint violated"); },
         [](COraBenchmarkLoadProgressManager& p) { return p.InitializeBlock(L"T", 0, -1); }, 0,
         {"INSERT INTO KX_LOAD_BLOCKS_7 (TABLENAME, CURRENT_BLOCK, MAX_BLOCK) VALUES('T', 0, -1)"}},
        {"update block", [] {}, [](COraBenchmarkLoadProgressManager& p) { return p.UpdateBlock(L"T", 1, -1); }, 1,
         {"UPDATE KX_LOAD_BLOCKS_7 SET CURRENT_BLOCK = 1, MAX_BLOCK = -1 WHERE TABLENAME = 'T'"}},
        {"rename", [] {}, [](COraBenchmarkLoadProgressManager& p) { return p.UpdateObjectName(L"T", L"T_BAK"); }, 1,
         {"BEGIN UPDATE KX_LOAD_PROGRESS_7 SET TABLENAME = 'T_BAK' WHERE TABLENAME = 'T'; UPDATE KX_LOAD_BLOCKS_7 SET "
          "TABLENAME = 'T_BAK' WHERE TABLENAME = 'T'; END;"}},
        {"loaded rows", [] { si::OnMatch("SUM\\(Decode").Rows({{"T", 2500}}); },
         [](COraBenchmarkLoadProgressManager& p) { return p.GetLoadedRows(L"T"); }, 2500,
         {"SELECT TABLENAME,   SUM(Decode(PROP_NAME, 'TOTAL_LOADED_ROWS', TO_NUMBER(PROP_VALUE), NULL)) "
          "TOTAL_LOADED_ROWS  FROM KX_LOAD_PROGRESS_7 WHERE TABLENAME = 'T' GROUP BY TABLENAME"}},
        {"no loaded rows", [] {}, [](COraBenchmarkLoadProgressManager& p) { return p.GetLoadedRows(L"T"); }, 0,
         {"SELECT TABLENAME,   SUM(Decode(PROP_NAME, 'TOTAL_LOADED_ROWS', TO_NUMBER(PROP_VALUE), NULL)) "
          "TOTAL_LOADED_ROWS  FROM KX_LOAD_PROGRESS_7 WHERE TABLENAME = 'T' GROUP BY TABLENAME"}},
        {"property of every run", [] { si::On(kProgressExists).Rows({{1}}); },
         [](COraBenchmarkLoadProgressManager& p) { return p.SetProperty(L"T", KX_PROP_TOTAL_LOADED_ROWS, L"9"); }, 1,
         {kProgressExists, "UPDATE KX_LOAD_PROGRESS_7 SET PROP_VALUE = '9' WHERE PROP_NAME = 'TOTAL_LOADED_ROWS' AND "
                           "TABLENAME = 'T'"}},
        {"property without the table", [] {},
         [](COraBenchmarkLoadProgressManager& p) { return p.SetProperty(L"T", KX_PROP_TOTAL_LOADED_ROWS, L"9"); }, 0,
         {kProgressExists}},
        {"released blocks", [] { si::On(kProgressExists).Rows({{1}}); },
         [](COraBenchmarkLoadProgressManager& p) { return p.SetBlockStatus(L"T", false); }, 1,
         {kProgressExists, "UPDATE KX_LOAD_PROGRESS_7 SET PROP_VALUE = '0' WHERE PROP_NAME = 'LAST_BLOCK_STATUS' AND "
                           "TABLENAME = 'T'"}},
        {"read a property",
         [] {
             // Reading one property needs two answers, the table and then the value. The text "17"
             // is turned into a number for the comparison; a failed read would show as -9.
             si::On(kProgressExists).Rows({{1}});
             si::OnMatch("^SELECT PROP_VALUE").Rows({{"17"}});
         },
         [](COraBenchmarkLoadProgressManager& p) {
             KXString value;
             return p.GetProperty(L"T", 3, 2, KX_PROP_LAST_LOADED_BLOCK, value) ? std::wcstol(value, nullptr, 10) : -9;
         },
         17,
         {kProgressExists, "SELECT PROP_VALUE FROM KX_LOAD_PROGRESS_7 WHERE TABLENAME = 'T' AND VERSION = 3 AND "
                           "SETNUMBER = 2 AND PROP_NAME = 'LAST_LOADED_BLOCK'"}},
        {"no progress", [] { si::OnMatch("^SELECT COUNT").Rows({{0}}); },
         [](COraBenchmarkLoadProgressManager& p) { return p.HasLoadProgress(); }, 0,
         {"SELECT COUNT(1) FROM KX_LOAD_PROGRESS_7"}},
        {"empty both tables",
         [] {
             // Emptying looks for each table before truncating it, whereas dropping them in the
             // next case sends its statements without a look.
             si::On(kProgressExists).Rows({{1}});
             si::On(kBlocksExists).Rows({{1}});
         },
         [](COraBenchmarkLoadProgressManager& p) { return p.CleanProgress(); }, 1,
         {kProgressExists, "TRUNCATE TABLE KX_LOAD_PROGRESS_7", kBlocksExists, "TRUNCATE TABLE KX_LOAD_BLOCKS_7"}},
        {"drop both tables", [] {}, [](COraBenchmarkLoadProgressManager& p) { return p.Cleanup(); }, 1,
         {"DROP TABLE KX_LOAD_PROGRESS_7", "DROP TABLE KX_LOAD_BLOCKS_7"}},
        {"highest version",
         [] {
             // Gives the stored maximum itself, 4, unlike GetVersion, which gives the next one.
             // Without the table the answer is 0 and the maximum is not asked for.
             si::On(kProgressExists).Rows({{1}});
             si::On(kMaxVersion).Rows({{4}});
         },
         [](COraBenchmarkLoadProgressManager& p) { return p.GetHighestVersion(); }, 4, {kProgressExists, kMaxVersion}},
        {"highest version without the table", [] {},
         [](COraBenchmarkLoadProgressManager& p) { return p.GetHighestVersion(); }, 0, {kProgressExists}},
        {"last set's version above the one seen",
         [] {
             // The caller has seen version 2 and the last set has recorded 3, so 3 is a new run.
             si::On(kProgressExists).Rows({{1}});
             si::On(kSetVersion).Rows({{3}});
         },
         [](COraBenchmarkLoadProgressManager& p) { return p.GetPreparedVersion(L"T", 2, 2); }, 3,
         {kProgressExists, kSetVersion}},
        {"last set's version not above the one seen",
         [] {
             // The same recorded 3, but the caller has already seen it; 0 means that there is no
             // newer run yet.
             si::On(kProgressExists).Rows({{1}});
             si::On(kSetVersion).Rows({{3}});
         },
         [](COraBenchmarkLoadProgressManager& p) { return p.GetPreparedVersion(L"T", 2, 3); }, 0,
         {kProgressExists, kSetVersion}},
        {"a run of another agent's last set, prepared within the join bound",
         [] {
             // The run was prepared at 1700000000 and the database's clock shows 1700000300. An
             // age of 300 seconds is still within the bound, so version 6 may be joined.
             si::On(kProgressExists).Rows({{1}});
             si::On(kJoinable).Rows({{6, "1700000000", 1700000300}});
         },
         [](COraBenchmarkLoadProgressManager& p) { return p.JoinableVersion(L"T", 1, 2); }, 6,
         {kProgressExists, kJoinable}},
        {"a run of another agent's last set, prepared before the join bound",
         [] {
             // One second more, an age of 301, and the same run may no longer be joined.
             si::On(kProgressExists).Rows({{1}});
             si::On(kJoinable).Rows({{6, "1700000000", 1700000301}});
         },
         [](COraBenchmarkLoadProgressManager& p) { return p.JoinableVersion(L"T", 1, 2); }, 0,
         {kProgressExists, kJoinable}},
        {"remove an object's records, block row first", [] {},
         [](COraBenchmarkLoadProgressManager& p) { return p.RemoveObject(L"T"); }, 1,
         {"DELETE FROM KX_LOAD_BLOCKS_7 WHERE TABLENAME = 'T'", "DELETE FROM KX_LOAD_PROGRESS_7 WHERE TABLENAME = 'T'"}},
        {"no progress removed without the block row removed",
         [] { si::OnMatch("^DELETE FROM KX_LOAD_BLOCKS_7").Error(1031, "insufficient privileges"); },
         [](COraBenchmarkLoadProgressManager& p) { return p.RemoveObject(L"T"); }, 0,
         {"DELETE FROM KX_LOAD_BLOCKS_7 WHERE TABLENAME = 'T'"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears answers, journal and records, so that no case sees what an earlier one left.
        si::Reset();
        errors.records.clear();
        c.script();
        EXPECT_EQ(c.op(progress), c.result);
        EXPECT_EQ(Executed(), c.executed);
        EXPECT_EQ(si::Counts(si::HandleKind::Stmt).live, 0u);
    }
}

TEST_F(ManagerTest, ListsPendingBlocksOfBlocksClaimed)
{
    // The first object stopped at 40 rows of block 3, after 1040 rows in total. The second claimed
    // block 7 without loading a row, and its total was never recorded.
    si::OnMatch("^SELECT TABLENAME, VERSION").Rows({{"T", 1, 2, 3, 40, 1040}, {"T", 2, 1, 7, 0, Value::Null()}});
    CLoadBlockArray pending;
    ASSERT_TRUE(progress.GetPendingBlocks(L"T", pending));
    ASSERT_EQ(pending.GetSize(), 2);
    EXPECT_EQ(U8(pending[0]->m_strTableName), "T");
    EXPECT_EQ(pending[0]->m_nVersion, 1);
    EXPECT_EQ(pending[0]->m_nSetNumber, 2);
    EXPECT_EQ(pending[0]->m_nBlockID, 3);
    EXPECT_EQ(pending[0]->m_nLoadedRows, 40);
    EXPECT_EQ(pending[0]->m_nTotalLoadedRows, 1040);
    EXPECT_EQ(pending[1]->m_nBlockID, 7);
    EXPECT_EQ(pending[1]->m_nTotalLoadedRows, 0) << "a NULL total reads as 0";
    // The array holds plain pointers, so whoever asked for the list must delete the blocks.
    for (CLoadBlock* block : pending)
        delete block;
    // A set that has not claimed yet records block 0, which is no pending block.
    EXPECT_EQ(Executed(),
              std::vector<std::string>{
                  "SELECT TABLENAME, VERSION, SETNUMBER, LAST_LOADED_BLOCK, NVL(LAST_BLOCK_LOADED_ROWS, 0), "
                  "TOTAL_LOADED_ROWS FROM (  SELECT TABLENAME, VERSION, SETNUMBER,    MAX(Decode(PROP_NAME, "
                  "'LAST_LOADED_BLOCK', TO_NUMBER(PROP_VALUE), NULL)) LAST_LOADED_BLOCK,    MAX(Decode(PROP_NAME, "
                  "'LAST_BLOCK_LOADED_ROWS', TO_NUMBER(PROP_VALUE), NULL)) LAST_BLOCK_LOADED_ROWS,     "
                  "MAX(Decode(PROP_NAME, 'TOTAL_LOADED_ROWS', TO_NUMBER(PROP_VALUE), NULL)) TOTAL_LOADED_ROWS  FROM "
                  "KX_LOAD_PROGRESS_7 WHERE TABLENAME = 'T' GROUP BY TABLENAME, VERSION, SETNUMBER ) WHERE "
                  "NVL(LAST_BLOCK_LOADED_ROWS, 0) <> 100 AND LAST_LOADED_BLOCK IS NOT NULL AND LAST_LOADED_BLOCK > 0 "
                  "ORDER BY 1, 2, 3"});
}

// The next version is the highest one recorded plus one: 4 gives 5. A NULL maximum and a missing
// row both mean that there was no run yet and give 1, while a failed query or fetch gives -1 with
// one record, so that a failure is not mistaken for a first run.
TEST_F(ManagerTest, VersionIsTheHighestPlusOne)
{
    const char sql[] = "SELECT MAX(VERSION) FROM KX_LOAD_PROGRESS_7";
    // In the last case the query itself works and the failure comes at row 0, before the 4 can be
    // delivered.
    const struct {
        const char* name;
        std::function<void()> script;
        int version;
        size_t records;
    } cases[] = {
        {"empty table", [&] { si::On(sql).Rows({{Value::Null()}}); }, 1, 0},
        {"runs so far", [&] { si::On(sql).Rows({{4}}); }, 5, 0},
        {"no row", [] {}, 1, 0},
        {"failed query", [&] { si::On(sql).Error(942, "table or view does not exist"); }, -1, 1},
        {"failed fetch", [&] { si::On(sql).Rows({{4}}).FetchError(0, 3113, "end-of-file on channel"); }, -1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        si::Reset();
        errors.records.clear();
        c.script();
        EXPECT_EQ(progress.GetVersion(), c.version);
        EXPECT_EQ(errors.records.size(), c.records) << ::testing::PrintToString(errors.Messages());
        // The maximum is read into a four-byte integer, in each case that gets as far as a define.
        for (const si::Call& define : si::Journal(si::CallKind::Define)) {
            EXPECT_EQ(define.type, SQLT_INT);
            EXPECT_EQ(define.size, 4);
        }
        EXPECT_EQ(si::Counts(si::HandleKind::Stmt).live, 0u);
    }
}

TEST_F(ManagerTest, ProgressRowsAreUpsertedWithBoundValues)
{
    // SetProperty looks for the table before each upsert, so this answer has to stay in place for
    // the calls that follow.
    si::On(kProgressExists).Rows({{1}});
    // The last argument decides about the commit. With false the row stays in the caller's open
    // transaction, shown by the default mode and the pending state.
    ASSERT_TRUE(progress.SetProperty(L"T'1", 2, 3, KX_PROP_LAST_LOADED_BLOCK, L"5", false));
    const si::Call* call = LastExecute();
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->sql, kProgressUpsert);
    EXPECT_EQ(call->iters, 1u);
    EXPECT_EQ(call->mode, static_cast<ub4>(OCI_DEFAULT));
    EXPECT_EQ(call->tx, si::TxState::Pending);
    // A bound name is sent as it is; the quote is not doubled as it would be in a literal.
    EXPECT_EQ(Text(*call, ":tname"), "T'1");
    EXPECT_EQ(call->Bound(0, ":version")->value, Value(2));
    EXPECT_EQ(call->Bound(0, ":set_number")->value, Value(3));
    EXPECT_EQ(Text(*call, ":prop_name"), "LAST_LOADED_BLOCK");
    EXPECT_EQ(Text(*call, ":prop_value"), "5");

    // With true the commit travels with the execution itself and needs no separate call.
    ASSERT_TRUE(progress.SetProperty(L"T", 2, 3, KX_PROP_LAST_LOADED_BLOCK, L"6", true));
    EXPECT_EQ(LastExecute()->mode, static_cast<ub4>(OCI_COMMIT_ON_SUCCESS));
    EXPECT_EQ(LastExecute()->tx, si::TxState::Committed);

    // An object longer than the column is cut whole characters short, and
    // the log says so.
    const KXString longName = KXString(L'a', 49) + L"\u00e9z";
    // The name takes 52 bytes in UTF-8: 49 letters, the two bytes of é, and z. The cut falls
    // before é, leaving 49 bytes, because half a character would not be valid text.
    ASSERT_TRUE(progress.SetProperty(longName, 2, 3, KX_PROP_LAST_LOADED_BLOCK, L"6", true));
    EXPECT_EQ(Text(*LastExecute(), ":tname"), std::string(49, 'a'));
    EXPECT_TRUE(errors.Has("Text cut to 49 bytes")) << ::testing::PrintToString(errors.Messages());

    errors.records.clear();
    // This also drops the answer for the table, so for the manager it no longer exists.
    si::Reset();
    // An empty property name is refused before even the lookup of the table.
    EXPECT_FALSE(progress.SetProperty(L"T", 2, 3, L"", L"6", true));
    EXPECT_TRUE(si::Journal().empty()) << "an empty name runs nothing";
    EXPECT_FALSE(progress.SetProperty(L"T", 2, 3, KX_PROP_LAST_LOADED_BLOCK, L"6", true));
    EXPECT_EQ(Executed(), std::vector<std::string>{kProgressExists}) << "no table, no upsert";

    // With the table back, the upsert itself fails. The server's number must reach the record, and
    // the statement must be freed on this path too.
    si::On(kProgressExists).Rows({{1}});
    si::On(kProgressUpsert).Error(1438, "value larger than specified precision");
    EXPECT_FALSE(progress.SetProperty(L"T", 2, 3, KX_PROP_LAST_LOADED_BLOCK, L"6", true));
    ASSERT_EQ(errors.records.size(), 1u);
    EXPECT_EQ(U8(errors.records[0].m_szErrorNumber), "1438");
    EXPECT_EQ(si::Counts(si::HandleKind::Stmt).live, 0u);
}

// The loader's rows and the record of how far it got must become permanent together. Otherwise a
// crash between two commits could leave rows without progress, or progress without rows, and a
// later run would load a block twice or leave out part of it.
TEST_F(ManagerTest, BatchRowsCommitWithTheirProgress)
{
    si::On(kProgressExists).Rows({{1}});
    // The loader's insert, left open on the driver's service context.
    OCIStmt* insert = nullptr;
    // Allocated directly through the client, outside the driver's statement functions, so the test
    // frees it itself at the end.
    ASSERT_EQ(OCIHandleAlloc(driver->GetOCIEnvironment(), reinterpret_cast<void**>(&insert), OCI_HTYPE_STMT, 0,
                             nullptr),
              OCI_SUCCESS);
    const char text[] = "INSERT INTO T VALUES (1)";
    ASSERT_EQ(OCIStmtPrepare(insert, driver->GetOCIError(), reinterpret_cast<const OraText*>(text), sizeof text - 1,
                             OCI_NTV_SYNTAX, OCI_DEFAULT),
              OCI_SUCCESS);
    // The default mode does not commit, so the insert leaves a transaction open on the service
    // context that the manager uses as well.
    ASSERT_EQ(OCIStmtExecute(driver->GetOCIServerContext(), insert, driver->GetOCIError(), 1, 0, nullptr, nullptr,
                             OCI_DEFAULT),
              OCI_SUCCESS);

    // The total of 5000000000 does not fit in 32 bits and must arrive with all its digits.
    ASSERT_TRUE(progress.UpdateProgress(L"T'1", 1, 2, 3, 40, 5000000000LL));
    // One execution of one statement, one row per iteration, and no look
    // for the table first.
    const std::vector<si::Call> executed = si::Journal(si::CallKind::Execute);
    // The insert and the merge, nothing else. The lookup is left out although an answer for it is
    // scripted.
    ASSERT_EQ(executed.size(), 2u);
    const si::Call& merge = executed[1];
    EXPECT_EQ(merge.sql, kProgressMerge);
    // The three properties are sent as an array, one iteration each, so they succeed or fail in
    // one call to the server.
    ASSERT_EQ(merge.iters, 3u);
    const char* const names[] = {"LAST_LOADED_BLOCK", "LAST_BLOCK_LOADED_ROWS", "TOTAL_LOADED_ROWS"};
    const char* const values[] = {"3", "40", "5000000000"};
    // Object, version and set repeat in each iteration; only the property's name and value change
    // from one to the next.
    for (ub4 i = 0; i < 3; ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(merge.Bound(i, ":tname")->value.AsText(), "T'1");
        EXPECT_EQ(merge.Bound(i, ":version")->value, Value(1));
        EXPECT_EQ(merge.Bound(i, ":set_number")->value, Value(2));
        EXPECT_EQ(merge.Bound(i, ":prop_name")->value.AsText(), names[i]);
        EXPECT_EQ(merge.Bound(i, ":prop_value")->value.AsText(), values[i]);
    }
    EXPECT_EQ(merge.mode, static_cast<ub4>(OCI_COMMIT_ON_SUCCESS));
    // The insert must be committed by the merge: the call that ended its transaction has the
    // merge's sequence number.
    const si::Call first = executed.front();
    ASSERT_EQ(first.sql, text);
    EXPECT_EQ(first.tx, si::TxState::Committed);
    EXPECT_EQ(first.txEnd, merge.seq) << "the rows commit with their progress";

    // Progress that fails leaves the batch open for the loader to roll back.
    si::Reset();
    si::On(kProgressMerge).Error(1438, "value larger than specified precision");
    ASSERT_EQ(OCIStmtExecute(driver->GetOCIServerContext(), insert, driver->GetOCIError(), 1, 0, nullptr, nullptr,
                             OCI_DEFAULT),
              OCI_SUCCESS);
    // The failed merge must neither commit nor roll back. That choice stays with the loader, whose
    // insert is still pending.
    EXPECT_FALSE(progress.UpdateProgress(L"T", 1, 2, 4, 10, 1050));
    EXPECT_EQ(si::Journal(si::CallKind::Execute).front().tx, si::TxState::Pending);
    OCIHandleFree(insert, OCI_HTYPE_STMT);
}

// The last set's preparation of an emptied table: the earlier records go,
// the block row is made again, the blocks' status is settled (of a table of
// 950 rows in blocks of 100, run 4's block 10 holds all its 50 rows, run 5's
// block 3 not), and the version, above the one the sets noted although the
// deletion took the highest recorded one away, is published last: the set's
// four progress rows, then the time of the preparation by the database's
// clock.
TEST_F(ManagerTest, TheLastSetPreparesARunAboveTheVersionTheSetsNoted)
{
    si::On(kProgressExists).Rows({{1}});
    si::On(kBlocksExists).Rows({{1}});
    // The highest version left in the table is 2, but the sets had noted 5. The new run takes the
    // larger of the two plus one, 6, so no set can mistake it for a run it already knows.
    si::On(kMaxVersion).Rows({{2}});
    // Block 10 of 950 rows starts after 9 * 100 = 900 and holds 50, so 50 loaded rows make it
    // complete. Block 3 should hold 100 and has 20, so it remains to be finished.
    si::On(kPendingBlocks).Rows({{"T", 4, 2, 10, 50, 950}, {"T", 5, 1, 3, 20, 220}});
    EXPECT_EQ(progress.PrepareRun(L"T", 3, true, 5, 950, 10), 6);
    const std::vector<std::string> executed = Executed();
    // The block row goes before the progress rows and is inserted again at block 0. In the status
    // update '1' marks the complete block, which claims pass over, and '0' releases the others.
    const std::vector<std::string> preparation = {
        kProgressExists,
        kBlocksExists,
        "DELETE FROM KX_LOAD_BLOCKS_7 WHERE TABLENAME = 'T'",
        "DELETE FROM KX_LOAD_PROGRESS_7 WHERE TABLENAME = 'T'",
        "SELECT COUNT(1) FROM KX_LOAD_BLOCKS_7 WHERE TABLENAME = 'T'",
        "INSERT INTO KX_LOAD_BLOCKS_7 (TABLENAME, CURRENT_BLOCK, MAX_BLOCK) VALUES('T', 0, -1)",
        kPendingBlocks,
        "UPDATE KX_LOAD_PROGRESS_7 SET PROP_VALUE = CASE WHEN (VERSION = 4 AND SETNUMBER = 2) THEN '1' ELSE '0' END "
        "WHERE PROP_NAME = 'LAST_BLOCK_STATUS' AND TABLENAME = 'T'",
        kMaxVersion,
    };
    // The list has to be long enough before its front part is compared, since the iterator would
    // otherwise run past the end.
    ASSERT_GE(executed.size(), preparation.size());
    EXPECT_EQ(std::vector<std::string>(executed.begin(), executed.begin() + preparation.size()), preparation);
    // The rest of the run is checked by kind: the upserts are picked out by their text, then the
    // very last statement is compared on its own.
    std::vector<si::Call> upserts;
    for (const si::Call& call : si::Journal(si::CallKind::Execute))
        if (call.sql == kProgressUpsert)
            upserts.push_back(call);
    ASSERT_EQ(upserts.size(), 4u) << "the set's four progress rows";
    for (const si::Call& upsert : upserts) {
        EXPECT_EQ(upsert.Bound(0, ":version")->value, Value(6));
        EXPECT_EQ(upsert.Bound(0, ":set_number")->value, Value(3));
        EXPECT_EQ(Text(upsert, ":tname"), "T");
    }
    // The time goes in last because joining agents look for PREPARED_AT: once it is there, the
    // rest of the run is too. The row is selected from the object's block row, so without that row
    // nothing would be published.
    EXPECT_EQ(executed.back(),
              "INSERT INTO KX_LOAD_PROGRESS_7 (TABLENAME, VERSION, SETNUMBER, PROP_NAME, PROP_VALUE) SELECT TABLENAME, "
              "6, 3, 'PREPARED_AT', ROUND((CAST(SYS_EXTRACT_UTC(SYSTIMESTAMP) AS DATE) - DATE '1970-01-01') * 86400) "
              "FROM KX_LOAD_BLOCKS_7 WHERE TABLENAME = 'T'");

    // A failed version read is reported and prepares nothing more.
    si::Reset();
    errors.records.clear();
    si::On(kProgressExists).Rows({{1}});
    si::On(kBlocksExists).Rows({{1}});
    // The parentheses are escaped because OnMatch takes a pattern, while On takes the plain text.
    // A count of 1 means that the block row exists and needs no insert.
    si::OnMatch("^SELECT COUNT\\(1\\) FROM KX_LOAD_BLOCKS_7").Rows({{1}});
    si::On(kMaxVersion).Error(942, "table or view does not exist");
    // The table was not emptied this time, so the records stay. Without a known highest version no
    // number can be chosen, and the version query is the last statement sent.
    EXPECT_EQ(progress.PrepareRun(L"T", 3, false, 5, 1000, 10), -1);
    EXPECT_EQ(errors.Messages().back(), "Unable to get Version information!");
    EXPECT_EQ(Executed().back(), kMaxVersion);
}

// A claim is one server block that picks an unfinished block of an earlier run, or else the next
// new one. Its return value is the block number, 0 when none is left, or -1 on failure.
TEST_F(ManagerTest, TheClaimIsOneBlockAndItsAnswerFillsTheRecord)
{
    // A failure must leave the caller's record alone, which the 99s show. A deadlock is reported
    // with the server's text and not tried again; a missing block row gets a message of the
    // manager's own. Success with a note still counts as a claim, and the note is reported.
    const struct {
        const char* name;
        std::function<void(si::Rule)> script;
        int result;
        int version, set, id, rows;
        long long total;
        const char* message;
    } cases[] = {
        {"new block",
         [](si::Rule r) {
             // For a new block the server finds no earlier one, so its version, set and row
             // variables stay NULL. The record must then take the caller's run 4 and set 2, and 0
             // for both row counts.
             r.Out(":version", Value::Null()).Out(":setnumber", Value::Null()).Out(":block_id", 3);
             r.Out(":rows", Value::Null()).Out(":totalrows", Value::Null());
         },
         3, 4, 2, 3, 0, 0, nullptr},
        {"block of an earlier run",
         [](si::Rule r) {
             // An unfinished block keeps the run and set that began it, 1 and 5, along with the 40
             // rows loaded so far, so that loading can go on from there.
             r.Out(":version", 1).Out(":setnumber", 5).Out(":block_id", 2).Out(":rows", 40);
             r.Out(":totalrows", 1040.0);
         },
         2, 1, 5, 2, 40, 1040, nullptr},
        {"none left", [](si::Rule r) { r.Out(":block_id", 0); }, 0, 4, 2, 0, 0, 0, nullptr},
        {"deadlock", [](si::Rule r) { r.Error(60, "deadlock detected while waiting for resource"); }, -1, 99, 99, 99,
         99, 99, "ORA-00060: deadlock detected while waiting for resource"},
        {"no block row", [](si::Rule r) { r.Error(1403, "no data found"); }, -1, 99, 99, 99, 99, 99,
         "Unable to lock block for object 'T'."},
        {"claimed with a note", [](si::Rule r) { r.Out(":block_id", 4).Info(28002, "the password will expire"); }, 4,
         4, 2, 4, 0, 0, "ORA-28002: the password will expire"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        si::Reset();
        errors.records.clear();
        // The block commits on the server, so the scripted answer has to end the transaction as
        // well.
        c.script(si::On(kClaimT).Commits());
        CLoadBlock block;
        // Values that no answer contains, to tell a field that was filled from one left as it was.
        // The table name is not part of the answer and must stay in every case.
        block.m_strTableName = L"mine";
        block.m_nVersion = block.m_nSetNumber = block.m_nBlockID = block.m_nLoadedRows = 99;
        block.m_nTotalLoadedRows = 99;
        EXPECT_EQ(progress.GetNextBlock(L"T", 4, 2, 10, block), c.result);
        EXPECT_EQ(block.m_nVersion, c.version);
        EXPECT_EQ(block.m_nSetNumber, c.set);
        EXPECT_EQ(block.m_nBlockID, c.id);
        EXPECT_EQ(block.m_nLoadedRows, c.rows);
        EXPECT_EQ(block.m_nTotalLoadedRows, c.total);
        EXPECT_EQ(U8(block.m_strTableName), "mine");
        EXPECT_EQ(Executed(), std::vector<std::string>{kClaimT}) << "one execution";
        if (c.message)
            EXPECT_EQ(errors.Messages(), std::vector<std::string>{c.message});
        else
            EXPECT_TRUE(errors.records.empty()) << ::testing::PrintToString(errors.Messages());
        EXPECT_EQ(si::Counts(si::HandleKind::Stmt).live, 0u);
    }
    // The journal holds the binds of the last case only, since each pass resets it. The total is
    // bound as a floating-point number and the other four as integers; the object, run, set and
    // limit are written into the text.
    std::vector<std::pair<std::string, ub2>> binds;
    for (const si::Call& call : si::Journal(si::CallKind::Bind))
        binds.emplace_back(call.name, call.type);
    EXPECT_EQ(binds, (std::vector<std::pair<std::string, ub2>>{{"VERSION", SQLT_INT},
                                                                {"SETNUMBER", SQLT_INT},
                                                                {"BLOCK_ID", SQLT_INT},
                                                                {"ROWS", SQLT_INT},
                                                                {"TOTALROWS", SQLT_FLT}}));

    si::Reset();
    CLoadBlock block;
    // Only the text matters here, so no answer is scripted and the result is not looked at. The
    // name is a literal in the claim, so its quote must be doubled.
    progress.GetNextBlock(L"O'X", 4, 2, 10, block);
    EXPECT_NE(LastExecute()->sql.find("FROM KX_LOAD_BLOCKS_7 WHERE TABLENAME = 'O''X' FOR UPDATE"), std::string::npos);
}

TEST_F(ManagerTest, PropertiesAreUpsertedWithBoundNamesAndValues)
{
    // The same count, update or insert as for progress rows, with the property name alone as the
    // key.
    const char upsert[] =
        "DECLARE v_count NUMBER; BEGIN  SELECT COUNT(*) INTO v_count FROM KX_PROPERTIES_7 WHERE PROP_NAME = "
        ":prop_name;  IF v_count > 0 THEN    UPDATE KX_PROPERTIES_7 SET PROP_VALUE = :prop_value WHERE "
        "PROP_NAME = :prop_name;  ELSE    INSERT INTO KX_PROPERTIES_7 (PROP_NAME, PROP_VALUE) "
        "VALUES(:prop_name, :prop_value);  END IF; END;";
    // Quotes, a semicolon and a comment sign reach the server unchanged as bound values and do not
    // become part of the statement. Unlike progress rows, a property is committed with each call.
    ASSERT_TRUE(properties.SetProperty(L"O'Brien", L"it's; DROP TABLE x --"));
    const si::Call* call = LastExecute();
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->sql, upsert);
    EXPECT_EQ(call->mode, static_cast<ub4>(OCI_COMMIT_ON_SUCCESS));
    EXPECT_EQ(Text(*call, ":prop_name"), "O'Brien");
    EXPECT_EQ(Text(*call, ":prop_value"), "it's; DROP TABLE x --");

    // The column takes 2000 bytes and the text has 2001. It is sent uncut, and the server's
    // refusal comes back as the one record.
    si::On(upsert).Error(12899, "value too large for column \"PROP_VALUE\" (actual: 2001, maximum: 2000)");
    EXPECT_FALSE(properties.SetProperty(L"NOTE", std::wstring(2001, L'x').c_str()));
    ASSERT_EQ(errors.records.size(), 1u);
    EXPECT_EQ(U8(errors.records[0].m_szErrorNumber), "12899");
    // A null name trips an assertion; with the handler off the call goes on to its return value.
    wxSetAssertHandler(nullptr);
    EXPECT_FALSE(properties.SetProperty(nullptr, L"x"));
    EXPECT_EQ(si::Counts(si::HandleKind::Stmt).live, 0u);
}

TEST_F(ManagerTest, PropertiesAreReadWholeOnlyFromAnExistingTable)
{
    // This lookup counts tables, so a missing one is a row holding 0, not an empty result as with
    // the progress tables.
    const char exists[] = "SELECT COUNT(1) FROM USER_TABLES WHERE TABLE_NAME = 'KX_PROPERTIES_7'";
    const char select[] = "SELECT PROP_VALUE FROM KX_PROPERTIES_7 WHERE PROP_NAME = 'O''Brien'";
    KXString value = L"kept";
    // Used up by the first lookup, so that the table can appear for the next call.
    si::On(exists).Once().Rows({{0}});
    EXPECT_FALSE(properties.GetProperty(L"O'Brien", value));
    EXPECT_EQ(Executed(), std::vector<std::string>{exists}) << "no table, no query";

    si::On(exists).Rows({{1}});
    // The table is there but the property is not, since its query has no scripted answer. The read
    // fails and the old value stays.
    EXPECT_FALSE(properties.GetProperty(L"O'Brien", value));
    EXPECT_EQ(U8(value), "kept");
    EXPECT_EQ(Executed().back(), select);

    // Long enough to show a value that is cut on the way, yet within the column's 2000 bytes.
    const std::string text(1500, 'v');
    si::On(select).Rows({{text}});
    ASSERT_TRUE(properties.GetProperty(L"O'Brien", value));
    EXPECT_EQ(U8(value), text);

    si::Reset();
    // Dropping a table that does not exist returns false but leaves no error record, and creating
    // it afterwards works as usual.
    si::On("DROP TABLE KX_PROPERTIES_7").Error(942, "table or view does not exist");
    EXPECT_FALSE(properties.RemoveTable());
    EXPECT_TRUE(properties.CreateTable());
    EXPECT_EQ(Executed(), (std::vector<std::string>{"DROP TABLE KX_PROPERTIES_7",
                                                    "CREATE TABLE KX_PROPERTIES_7 (PROP_NAME Varchar2(50) "
                                                    "NOT NULL, PROP_VALUE Varchar2(2000) NOT NULL)"}));
    EXPECT_TRUE(errors.records.empty()) << ::testing::PrintToString(errors.Messages());
}

// Unlike GetProperty, whose false can mean several things, ReadProperty gives 1 for a stored
// value, 0 for none and -1 for a failed read. The value changes only with 1, so the caller's
// default survives the other two.
TEST_F(ManagerTest, AStoredPropertyIsToldApartFromNoneAndFromAFailure)
{
    const char exists[] = "SELECT COUNT(1) FROM USER_TABLES WHERE TABLE_NAME = 'KX_PROPERTIES_7'";
    const char select[] = "SELECT PROP_VALUE FROM KX_PROPERTIES_7 WHERE PROP_NAME = 'SCALE'";
    const char count[] = "SELECT COUNT(*) FROM KX_PROPERTIES_7 WHERE PROP_NAME = 'SCALE'";
    KXString value = L"kept";
    si::On(exists).Once().Rows({{0}});
    EXPECT_EQ(properties.ReadProperty(L"SCALE", value), 0);
    EXPECT_EQ(Executed(), std::vector<std::string>{exists}) << "no table, no query";

    si::On(exists).Rows({{1}});
    // A count of 0 confirms that the property is simply not stored: the answer is 0, and no error
    // is recorded.
    si::On(count).Once().Rows({{0}});
    EXPECT_EQ(properties.ReadProperty(L"SCALE", value), 0);
    EXPECT_EQ(U8(value), "kept");
    EXPECT_TRUE(errors.records.empty()) << ::testing::PrintToString(errors.Messages());

    // Both queries fail here, so the manager cannot know whether the property exists. It must
    // answer -1 and not claim that there is none.
    si::On(select).Once().Error(942, "table or view does not exist");
    si::On(count).Once().Error(942, "table or view does not exist");
    EXPECT_EQ(properties.ReadProperty(L"SCALE", value), -1);
    EXPECT_EQ(U8(value), "kept");
    EXPECT_FALSE(errors.records.empty()) << "the driver reports the failure";

    // With a value found the answer is 1, and the text comes back just as stored.
    si::On(select).Rows({{"0.005"}});
    ASSERT_EQ(properties.ReadProperty(L"SCALE", value), 1);
    EXPECT_EQ(U8(value), "0.005");
    EXPECT_EQ(si::Counts(si::HandleKind::Stmt).live, 0u);
}
