// Benchmark-object checks, statistics, checkpoint, flush, the dump folder,
// history tables, tablespaces, and what the driver reads of the server and of
// the replication benchmark's property table.
#include "OracleTestUtil.h"

#include "KXBenchmarkProperties.h"
#include "KXCoreFunctions.h"

#include <functional>
#include <memory>

namespace {

using Value = si::Value;

// The driver's own catalogue query, down to its uneven blanks and the one at the end: scripted
// rows are registered under this text, so it has to change together with the driver's.
const char kObjectsSQL[] = "SELECT OBJECT_NAME, OBJECT_TYPE FROM USER_OBJECTS WHERE OBJECT_TYPE IN ('TABLE','VIEW', "
                           "'INDEX', 'PROCEDURE','TYPE', 'SEQUENCE') ";
const char kClusterSQL[] =
    "Begin If dbms_utility.is_cluster_database Then :v_cluster := 1; Else :v_cluster := 0; End If; End;";
// The question for servers before 9.2. Both forms write 1 or 0 to the same :v_cluster, so a test
// scripts either one the same way and only the text shows which was chosen.
const char kParallelSQL[] =
    "Begin If dbms_utility.is_parallel_server Then :v_cluster := 1; Else :v_cluster := 0; End If; End;";

// Objects of a benchmark, owned here.
class Objects {
public:
    // The object lives on the heap, so the returned pointer stays good while later calls grow the
    // list. By default it belongs to benchmark 1 and is not yet known to exist.
    CBenchmarkObject* Add(const wchar_t* name, unsigned int flags, int benchmark = 1, int exists = 0)
    {
        m_owned.emplace_back(new CBenchmarkObject);
        CBenchmarkObject* object = m_owned.back().get();
        object->m_szName = name;
        object->m_nFlags = flags;
        object->m_nBenchmarkID = benchmark;
        object->m_nExists = exists;
        array.Add(object);
        return object;
    }

    CBenchmarkObjectArray array;

private:
    // The array gets only raw pointers to these, so the Objects instance must outlive each driver
    // call that is handed its array.
    std::vector<std::unique_ptr<CBenchmarkObject>> m_owned;
};

class ServerTest : public OracleTest {
protected:
    // The version comes last because SetVersion writes into the driver, which exists only after
    // the connect. Tests therefore start as on a 10.2 server, with an empty journal and no
    // reports.
    void SetUp() override
    {
        OracleTest::SetUp();
        ConnectQuietly();
        SetVersion(10, 102, "10.2.0.1.0");
    }
    // Overwrites what the driver knows of its server without asking anything. `version` is the
    // major number times ten plus the minor one, so 10.2 is 102 and 9.2 is 92; the text is what
    // the server properties report.
    void SetVersion(int major, int version, const char* text)
    {
        driver->m_nDBMajorVersion = major;
        driver->m_nDBVersion = version;
        driver->m_szDBVersionInfo = text;
    }
    // The profile the driver itself works with, so a change here reaches its next call.
    // wxDynamicCast gives null for another class and the callers do not test for it, so this
    // relies on the driver holding an Oracle profile.
    COracleProfile* Profile() { return wxDynamicCast(driver->GetProfile(), COracleProfile); }
};

}  // namespace

// One catalogue query serves the whole array: a row marks an object when the name fits and the
// row's type belongs to the object's flags. Each object below stands for one way of fitting or
// not.
TEST_F(ServerTest, ObjectChecksMarkObjectsOfTheirCategory)
{
    Objects objects;
    // Found through the row C_STOCK: the case of the object's own name does not matter.
    CBenchmarkObject* table = objects.Add(L"c_stock", BENCHMARK_OBJECT_TABLE);
    // The catalogue has this name only as a TABLE, so an object flagged as an index must stay
    // unmarked.
    CBenchmarkObject* indexNamedLikeATable = objects.Add(L"C_ITEM", BENCHMARK_OBJECT_INDEX);
    // With two flags set, a row of either type is enough; here only the INDEX row exists.
    CBenchmarkObject* tableOrIndex = objects.Add(L"BOTH", BENCHMARK_OBJECT_TABLE | BENCHMARK_OBJECT_INDEX);
    CBenchmarkObject* view = objects.Add(L"V1", BENCHMARK_OBJECT_VIEW);
    CBenchmarkObject* procedure = objects.Add(L"P1", BENCHMARK_OBJECT_PROCEDURE);
    // What counts as a procedure object is wider for some benchmarks. For 15 a TYPE row marks it
    // but a SEQUENCE row does not, while for 16 a SEQUENCE row does.
    CBenchmarkObject* tpceType = objects.Add(L"E_TRADELIST", BENCHMARK_OBJECT_PROCEDURE, 15);
    CBenchmarkObject* tpceSequence = objects.Add(L"E_SEQ", BENCHMARK_OBJECT_PROCEDURE, 15);
    CBenchmarkObject* repSequence = objects.Add(L"REP_SEQ", BENCHMARK_OBJECT_PROCEDURE, 16);
    CBenchmarkObject* missing = objects.Add(L"GONE", BENCHMARK_OBJECT_TABLE);
    CBenchmarkObject* knownBefore = objects.Add(L"KNOWN", BENCHMARK_OBJECT_TABLE, 1, 1);
    // The 100-character name belongs to no object. It sits in the middle so that the rows after it
    // show that an overlong name does not upset the rest of the fetch.
    si::On(kObjectsSQL).Rows({{"C_STOCK", "TABLE"},
                              {"C_ITEM", "TABLE"},
                              {std::string(100, 'L'), "TABLE"},
                              {"BOTH", "INDEX"},
                              {"V1", "VIEW"},
                              {"P1", "PROCEDURE"},
                              {"E_TRADELIST", "TYPE"},
                              {"E_SEQ", "SEQUENCE"},
                              {"REP_SEQ", "SEQUENCE"}});
    // TRUE says that the check ran to its end, not that everything was found: GONE is still
    // missing.
    EXPECT_EQ(driver->CheckBenchmarkObjects(&objects.array, 0), TRUE);
    EXPECT_EQ(table->m_nExists, 1);
    EXPECT_EQ(indexNamedLikeATable->m_nExists, 0);
    EXPECT_EQ(tableOrIndex->m_nExists, 1);
    EXPECT_EQ(view->m_nExists, 1);
    EXPECT_EQ(procedure->m_nExists, 1);
    EXPECT_EQ(tpceType->m_nExists, 1);
    EXPECT_EQ(tpceSequence->m_nExists, 0);
    EXPECT_EQ(repSequence->m_nExists, 1);
    EXPECT_EQ(missing->m_nExists, 0);
    EXPECT_EQ(knownBefore->m_nExists, 1) << "never written 0";
    EXPECT_TRUE(errors.records.empty()) << ::testing::PrintToString(errors.Messages());

    // A fetch that fails breaks off the call and ends the check, silently.
    si::Reset();
    // The objects keep their marks from the first check, so this part looks only at the result,
    // the break and the silence.
    si::On(kObjectsSQL).Rows({{"C_STOCK", "TABLE"}}).FetchError(0, 3113, "end-of-file on communication channel");
    EXPECT_EQ(driver->CheckBenchmarkObjects(&objects.array, 0), FALSE);
    EXPECT_EQ(si::Journal(si::CallKind::Break).size(), 1u);
    EXPECT_TRUE(errors.records.empty());

    // Nothing to check: no statement at all.
    si::Reset();
    // Taken before the two calls and compared afterwards, so statements allocated by earlier
    // checks do not matter.
    const std::size_t allocated = si::Counts(si::HandleKind::Stmt).allocated;
    CBenchmarkObjectArray empty;
    EXPECT_EQ(driver->CheckBenchmarkObjects(&empty, 0), FALSE);
    EXPECT_EQ(driver->CheckBenchmarkObjects(nullptr, 0), FALSE);
    EXPECT_EQ(si::Counts(si::HandleKind::Stmt).allocated, allocated);
    EXPECT_EQ(si::Counts(si::HandleKind::Stmt).live, 0u);
}

// Each table gets its own COUNT(*) in array order, and the number lands in m_nActualRows. Objects
// that are not tables, such as I1, are passed over without a statement.
TEST_F(ServerTest, RowCountsOfTablesUntilStoppedOrFailed)
{
    Objects objects;
    CBenchmarkObject* t1 = objects.Add(L"T1", BENCHMARK_OBJECT_TABLE);
    objects.Add(L"I1", BENCHMARK_OBJECT_INDEX);
    CBenchmarkObject* t2 = objects.Add(L"T2", BENCHMARK_OBJECT_TABLE);
    si::On("SELECT COUNT(*) FROM T1").Rows({{42}});
    si::On("SELECT COUNT(*) FROM T2").Rows({{7}});
    EXPECT_EQ(driver->CheckBenchmarkObjectRows(&objects.array), TRUE);
    EXPECT_EQ(t1->m_nActualRows, 42);
    EXPECT_EQ(t2->m_nActualRows, 7);
    EXPECT_EQ(Executed(), (std::vector<std::string>{"SELECT COUNT(*) FROM T1", "SELECT COUNT(*) FROM T2"}));
    for (const si::Call& define : si::Journal(si::CallKind::Define))
        EXPECT_EQ(define.type, SQLT_FLT);

    si::Reset();
    si::On("SELECT COUNT(*) FROM T1").Rows({{42}});
    // The first table still succeeds; the failure of the second makes the whole call FALSE. The
    // report is the server's text alone, with the code padded to five digits: 942 becomes
    // ORA-00942.
    si::On("SELECT COUNT(*) FROM T2").Error(942, "table or view does not exist");
    EXPECT_EQ(driver->CheckBenchmarkObjectRows(&objects.array), FALSE);
    EXPECT_EQ(errors.Messages(), std::vector<std::string>{"ORA-00942: table or view does not exist"});

    // A signalled stop ends the counts before the first, without a message.
    si::Reset();
    errors.records.clear();
    // The signal stays set until ClearStop, which has to come before the further counts made on
    // this same driver.
    driver->SignalStop();
    EXPECT_EQ(driver->CheckBenchmarkObjectRows(&objects.array), FALSE);
    driver->ClearStop();
    EXPECT_TRUE(Executed().empty());
    EXPECT_TRUE(errors.records.empty());

    // A statement longer than its buffer is cut whole characters short.
    si::OnMatch("^SELECT COUNT").Rows({{1}});
    Objects longName;
    longName.Add(std::wstring(300, L'\u00e9').c_str(), BENCHMARK_OBJECT_TABLE);
    EXPECT_EQ(driver->CheckBenchmarkObjectRows(&longName.array), TRUE);
    EXPECT_EQ(Executed().back().size(), 249u);
    EXPECT_TRUE(errors.Has("Text cut to 249 bytes"));
    // No array is a failure, but an empty one is a success with nothing to count.
    // CheckBenchmarkObjects differs here: it answers FALSE to both.
    EXPECT_EQ(driver->CheckBenchmarkObjectRows(nullptr), FALSE);
    CBenchmarkObjectArray empty;
    EXPECT_EQ(driver->CheckBenchmarkObjectRows(&empty), TRUE);
}

// A 10.2 server is asked to choose the parallel degree itself, while 9.2 gets the call without
// that argument. Each table is announced before its statement runs, so the announcement of a
// failing table precedes its error.
TEST_F(ServerTest, StatisticsAreGatheredTableByTableInTheServersForm)
{
    Objects objects;
    objects.Add(L"T1", BENCHMARK_OBJECT_TABLE);
    objects.Add(L"I1", BENCHMARK_OBJECT_INDEX);
    objects.Add(L"T2", BENCHMARK_OBJECT_TABLE);
    EXPECT_EQ(driver->UpdateBenchmarkObjectStatistics(&objects.array), TRUE);
    EXPECT_EQ(Executed(),
              (std::vector<std::string>{
                  "BEGIN DBMS_STATS.GATHER_TABLE_STATS(USER, 'T1', degree => DBMS_STATS.AUTO_DEGREE); END;",
                  "BEGIN DBMS_STATS.GATHER_TABLE_STATS(USER, 'T2', degree => DBMS_STATS.AUTO_DEGREE); END;"}));
    EXPECT_EQ(errors.Messages(), (std::vector<std::string>{"Analyzing table T1.", "Analyzing table T2."}));

    si::Reset();
    // si::Reset clears the scripted client only; the recorder keeps its records until they are
    // cleared here.
    errors.records.clear();
    SetVersion(9, 92, "9.2.0.8.0");
    // T1 fails, and the expected statements below hold nothing for T2: the first error ends the
    // run.
    si::OnMatch("'T1'").Error(20000, "unable to analyze");
    EXPECT_EQ(driver->UpdateBenchmarkObjectStatistics(&objects.array), FALSE);
    EXPECT_EQ(Executed(), std::vector<std::string>{"BEGIN DBMS_STATS.GATHER_TABLE_STATS(USER, 'T1'); END;"});
    EXPECT_EQ(errors.Messages(), (std::vector<std::string>{"Analyzing table T1.", "ORA-20000: unable to analyze"}));
    EXPECT_EQ(driver->UpdateBenchmarkObjectStatistics(nullptr), FALSE);
}

TEST_F(ServerTest, CheckpointAndFlushRunWhatTheProfileAsks)
{
    EXPECT_EQ(driver->PerformCheckpoint(), TRUE);
    EXPECT_EQ(Executed(), std::vector<std::string>{"ALTER SYSTEM CHECKPOINT"});
    // Scripted only now, so the same statement succeeds in the first call and fails in the second.
    si::On("ALTER SYSTEM CHECKPOINT").Error(1031, "insufficient privileges");
    EXPECT_EQ(driver->PerformCheckpoint(), FALSE);
    // The driver puts its own sentence before the server's text, joined by a carriage return and
    // line feed.
    EXPECT_EQ(errors.Messages(), std::vector<std::string>{"Unable to execute statement in PerformCheckpoint().\r\n"
                                                          "ORA-01031: insufficient privileges"});

    // The buffer cache goes before the shared pool when both are asked for. Servers below major
    // version 10 get the session event instead of ALTER SYSTEM FLUSH BUFFER_CACHE.
    const struct {
        BOOL cache, pool;
        int major;
        std::vector<std::string> executed;
    } cases[] = {
        {FALSE, FALSE, 10, {}},
        {TRUE, FALSE, 10, {"ALTER SYSTEM FLUSH BUFFER_CACHE"}},
        {TRUE, TRUE, 9, {"ALTER SESSION SET EVENTS = 'IMMEDIATE TRACE NAME FLUSH_CACHE'",
                         "ALTER SYSTEM FLUSH SHARED_POOL"}},
        {FALSE, TRUE, 10, {"ALTER SYSTEM FLUSH SHARED_POOL"}},
    };
    for (const auto& c : cases) {
        si::Reset();
        Profile()->SetFlushBufferCache(c.cache);
        Profile()->SetFlushSharedPool(c.pool);
        // Only the major number changes; m_nDBVersion stays 102 even in the case for 9. The event
        // expected there thus shows that the major number alone makes the choice.
        driver->m_nDBMajorVersion = c.major;
        EXPECT_EQ(driver->Flush(), TRUE);
        EXPECT_EQ(Executed(), c.executed);
    }

    // A failed flush is a warning, once per driver; the rest is not run.
    si::Reset();
    errors.records.clear();
    // The shared pool flush is still switched on from the last case above, so this error meets the
    // one statement that Flush has to run.
    si::On("ALTER SYSTEM FLUSH SHARED_POOL").Error(1031, "insufficient privileges");
    Profile()->SetFlushBufferCache(FALSE);
    EXPECT_EQ(driver->Flush(), FALSE);
    ASSERT_EQ(errors.records.size(), 1u);
    EXPECT_EQ(errors.records[0].m_eErrorLevel, WARNING_LEVEL);
    EXPECT_EQ(U8(errors.records[0].m_szErrorMessage),
              "Unable to execute ALTER SYSTEM FLUSH SHARED_POOL\r\nORA-01031: insufficient privileges");
    // The result goes on telling of the failure; just the warning is not repeated.
    EXPECT_EQ(driver->Flush(), FALSE);
    EXPECT_EQ(errors.records.size(), 1u);
    EXPECT_EQ(si::Counts(si::HandleKind::Stmt).live, 0u);
}

// The server, not the client, must be able to read the file, so the check runs in PL/SQL: create a
// directory object, open and close the file through it, drop the directory.
TEST_F(ServerTest, DumpFolderCheckOpensTheCaptureFileThroughATemporaryDirectory)
{
    // The folder stands inside a quoted SQL literal, so the quote in /srv/o'dump has to be doubled
    // or it would end the literal early.
    const std::string create = "CREATE OR REPLACE DIRECTORY DIC_MOUSE_DUMP_TEST AS '/srv/o''dump' ";
    // The file name is the given one in upper case with .DMP added, so run1 is looked for as
    // RUN1.DMP. It is opened for reading, which fails if the file is missing.
    const std::string check = "\tDECLARE \t\t\t\t\t\t\t\tHFILE UTL_FILE.FILE_TYPE;\t\t\t\t\t\t\tBEGIN \t\t\t\t\t\t\t\t"
                              "HFILE :=  UTL_FILE.FOPEN('DIC_MOUSE_DUMP_TEST',  'RUN1.DMP', 'r', 32767); \t\t\t\t\t\t"
                              "\t\tUTL_FILE.FCLOSE(HFILE); \t\t\t\t\t\t\tEND; ";
    const std::string drop = "DROP DIRECTORY DIC_MOUSE_DUMP_TEST";
    EXPECT_EQ(driver->CheckDumpFolder(L"/srv/o'dump", L"run1"), TRUE);
    EXPECT_EQ(Executed(), (std::vector<std::string>{create, check, drop}));

    si::Reset();
    // The directory exists by the time the open fails, so it must still be dropped, and the caller
    // must see the error of the check.
    si::On(check).Error(29283, "invalid file operation");
    EXPECT_EQ(driver->CheckDumpFolder(L"/srv/o'dump", L"run1"), FALSE);
    EXPECT_EQ(Executed(), (std::vector<std::string>{create, check, drop})) << "dropped again";
    EXPECT_EQ(errors.Messages(), std::vector<std::string>{"Oracle capture dump file check failed in "
                                                          "CheckDumpFolder().\r\nORA-29283: invalid file operation"});

    si::Reset();
    si::On(create).Error(1031, "insufficient privileges");
    EXPECT_EQ(driver->CheckDumpFolder(L"/srv/o'dump", L"run1"), FALSE);
    EXPECT_EQ(Executed(), std::vector<std::string>{create}) << "nothing to drop";
}

// Old copies are dropped from HIST0 upwards until a drop finds no table, then the requested number
// is made anew from HIST_BAK. How many were dropped has no bearing on how many are created.
TEST_F(ServerTest, HistoryTablesReplaceTheNumberedCopies)
{
    const struct {
        const char* name;
        // The drop that fails is part of the journal too. With 4 the drops run from HIST0 to
        // HIST5, six in all; with 0 they stop at HIST1. Both cases then create two copies.
        int lastExisting;  // HIST0 .. HISTn answer the drop
        std::vector<std::string> executed;
    } cases[] = {
        {"five copies before", 4,
         {"DROP TABLE HIST0", "DROP TABLE HIST1", "DROP TABLE HIST2", "DROP TABLE HIST3", "DROP TABLE HIST4",
          "DROP TABLE HIST5", "CREATE TABLE HIST0 AS SELECT * from HIST_BAK",
          "CREATE TABLE HIST1 AS SELECT * from HIST_BAK"}},
        {"a gap after the first", 0,
         {"DROP TABLE HIST0", "DROP TABLE HIST1", "CREATE TABLE HIST0 AS SELECT * from HIST_BAK",
          "CREATE TABLE HIST1 AS SELECT * from HIST_BAK"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        si::Reset();
        KXString missing;
        // For lastExisting 4 this gives ^DROP TABLE HIST5$. The closing $ keeps the pattern from
        // also matching a longer number such as HIST50. Drops without a script succeed.
        missing.Format(L"^DROP TABLE HIST%d$", c.lastExisting + 1);
        si::OnMatch(U8(missing)).Error(942, "table or view does not exist");
        EXPECT_EQ(driver->CreateHistoryTable(L"HIST", 2), TRUE);
        EXPECT_EQ(Executed(), c.executed);
    }
    EXPECT_TRUE(errors.records.empty()) << "a missing copy is no error";
    // A missing table is tolerated for the drops only. Were the code still ignored after the call,
    // later statements of this driver would hide real errors.
    EXPECT_FALSE(driver->IsIgnoreError(942));
    EXPECT_FALSE(driver->IsIgnoreError(4043));

    si::Reset();
    // The drop of HIST0 finds nothing, which ends the drops, and the create of HIST0 fails: two
    // statements, with HIST1 never tried.
    si::OnMatch("^DROP").Error(942, "table or view does not exist");
    si::On("CREATE TABLE HIST0 AS SELECT * from HIST_BAK").Error(942, "table or view does not exist");
    EXPECT_EQ(driver->CreateHistoryTable(L"HIST", 2), FALSE);
    EXPECT_EQ(Executed().size(), 2u) << "the first failed copy ends it";
    // Zero copies and an empty table name are both refused.
    EXPECT_EQ(driver->CreateHistoryTable(L"HIST", 0), FALSE);
    EXPECT_EQ(driver->CreateHistoryTable(L"", 1), FALSE);
}

TEST_F(ServerTest, TablespacesAreAppended)
{
    CZRVStringArray devices;
    // An entry from before the call, to show that the names are added behind it: one plus two rows
    // makes three.
    devices.Add(L"X");
    si::On("select TABLESPACE_NAME from DBA_TABLESPACES").Rows({{"SYSTEM"}, {"USERS"}});
    driver->GetMappingDevices(devices);
    ASSERT_EQ(devices.GetSize(), 3);
    EXPECT_EQ(U8(devices[1]), "SYSTEM");
    EXPECT_EQ(U8(devices[2]), "USERS");

    si::Reset();
    si::On("select TABLESPACE_NAME from DBA_TABLESPACES").Error(942, "table or view does not exist");
    driver->GetMappingDevices(devices);
    // A failed query neither empties the list nor adds to it.
    EXPECT_EQ(devices.GetSize(), 3);
    EXPECT_EQ(si::Counts(si::HandleKind::Stmt).live, 0u);
}

TEST_F(ServerTest, ClusterStateIsAskedInTheServersFormAndKept)
{
    // The change of form lies exactly at 9.2: 90 and 91 still use is_parallel_server, 92 and later
    // is_cluster_database. The major number alone could not tell 9.1 from 9.2.
    const struct {
        int major, version;
        const char* sql;
    } cases[] = {{9, 90, kParallelSQL}, {9, 91, kParallelSQL}, {9, 92, kClusterSQL}, {11, 112, kClusterSQL}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        si::Reset();
        // -1 means not yet asked. Without this the answer kept from the previous case would be
        // returned and no statement would run.
        driver->m_nClusterDatabase = -1;
        SetVersion(c.major, c.version, "x");
        si::On(c.sql).Out(":v_cluster", 1);
        EXPECT_TRUE(driver->IsClusterDatabase());
        EXPECT_TRUE(driver->IsClusterDatabase());
        EXPECT_EQ(Executed(), std::vector<std::string>{c.sql}) << "asked once";
    }

    // After a failure the state is unknown and asked again.
    si::Reset();
    driver->m_nClusterDatabase = -1;
    // Once uses the error up on the first call, so the answer scripted further down serves the
    // second. The version is still 11.2 from the last case, hence the cluster form.
    si::On(kClusterSQL).Once().Error(6550, "PLS-00201: identifier must be declared");
    // FALSE alone does not say that the server is no cluster; only the field tells a failed
    // question (-1) from a real no (0).
    EXPECT_FALSE(driver->IsClusterDatabase());
    EXPECT_EQ(driver->m_nClusterDatabase, -1);
    EXPECT_EQ(errors.Messages(), std::vector<std::string>{"OCIExec error in IsClusterDatabase().\r\nORA-06550: "
                                                          "PLS-00201: identifier must be declared"});
    si::On(kClusterSQL).Out(":v_cluster", 0);
    EXPECT_FALSE(driver->IsClusterDatabase());
    EXPECT_EQ(driver->m_nClusterDatabase, 0);
    EXPECT_EQ(Executed().size(), 2u);
}

// Each property comes from a query of its own, and one that yields nothing does not stop the
// others or make the call fail. The scripts give the queries a value, a null, an error or, for the
// operating system, no row.
TEST_F(ServerTest, ServerPropertiesOfANewerServer)
{
    const char memory[] = "SELECT 'Host Memory',  SUM(value) FROM v$osstat  WHERE comments LIKE '%Physical memory "
                          "size in bytes%'";
    si::On(kClusterSQL).Out(":v_cluster", 1);
    si::On("SELECT 'Host', SYS_CONTEXT ('USERENV', 'SERVER_HOST') FROM dual").Rows({{"Host", "db1"}});
    si::OnMatch("^SELECT 'Default Tablespace Total Size'").Rows({{"Default Tablespace Total Size", 2048}});
    si::OnMatch("^SELECT 'Default Tablespace Free Size'").Rows({{"Default Tablespace Free Size", Value::Null()}});
    si::OnMatch("^SELECT 'Database Size'").Error(942, "table or view does not exist");
    si::On(memory).Rows({{"Host Memory", 1073741824}});
    si::On("SELECT 'Host CPU Count',value FROM v$osstat WHERE stat_name = 'NUM_CPUS'").Rows({{"Host CPU Count", 8}});
    CZRVMapStringToString map;
    // Set beforehand because its query returns a null: the old entry must survive instead of being
    // replaced by an empty text.
    map.SetAt(L"Default Tablespace Free Size", L"from before");
    EXPECT_EQ(driver->GetServerProperties(map), TRUE);

    // Listed in the order in which the map is walked, since the two lists are compared entry by
    // entry. Sizes go through the same formatter as in the driver, less leading blanks, while the
    // CPU count stays a plain number. Database Size and the operating system have no entry.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Database Type", "Oracle"},
        {"Default Tablespace Free Size", "from before"},
        {"Default Tablespace Total Size", U8(CoreFunctions::FormatBytes(2048).TrimLeft())},
        {"Host", "db1"},
        {"Host CPU Count", "8"},
        {"Host Memory", U8(CoreFunctions::FormatBytes(1073741824.0).TrimLeft())},
        {"Is Cluster Database", "Yes"},
        {"Version", "10.2.0.1.0"},
    };
    std::vector<std::pair<std::string, std::string>> got;
    for (const auto& entry : map.m_ZRVMap)
        got.emplace_back(U8(entry.first), U8(entry.second));
    EXPECT_EQ(got, expected);
    // The queries after the failed Database Size are still sent, which shows that an error there
    // does not cut the list short.
    EXPECT_EQ(Executed(),
              (std::vector<std::string>{
                  kClusterSQL, "SELECT 'Host', SYS_CONTEXT ('USERENV', 'SERVER_HOST') FROM dual",
                  "SELECT 'Default Tablespace Total Size',SUM(bytes) FROM dba_data_files WHERE tablespace_name "
                  "IN(SELECT DEFAULT_TABLESPACE FROM USER_USERS)",
                  "SELECT 'Default Tablespace Free Size',SUM(bytes) FROM dba_free_space WHERE tablespace_name "
                  "IN(SELECT DEFAULT_TABLESPACE FROM USER_USERS)",
                  "SELECT 'Database Size', (SELECT SUM(bytes) FROM dba_data_files)+(SELECT SUM(bytes) FROM "
                  "dba_temp_files)  +  (SELECT SUM(bytes) FROM sys.v_$log) + (select sum(BLOCK_SIZE*FILE_SIZE_BLKS) "
                  "controlfile_size from v$controlfile) \"size\" FROM dual",
                  "SELECT 'Host Operating System', dbms_utility.port_string FROM dual", memory,
                  "SELECT 'Host CPU Count',value FROM v$osstat WHERE stat_name = 'NUM_CPUS'"}));
    EXPECT_EQ(si::Counts(si::HandleKind::Stmt).live, 0u);
}

TEST_F(ServerTest, ServerPropertiesOfAnOlderServer)
{
    SetVersion(9, 92, "9.2.0.8.0");
    // Already known, so no cluster question appears among the statements below.
    driver->m_nClusterDatabase = 0;
    CZRVMapStringToString map;
    EXPECT_EQ(driver->GetServerProperties(map), TRUE);
    EXPECT_EQ(U8(map.GetValue(L"Is Cluster Database")), "No");
    // On 9.2 the host name comes from utl_inaddr, the database size leaves out the control files,
    // and v$osstat is not asked for memory or CPU count.
    EXPECT_EQ(Executed(),
              (std::vector<std::string>{
                  "SELECT 'Host', utl_inaddr.get_host_name FROM dual",
                  "SELECT 'Default Tablespace Total Size',SUM(bytes) FROM dba_data_files WHERE tablespace_name "
                  "IN(SELECT DEFAULT_TABLESPACE FROM USER_USERS)",
                  "SELECT 'Default Tablespace Free Size',SUM(bytes) FROM dba_free_space WHERE tablespace_name "
                  "IN(SELECT DEFAULT_TABLESPACE FROM USER_USERS)",
                  "SELECT 'Database Size', (SELECT SUM(bytes) FROM dba_data_files)+(SELECT SUM(bytes) FROM "
                  "dba_temp_files)  +  (SELECT SUM(bytes) FROM sys.v_$log) \"size\" FROM dual",
                  "SELECT 'Host Operating System', dbms_utility.port_string FROM dual"}));

    // Neither the version nor any query: only the fixed entry, and 0.
    si::Reset();
    // An empty version text leaves out the Version entry, and each SELECT fails, so the call has
    // learnt nothing from the server and answers FALSE.
    SetVersion(0, 0, "");
    driver->m_nClusterDatabase = 0;
    si::OnMatch("^SELECT").Error(942, "table or view does not exist");
    CZRVMapStringToString none;
    EXPECT_EQ(driver->GetServerProperties(none), FALSE);
    EXPECT_EQ(none.GetCount(), 2) << "database type and cluster state";
}

TEST_F(ServerTest, ProbeReadsTheIOCountersItGets)
{
    // The newer counters include multi-block requests, which are subtracted to leave the
    // single-block ones. DECODE picks the wanted counters out of all rows, so one pass over
    // V$SYSSTAT gives both sums.
    const char newer[] =
        "SELECT SUM(DECODE(NAME,'physical read total IO requests',VALUE,0)-DECODE(NAME,'physical read total multi "
        "block requests',VALUE,0)) total_read,SUM(DECODE(NAME,'physical write total IO requests',VALUE,0)-DECODE(NAME,"
        "'physical write total multi block requests',VALUE,0)) total_write FROM V$SYSSTAT";
    const char older[] = "SELECT SUM( DECODE(NAME, 'physical reads',VALUE,0))  total_read,SUM( DECODE(NAME, "
                         "'physical writes',VALUE,0))  total_write FROM V$SYSSTAT";
    // No counter can be -1, so a value that was left alone is easy to tell from one that was read.
    float read = -1, written = -1;
    si::On(newer).Rows({{1234, Value::Null()}});
    EXPECT_EQ(driver->PerformanceProbe(read, written), 0);
    EXPECT_FLOAT_EQ(read, 1234);
    EXPECT_FLOAT_EQ(written, -1) << "an empty column keeps the caller's value";

    // 9.2 gets the query on the plain physical reads and writes, with nothing subtracted.
    SetVersion(9, 92, "9.2");
    si::On(older).Rows({{10, 20}});
    EXPECT_EQ(driver->PerformanceProbe(read, written), 0);
    EXPECT_FLOAT_EQ(read, 10);
    EXPECT_FLOAT_EQ(written, 20);

    si::Reset();
    si::On(older).Error(942, "table or view does not exist");
    EXPECT_EQ(driver->PerformanceProbe(read, written), static_cast<HRESULT>(0x80004005L));
    // 0x80004005 as a positive number. A 32-bit signed result would be negative and fail this
    // comparison, so callers must compare with 0 and not test for a value below it.
    EXPECT_EQ(driver->PerformanceProbe(read, written), 2147500037L);
    // The failed probe leaves the reading of the last good one in the caller's variable.
    EXPECT_FLOAT_EQ(read, 10);
    EXPECT_EQ(si::Counts(si::HandleKind::Stmt).live, 0u);
}

TEST_F(ServerTest, ReplicationPropertiesAreReadBack)
{
    // Each row is a name and a value. Column Structure may repeat, one row for each kind of
    // column, written as type@weight@nullable. "no kind" has no @ and is skipped, and the unknown
    // name Other is ignored.
    si::On("SELECT * FROM KX_REP_PROPERTIES")
        .Rows({{"number of tables", "12"},
               {"Minimum Column", "3"},
               {"Maximum Column", "9"},
               {"Distribution Mode", "2"},
               {"Scale", "2.5"},
               {"Column Structure", "NUMBER@10@1"},
               {"Column Structure", "VARCHAR2(20)@5@0"},
               {"Column Structure", "no kind"},
               {"Column Structure", "DATE@3"},
               {"Other", "x"}});
    CBenchmarkProperties properties;
    ASSERT_EQ(driver->GetBenchmarkProperties(L"KX_REP_PROPERTIES", properties), TRUE);
    const CRepBenchmarkProperties* rep = properties.GetRepBenchmarkProperties();
    EXPECT_EQ(rep->GetTableNumber(), 12);
    EXPECT_EQ(rep->GetMinColumnNumber(), 3);
    EXPECT_EQ(rep->GetMaxColumnNumber(), 9);
    EXPECT_EQ(rep->GetColumnDistribution(), UNIFORM_DISTRIBUTION);
    // The fraction is dropped: the stored 2.5 is read as 2.
    EXPECT_DOUBLE_EQ(properties.GetScale(), 2.0);
    const ColumnInfoArray* columns = rep->GetColumnInfo();
    // Four Column Structure rows give three kinds. This has to be an ASSERT, as the loop below
    // looks up three entries.
    ASSERT_EQ(columns->GetSize(), 3);
    const struct {
        const char* type;
        int weight;
        bool isNull;
    } kinds[] = {{"NUMBER", 10, true}, {"VARCHAR2(20)", 5, false}, {"DATE", 3, false}};
    // The kinds keep the order of their rows. DATE@3 lacks the third part and so counts as not
    // nullable.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ColumnInfo* column = columns->GetColumnInfo(i);
        ASSERT_NE(column, nullptr);
        ASSERT_NE(column->GetDataType(), nullptr);
        EXPECT_EQ(U8(column->GetTypeName()), kinds[i].type);
        EXPECT_EQ(column->GetWeight(), kinds[i].weight);
        EXPECT_EQ(column->GetIsNull(), kinds[i].isNull);
    }

    // An empty table changes nothing; a table in another schema is read.
    CBenchmarkProperties untouched;
    // A scale set beforehand shows that a query without rows is a success that writes nothing.
    untouched.SetScale(7);
    EXPECT_EQ(driver->GetBenchmarkProperties(L"REP.\"Kx Props\"", untouched), TRUE);
    EXPECT_DOUBLE_EQ(untouched.GetScale(), 7);
    EXPECT_EQ(Executed().back(), "SELECT * FROM REP.\"Kx Props\"");

    // A name that is no table name runs nothing.
    si::Reset();
    errors.records.clear();
    // The table name becomes part of the statement's text, so it is checked before anything is
    // sent. A schema prefix and a quoted name with a blank passed above; this one and a null are
    // refused with one report each.
    EXPECT_EQ(driver->GetBenchmarkProperties(L"KX_REP_PROPERTIES; DROP TABLE X", untouched), FALSE);
    EXPECT_EQ(driver->GetBenchmarkProperties(nullptr, untouched), FALSE);
    EXPECT_TRUE(Executed().empty());
    EXPECT_EQ(errors.records.size(), 2u);
    // A well-formed name passes the check, so here it is the server that refuses, and the
    // statement must be freed on that path too.
    si::On("SELECT * FROM GONE").Error(942, "table or view does not exist");
    EXPECT_EQ(driver->GetBenchmarkProperties(L"GONE", untouched), FALSE);
    EXPECT_EQ(si::Counts(si::HandleKind::Stmt).live, 0u);
}
