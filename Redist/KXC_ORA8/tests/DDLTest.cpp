// The schema-job bases on the scripted client: which text runs (mappings,
// partition clause, server version), with what commit, and what a failure
// reports; the ignore list is as before every run.
#include "OracleTestUtil.h"

#include "FakeDatabaseDriver.h"
#include "KXC_ORA8_DDL.h"

namespace {

const char kTableSQL[] = "CREATE TABLE T1 (a NUMBER)";
const char kIndexSQL[] = "CREATE UNIQUE INDEX T1_I1 ON T1(a)";

// Stands in for a plug-in's job, which likewise only fills the members in its constructor and
// inherits Execute.
class TableJob : public CXact_CreateTableBase_ORA8 {
public:
    TableJob()
    {
        m_szTableName = L"T1";
        m_szSQL = kTableSQL;
    }
};

// The index name is the key for the mapping lookup, so it must match the name used in SetMap
// below.
class IndexJob : public CXact_CreateIndexBase_ORA8 {
public:
    IndexJob()
    {
        m_szIndexName = L"T1_I1";
        m_szSQL = kIndexSQL;
    }
};

class DropJob : public CXact_DropTableBase_ORA8 {
public:
    DropJob()
    {
        m_szTableName = L"T1";
        m_szSQL = L"DROP TABLE T1";
    }
};

class DropIndexJob : public CXact_DropObjectBase_ORA8 {
public:
    // DROP INDEX goes through the base that keeps 942 and 4043 silent, unlike ProcedureJob, whose
    // plain Execute reports them.
    DropIndexJob() { m_szSQL = L"DROP INDEX T1_I1"; }
};

class ProcedureJob : public CXact_StatementBase_ORA8 {
public:
    ProcedureJob() { m_szSQL = L"CREATE PROCEDURE P AS BEGIN NULL; END;"; }
};

// Gives each test a connected driver and a way to run one job and look at the single statement it
// sent.
class DDLTest : public OracleTest {
protected:
    void SetUp() override
    {
        OracleTest::SetUp();
        ConnectQuietly();
    }

    // Runs the job; the one execute it made (none: an empty call).
    BOOL Run(CXact& job, si::Call& executed)
    {
        job.SetDriver(driver.get());
        const BOOL ok = job.Execute();
        // The journal is read whole, so a test that calls Run more than once must call si::Reset
        // between the runs, or the count of at most one fails.
        const auto calls = si::Journal(si::CallKind::Execute);
        EXPECT_LE(calls.size(), 1u);
        executed = calls.empty() ? si::Call() : calls.back();
        return ok;
    }

    // True as soon as one of the numbers is on the driver's list, so a false result shows that
    // none of them was left behind.
    bool Ignored(std::initializer_list<int> errors) const
    {
        for (int error : errors)
            if (driver->IsIgnoreError(error))
                return true;
        return false;
    }
};

// Each row sets the mapping, the two partitioning switches, the server version and the clause, and
// names the exact text that must reach the client. For example, the empty mapping counts as no
// mapping, so the built-in text runs, followed by a blank and the clause. The same switches with a
// real mapping give the mapped text alone for a table, but the mapped text plus " LOCAL" for an
// index.
TEST_F(DDLTest, TextByMappingPartitionAndVersion)
{
    enum Base { TABLE, INDEX };
    const struct {
        const char* name;
        Base base;
        bool mappings;
        const wchar_t* mapping;   // null: no record
        bool jobPartitioning;
        bool dbPartitioning;
        int version;
        const wchar_t* clause;
        std::string expected;
    } cases[] = {
        {"table, plain", TABLE, false, nullptr, false, false, 10, L"P", kTableSQL},
        {"table, mappings on, no record", TABLE, true, nullptr, false, false, 10, L"P", kTableSQL},
        {"table, mapping off keeps text", TABLE, false, L"CREATE TABLE T1 (m NUMBER)", false, false, 10, L"P",
         kTableSQL},
        {"table, empty mapping, partitioned", TABLE, true, L"", true, true, 10, L"PARTITION BY HASH(a)",
         std::string(kTableSQL) + " PARTITION BY HASH(a)"},
        {"table, mapping replaces and skips the clause", TABLE, true, L"CREATE TABLE T1 (m NUMBER)", true, true, 10,
         L"PARTITION BY HASH(a)", "CREATE TABLE T1 (m NUMBER)"},
        {"table, partitioning off in the database", TABLE, false, nullptr, true, false, 10, L"P", kTableSQL},
        {"table, partitioning off in the job", TABLE, false, nullptr, false, true, 10, L"P", kTableSQL},
        {"table, empty clause leaves a blank", TABLE, false, nullptr, true, true, 10, L"", std::string(kTableSQL) + " "},
        {"index, mapping gets the clause", INDEX, true, L"CREATE INDEX T1_I1 ON T1(b)", true, true, 10, L"LOCAL",
         "CREATE INDEX T1_I1 ON T1(b) LOCAL"},
        {"index, version 9 gets no clause", INDEX, false, nullptr, true, true, 9, L"LOCAL", kIndexSQL},
        {"index, partitioning off in the database", INDEX, false, nullptr, true, false, 11, L"LOCAL", kIndexSQL},
        {"index, plain with clause", INDEX, false, nullptr, true, true, 11, L"LOCAL",
         std::string(kIndexSQL) + " LOCAL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        si::Reset();
        // Both jobs are built fresh for every case, so no setting carries over; only the one
        // chosen by base is run.
        TableJob table;
        IndexJob index;
        CXact& job = c.base == TABLE ? static_cast<CXact&>(table) : static_cast<CXact&>(index);
        job.m_bUseCreationSQLMappings = c.mappings;
        // A null mapping adds no record for driver number 9, the Oracle driver's, which differs
        // from an empty one.
        if (c.mapping)
            job.m_CreationSQLMappings.SetMap(c.base == TABLE ? L"T1" : L"T1_I1", 9, c.mapping);
        // A mapping for another driver is never taken.
        job.m_CreationSQLMappings.SetMap(c.base == TABLE ? L"T1" : L"T1_I1", 21, L"CREATE TABLE wrong (x INT)");
        job.m_bUsePartitioning = c.jobPartitioning;
        table.m_szPartitionString = c.clause;
        index.m_szPartitionString = c.clause;
        // The job's switch and the database's are set apart, since the clause needs both.
        driver->m_bPartitionEnable = c.dbPartitioning;
        driver->m_nDBMajorVersion = c.version;
        si::Call executed;
        EXPECT_TRUE(Run(job, executed));
        EXPECT_EQ(executed.sql, c.expected);
        EXPECT_EQ(executed.mode, static_cast<ub4>(OCI_COMMIT_ON_SUCCESS));
        EXPECT_EQ(executed.iters, 1u);
        EXPECT_TRUE(job.m_Timer.HasEnded());
        EXPECT_EQ(job.m_nXactKind, c.base == TABLE ? CREATE_TABLE : CREATE_INDEX);
    }
    // The recorder is not cleared between cases, so this one check covers all of them.
    EXPECT_TRUE(errors.records.empty()) << ::testing::PrintToString(errors.Messages());
}

// A derived job may compute its clause.
TEST_F(DDLTest, OverriddenPartitionStringIsUsed)
{
    struct Computed : TableJob {
        KXString& GetPartitionString() override
        {
            // The method returns a reference, so the clause must outlive the call; a plain local
            // would leave the base reading a destroyed string.
            static KXString clause(L"PARTITION BY RANGE(a)");
            return clause;
        }
    } job;
    job.m_bUsePartitioning = TRUE;
    driver->m_bPartitionEnable = true;
    si::Call executed;
    EXPECT_TRUE(Run(job, executed));
    EXPECT_EQ(executed.sql, std::string(kTableSQL) + " PARTITION BY RANGE(a)");
}

// A silent error still fails the job: each case expects FALSE, and only the number of reported
// messages differs. Error 955 shows that the silence belongs to the job's kind, as it is reported
// for a table and not for an index.
TEST_F(DDLTest, FailuresAreReportedAndIgnoredNumbersAreSilent)
{
    const struct {
        const char* name;
        int base;       // 0 table, 1 index, 2 drop index, 3 statement
        int ora;        // 0: success with information (ORA-24344)
        bool reported;
    } cases[] = {
        {"create table, success with information fails", 0, 0, true},
        {"create table, existing table", 0, 955, true},
        {"create index, name in use", 1, 955, false},
        {"create index, other error", 1, 1408, true},
        {"drop index, missing table", 2, 942, false},
        {"drop index, missing object", 2, 4043, false},
        {"drop index, missing index", 2, 1418, true},
        {"procedure, compiled with errors", 3, 0, true},
        {"procedure, missing object is reported", 3, 4043, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        si::Reset();
        errors.records.clear();
        // The pattern matches any text, so the one rule serves all four kinds of job.
        auto rule = si::OnMatch(".");
        if (c.ora == 0)
            rule.Info(24344, "success with compilation error");
        else
            rule.Error(c.ora, "failed");
        TableJob table;
        IndexJob index;
        DropIndexJob drop;
        ProcedureJob procedure;
        // The order must follow the numbers in the base field: 0 table, 1 index, 2 drop index, 3
        // statement.
        CXact* jobs[] = {&table, &index, &drop, &procedure};
        CXact& job = *jobs[c.base];
        si::Call executed;
        EXPECT_FALSE(Run(job, executed));
        // Success with information also carries an Oracle number, 24344, and the job fails
        // although the client ran the statement.
        EXPECT_EQ(executed.error, c.ora == 0 ? 24344 : c.ora);
        EXPECT_EQ(errors.records.size(), c.reported ? 1u : 0u) << ::testing::PrintToString(errors.Messages());
        EXPECT_TRUE(job.m_Timer.HasEnded());
        // The numbers must be off the list after a failed run too, or later jobs on this driver
        // would lose their error messages.
        EXPECT_FALSE(Ignored({942, 4043, 955}));
    }
}

TEST_F(DDLTest, IgnoreListIsKeptAcrossRuns)
{
    // The test adds 942 itself, so the job's own 942 is a second entry for the same number. The
    // job must take away only its own.
    driver->AddIgnoreError(942);
    si::OnMatch("^DROP INDEX").Error(942, "table or view does not exist");
    DropIndexJob job;
    si::Call executed;
    EXPECT_FALSE(Run(job, executed));
    // Drops the scripted error and the journal, so the second run succeeds and its execute is the
    // only one counted.
    si::Reset();
    EXPECT_TRUE(Run(job, executed));
    // The test's own entry stays; the job's are gone.
    EXPECT_TRUE(driver->IsIgnoreError(942));
    // One removal takes away the test's entry. If 942 were still ignored after it, one of the two
    // runs would have left an entry behind.
    driver->RemoveIgnoreError(942);
    EXPECT_FALSE(Ignored({942, 4043}));
    EXPECT_EQ(executed.sql, "DROP INDEX T1_I1");
    EXPECT_EQ(executed.mode, static_cast<ub4>(OCI_COMMIT_ON_SUCCESS));
}

// The backup's result must not decide the job's: with only the backup missing the job succeeds,
// and with both missing it fails because of the table.
TEST_F(DDLTest, DropTableDropsTheBackupFirstAndReportsTheTable)
{
    const struct {
        const char* name;
        bool backupMissing, tableMissing;
        BOOL expected;
    } cases[] = {
        {"both exist", false, false, TRUE},
        {"no backup", true, false, TRUE},
        {"neither", true, true, FALSE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        si::Reset();
        errors.records.clear();
        if (c.backupMissing)
            si::On("DROP TABLE T1_BAK").Error(942, "table or view does not exist");
        if (c.tableMissing)
            si::On("DROP TABLE T1").Error(942, "table or view does not exist");
        DropJob job;
        job.SetDriver(driver.get());
        EXPECT_EQ(job.Execute(), c.expected);
        // Both statements are expected in every case, so a failed drop of the backup must not stop
        // the drop of the table.
        EXPECT_EQ(Executed(), (std::vector<std::string>{"DROP TABLE T1_BAK", "DROP TABLE T1"}));
        // A missing table is never reported, even where it makes the job fail.
        EXPECT_TRUE(errors.records.empty()) << ::testing::PrintToString(errors.Messages());
        EXPECT_TRUE(job.m_Timer.HasEnded());
        EXPECT_EQ(job.m_nXactKind, DROP_TABLE);
    }
}

TEST_F(DDLTest, AnotherDriverIsRefused)
{
    kxtest::FakeDatabaseDriver fake;
    // The refusal is reported on the job's own driver, here the fake one, so it needs its own
    // recorder.
    Recorder fakeErrors;
    fake.AddHandler(&fakeErrors);
    TableJob job;
    job.SetDriver(&fake);
    EXPECT_FALSE(job.Execute());
    EXPECT_TRUE(fakeErrors.Has("needs the Oracle driver (driver number 9)"));
    // The refusal comes before any client call, so even the allocation of a statement would fail
    // this check.
    EXPECT_TRUE(si::Journal().empty());
}

}  // namespace
