// The schema jobs: table layouts and their texts, the create, sequence and
// properties jobs, and the drop jobs, against scripted answers.
#include "RepTestSupport.h"

#include "CREP_CreateObjects_ORA8.h"
#include "CREP_DeleteObjects_ORA8.h"
#include "FakeDatabaseDriver.h"

#include <map>

using namespace reptest;

namespace {

// Answers every column-count draw with `count` and records the bounds asked.
class CountDraw : public CRandom {
public:
    explicit CountDraw(long count) : m_nCount(count) {}
    // Ignores the bounds on purpose, so a test can force a count outside the layout's limits, such
    // as 0 columns with a minimum of 1 or 12 with a maximum of 9.
    long GetRandom(long a, long b) override
    {
        bounds.emplace_back(a, b);
        return m_nCount;
    }
    std::vector<std::pair<long, long>> bounds;

private:
    long m_nCount;
};

// The column types of a CREATE TABLE text, in order.
std::vector<std::string> ColumnTypes(const std::string& sql)
{
    std::vector<std::string> types;
    // The type ends at the next space, which works because the texts put a space after the type
    // even when the column is nullable: \"Column1 VARCHAR2(10) ,\". The ID column does not match
    // the name pattern and is left out.
    const std::regex column("Column\\d+ (\\S+) ");
    for (std::sregex_iterator it(sql.begin(), sql.end(), column), end; it != end; ++it)
        types.push_back((*it)[1]);
    return types;
}

class LayoutTest : public RepTest {
protected:
    // Returns the CREATE TABLE text for a table with a forced column count. Each call uses a new
    // job, so equal results from two calls cannot come from state a job kept. The draw is declared
    // before the job that points to it and so outlives it.
    std::string Build(int table, long count)
    {
        CountDraw draw(count);
        CXact_Create_RepTables job;
        Attach(job);
        job.SetRandomGenerator(&draw);
        EXPECT_TRUE(job.BuildCreationSQL(table)) << Errors();
        return U8(job.m_szSQL);
    }
};

}  // namespace

TEST_F(LayoutTest, TextsOfNullableAndMandatoryColumns)
{
    // A nullable column leaves only a space where NOT NULL would stand, hence the blank before
    // each comma in the expected text.
    SetLayout(properties, 10, 1, 5, {Varchar2(10, 1)});
    EXPECT_EQ(Build(7, 3), "CREATE TABLE KX_REP_TABLE7 (ID NUMBER NOT NULL,Column1 VARCHAR2(10) ,Column2 VARCHAR2(10) "
                           ",Column3 VARCHAR2(10) , PRIMARY KEY(ID))");
    SetLayout(properties, 10, 1, 5, {Number(5, 2, 4, false)});
    EXPECT_EQ(Build(1, 2), "CREATE TABLE KX_REP_TABLE1 (ID NUMBER NOT NULL,Column1 NUMBER(5,2) NOT NULL,Column2 "
                           "NUMBER(5,2) NOT NULL, PRIMARY KEY(ID))");
    // No data column: the ID column and the key alone.
    EXPECT_EQ(Build(1, 0), "CREATE TABLE KX_REP_TABLE1 (ID NUMBER NOT NULL, PRIMARY KEY(ID))");
}

TEST_F(LayoutTest, ColumnCountIsDrawnBetweenMinimumAndMaximum)
{
    SetLayout(properties, 3, 4, 9, {Varchar2(5, 1)});
    CountDraw draw(6);
    CXact_Create_RepTables job;
    Attach(job);
    job.SetRandomGenerator(&draw);
    ASSERT_TRUE(job.BuildCreationSQL(2));
    // The count is drawn once per table, with the layout's minimum and maximum as bounds.
    EXPECT_EQ(draw.bounds, (std::vector<std::pair<long, long>>{{4, 9}}));
    EXPECT_EQ(ColumnTypes(U8(job.m_szSQL)).size(), 6u);

    // Equal bounds, the job's own generator: exactly that many columns.
    SetLayout(properties, 3, 4, 4, {Varchar2(5, 1), Date(1)});
    // No generator is set here, so the job must work with its own. With both bounds at 4 the
    // result is fixed whatever it draws.
    CXact_Create_RepTables own;
    Attach(own);
    for (int t = 1; t <= 5; ++t) {
        ASSERT_TRUE(own.BuildCreationSQL(t));
        EXPECT_EQ(ColumnTypes(U8(own.m_szSQL)).size(), 4u) << U8(own.m_szSQL);
    }
}

TEST_F(LayoutTest, WeightsGiveEachTypeItsShareOfSlots)
{
    // With as many columns as slots, every slot is drawn once.
    const struct {
        std::vector<TypeSpec> types;
        std::map<std::string, int> counts;
    } cases[] = {
        {{Varchar2(10, 3), Date(1)}, {{"VARCHAR2(10)", 3}, {"DATE", 1}}},
        {{Number(5, 2, 2), Varchar2(1, 0), Date(2)}, {{"NUMBER(5,2)", 2}, {"DATE", 2}}},
        {{Varchar2(1, 1), Varchar2(2, 1), Varchar2(3, 1), Number(9, 0, 1)},
         {{"VARCHAR2(1)", 1}, {"VARCHAR2(2)", 1}, {"VARCHAR2(3)", 1}, {"NUMBER(9,0)", 1}}},
    };
    for (const auto& c : cases) {
        SetLayout(properties, 5, 1, 9, c.types);
        // The expected counts equal the weights, so their sum is the number of slots: weights 2, 0
        // and 2 make 4 slots, and the type of weight 0 has none.
        int slots = 0;
        for (const auto& kv : c.counts)
            slots += kv.second;
        for (int table = 1; table <= 5; ++table) {
            std::map<std::string, int> counts;
            for (const std::string& type : ColumnTypes(Build(table, slots)))
                ++counts[type];
            // Comparing whole maps also catches a type that should not appear at all, such as the
            // VARCHAR2(1) of weight 0.
            EXPECT_EQ(counts, c.counts) << "table " << table;
        }
    }
}

TEST_F(LayoutTest, TableNumberFixesTheTypeOrder)
{
    // The weights add up to 7, so 7 columns use every slot once.
    SetLayout(properties, 5, 1, 9, {Varchar2(10, 3), Number(5, 2, 2), Date(2)});
    const std::vector<std::string> longer = ColumnTypes(Build(4, 7));
    const std::vector<std::string> shorter = ColumnTypes(Build(4, 3));
    ASSERT_EQ(longer.size(), 7u);
    // The order of types depends on the table number and not on the column count: the 3-column
    // form of table 4 is the start of its 7-column form.
    EXPECT_EQ(shorter, std::vector<std::string>(longer.begin(), longer.begin() + 3));
    EXPECT_EQ(ColumnTypes(Build(4, 7)), longer);
    // Beyond the total weight the types come round again.
    EXPECT_EQ(ColumnTypes(Build(4, 12)).size(), 12u);
}

TEST_F(LayoutTest, NoTypeOfPositiveWeightIsRefused)
{
    SetLayout(properties, 5, 1, 9, {Varchar2(10, 0), Date(0)});
    // The count is fixed at 2 so that the refusal comes from the weights, not from a table without
    // data columns.
    CountDraw draw(2);
    CXact_Create_RepTables job;
    Attach(job);
    job.SetRandomGenerator(&draw);
    EXPECT_FALSE(job.BuildCreationSQL(1));
    EXPECT_TRUE(errors.Has("no type of positive weight")) << Errors();

    // The job stops before creating anything.
    errors.records.clear();
    // The same job and layout go through the whole cycle, where the refusal has to fail Execute
    // before any statement is sent. Texts() without a pattern matches every execute.
    EXPECT_FALSE(Run(job).execute.at(0));
    EXPECT_TRUE(Texts().empty());
    EXPECT_TRUE(errors.Has("no type of positive weight")) << Errors();
}

TEST_F(RepTest, CreateTablesFromTheFirstTableAttribute)
{
    SetLayout(properties, 3, 2, 4, {Varchar2(10, 2), Date(1)});
    CXact_Create_RepTables job;
    EXPECT_TRUE(Run(job).AllSucceeded(1)) << Errors();
    const std::vector<si::Call> creates = ExecuteCalls("^CREATE TABLE");
    ASSERT_EQ(creates.size(), 3u);
    for (size_t i = 0; i < creates.size(); ++i) {
        // rfind with position 0 finds the text only at the very start, so this is a starts-with
        // check.
        EXPECT_EQ(creates[i].sql.rfind("CREATE TABLE KX_REP_TABLE" + std::to_string(i + 1) + " (ID NUMBER NOT NULL,", 0),
                  0u)
            << creates[i].sql;
        EXPECT_EQ(creates[i].mode, static_cast<ub4>(OCI_COMMIT_ON_SUCCESS));
        EXPECT_EQ(creates[i].iters, 1u);
    }

    si::Reset();
    // Integer attribute 1 names the first table to create: with 3 tables and a value of 2, the job
    // makes tables 2 and 3 only.
    properties.SetIntAttribute1(2);
    CXact_Create_RepTables later;
    EXPECT_TRUE(Run(later).AllSucceeded(1));
    // The space in each pattern ends the table name. Two matches here and two executes in all show
    // that table 1 was not created again.
    EXPECT_EQ(Texts("KX_REP_TABLE2 ").size() + Texts("KX_REP_TABLE3 ").size(), 2u);
    EXPECT_EQ(Texts().size(), 2u);
}

TEST_F(RepTest, CreateTablesStopsAtTheFirstFailureAndCountsACancelAsDone)
{
    SetLayout(properties, 3, 1, 1, {Varchar2(10, 1)});
    // The space after the 2 keeps the pattern to that one table. Two executes are then expected:
    // table 1 succeeds, table 2 fails, and table 3 is not tried.
    si::OnMatch("^CREATE TABLE KX_REP_TABLE2 ").Error(955, "name is already used by an existing object");
    CXact_Create_RepTables job;
    EXPECT_FALSE(Run(job).execute.at(0));
    EXPECT_EQ(Texts().size(), 2u);
    EXPECT_TRUE(errors.Has("ORA-00955")) << Errors();
    // The timer has to be stopped on the failure path too.
    EXPECT_TRUE(job.GetTimer().HasEnded());

    si::Reset();
    CXact_Create_RepTables cancelled;
    Attach(cancelled);
    ASSERT_TRUE(cancelled.PreBenchmark());
    // The cancel comes after PreBenchmark, so it is Execute that notices it, sends nothing and
    // still returns TRUE.
    cancelled.RequestCancel();
    EXPECT_TRUE(cancelled.Execute());
    EXPECT_TRUE(Texts().empty());
}

TEST_F(RepTest, SequenceStartsAfterTheLoadedRows)
{
    // The scale is set on the benchmark object, which is where this job reads it, and not on the
    // properties. Scale 2 means ids 1 to 2000 are loaded, so the sequence starts at 2001.
    ASSERT_TRUE(benchmark.SetBenchmarkScale(2));
    CXact_Create_Sequence job;
    EXPECT_TRUE(Run(job).AllSucceeded(1)) << Errors();
    const std::vector<si::Call> calls = ExecuteCalls("SEQUENCE");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].sql, "CREATE SEQUENCE KX_REP_ID_SEQ START WITH 2001 CACHE 100");
    EXPECT_EQ(calls[0].mode, static_cast<ub4>(OCI_COMMIT_ON_SUCCESS));

    si::OnMatch("^CREATE SEQUENCE").Error(955, "name is already used by an existing object");
    EXPECT_FALSE(Run(job).execute.at(0));
    EXPECT_TRUE(errors.Has("ORA-00955"));

    // Without a benchmark object there is no scale to start from.
    CXact_Create_Sequence alone;
    alone.SetDriver(driver.get());
    EXPECT_FALSE(alone.Execute());
}

TEST_F(RepTest, PropertiesAreWrittenCommittedAndReadBackByTheDriver)
{
    SetLayout(properties, 3, 2, 6, {Varchar2(10, 3), Number(5, 2, 2, false), Date(1)});
    properties.GetRepBenchmarkProperties()->SetColumnDistribution(UNIFORM_DISTRIBUTION);
    // The properties table stores only the whole part: 2.7 is written as '2' and read back below
    // as 2.0.
    properties.SetScale(2.7);
    CXact_Create_Replication_Properties_Table job;
    EXPECT_TRUE(Run(job).AllSucceeded(1)) << Errors();
    const std::vector<si::Call> calls = si::Journal(si::CallKind::Execute);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].sql,
              "CREATE TABLE KX_REP_PROPERTIES ( PROP_NAME VARCHAR2(50) NOT NULL, PROP_VALUE VARCHAR2(255) NOT NULL)");
    const std::string& block = calls[1].sql;
    EXPECT_EQ(block.rfind("BEGIN INSERT INTO KX_REP_PROPERTIES (PROP_NAME, PROP_VALUE) VALUES('Number Of Tables', "
                          "'3'); INSERT",
                          0),
              0u)
        << block;
    EXPECT_NE(block.find("VALUES('Scale', '2'); "), std::string::npos) << block;
    // A column type is stored as type, weight and nullable flag joined by @: NUMBER(5,2) of weight
    // 2 that must not be null gives NUMBER(5,2)@2@0.
    EXPECT_NE(block.find("VALUES('Column Structure', 'NUMBER(5,2)@2@0'); "), std::string::npos) << block;
    EXPECT_EQ(block.substr(block.size() - 7), ";  END;");
    EXPECT_EQ(calls[1].mode, static_cast<ub4>(OCI_COMMIT_ON_SUCCESS));
    EXPECT_EQ(calls[1].tx, si::TxState::Committed);

    // The rows, served back, give the driver the same layout.
    std::vector<si::Row> rows;
    // Takes the name and value out of each INSERT in the block. The iterator keeps a pointer to
    // the regex, so it must be a named object and not a temporary.
    const std::regex insert("VALUES\\('([^']*)', '([^']*)'\\)");
    for (std::sregex_iterator it(block.begin(), block.end(), insert), end; it != end; ++it)
        rows.push_back({(*it)[1].str(), (*it)[2].str()});
    // Five rows hold the single settings: table number, minimum and maximum columns, distribution
    // and scale. The other three hold one column type each.
    ASSERT_EQ(rows.size(), 5u + 3u);
    // Feeds the job's own output to the driver's reader, so writer and reader are checked against
    // each other. A change of property names or of the @ form on one side alone fails here.
    si::On("SELECT * FROM KX_REP_PROPERTIES")
        .Columns({Col("PROP_NAME", SQLT_CHR, 50), Col("PROP_VALUE", SQLT_CHR, 255)})
        .Rows(rows);
    CBenchmarkProperties read;
    ASSERT_TRUE(driver->GetBenchmarkProperties(L"KX_REP_PROPERTIES", read)) << Errors();
    const CRepBenchmarkProperties& in = *properties.GetRepBenchmarkProperties();
    const CRepBenchmarkProperties& out = *read.GetRepBenchmarkProperties();
    EXPECT_EQ(out.GetTableNumber(), 3);
    EXPECT_EQ(out.GetMinColumnNumber(), 2);
    EXPECT_EQ(out.GetMaxColumnNumber(), 6);
    EXPECT_EQ(out.GetColumnDistribution(), UNIFORM_DISTRIBUTION);
    EXPECT_EQ(read.GetScale(), 2.0);
    ASSERT_EQ(out.GetColumnInfo()->GetSize(), 3);
    // The column types must come back in the order they were written; the order matters because it
    // feeds the type order of each table.
    for (INT_PTR i = 0; i < 3; ++i) {
        const ColumnInfo* a = in.GetColumnInfo()->GetColumnInfo(i);
        const ColumnInfo* b = out.GetColumnInfo()->GetColumnInfo(i);
        ASSERT_TRUE(b);
        EXPECT_EQ(b->GetTypeName(), a->GetTypeName());
        EXPECT_EQ(b->GetWeight(), a->GetWeight());
        EXPECT_EQ(b->GetIsNull(), a->GetIsNull());
    }
}

TEST_F(RepTest, PropertiesJobSkipsWhenTablesAreAdded)
{
    SetLayout(properties, 3, 2, 6, {Varchar2(10, 1)});
    // A first table above 1 means tables are being added to an existing set, so the job succeeds
    // without creating the properties table or writing to it.
    properties.SetIntAttribute1(4);
    CXact_Create_Replication_Properties_Table job;
    EXPECT_TRUE(Run(job).AllSucceeded(1));
    EXPECT_TRUE(Texts().empty());
}

TEST_F(RepTest, DropTablesUntilTheFirstMissingOne)
{
    // The job does not know how many tables exist: it drops upwards from the first one until a
    // DROP finds no table. Attempts are thus the tables dropped plus one. With tables 1, 2 and 4
    // it stops at the missing 3 after 3 attempts, and table 4 stays.
    const struct {
        std::vector<int> present;
        int firstAttribute;
        std::vector<int> dropped;     // tables whose DROP succeeded
        int attempts;
    } cases[] = {
        {{1, 2, 3, 4, 5}, 0, {1, 2, 3, 4, 5}, 6},
        {{}, 0, {}, 1},
        {{1, 2, 4}, 0, {1, 2}, 3},
        {{2, 3}, 2, {2, 3}, 3},
    };
    for (const auto& c : cases) {
        si::Reset();
        errors.records.clear();
        // Present tables answer their exact DROP text with success; the pattern that follows
        // answers every other table number with ORA-00942.
        for (int t : c.present)
            si::On("DROP TABLE KX_REP_TABLE" + std::to_string(t));
        si::OnMatch("^DROP TABLE KX_REP_TABLE\\d+$").Error(942, "table or view does not exist");
        properties.SetIntAttribute1(c.firstAttribute);
        CXact_Drop_RepTables job;
        EXPECT_TRUE(Run(job).AllSucceeded(1)) << Errors();
        EXPECT_EQ(Texts("^DROP TABLE KX_REP_TABLE\\d+$").size(), static_cast<size_t>(c.attempts));
        // A backup copy is dropped only after the DROP of its table succeeded, so the missing
        // table at the end leads to no _BAK statement.
        std::vector<std::string> backups;
        for (int t : c.dropped)
            backups.push_back("DROP TABLE KX_REP_TABLE" + std::to_string(t) + "_BAK");
        EXPECT_EQ(Texts("_BAK$"), backups);
        // The ORA-00942 that ends the loop is the normal way out and must not be reported as an
        // error.
        EXPECT_EQ(Count(ERROR_LEVEL), 0) << Errors();
        for (const si::Call& call : ExecuteCalls("^DROP TABLE KX_REP_TABLE\\d+$"))
            EXPECT_EQ(call.mode, static_cast<ub4>(OCI_COMMIT_ON_SUCCESS));
    }
}

TEST_F(RepTest, DropTablesEndsOnOtherErrorsOnTheBoundAndOnCancel)
{
    // Table 1 drops normally and table 2 is busy. Only a missing table ends the loop quietly; any
    // other error fails the job after these two attempts.
    si::On("DROP TABLE KX_REP_TABLE2").Error(54, "resource busy and acquire with NOWAIT specified");
    CXact_Drop_RepTables busy;
    EXPECT_FALSE(Run(busy).execute.at(0));
    EXPECT_TRUE(errors.Has("ORA-00054")) << Errors();
    EXPECT_EQ(Texts("^DROP TABLE KX_REP_TABLE\\d+$").size(), 2u);

    // A server that drops every table it is asked to: the bound ends the loop.
    si::Reset();
    errors.records.clear();
    CXact_Drop_RepTables endless;
    // Lowers the limit so the test ends soon. With no ORA-00942 scripted, every DROP succeeds and
    // only this limit stops the loop, which counts as a failure.
    endless.m_nMaxTables = 4;
    EXPECT_FALSE(Run(endless).execute.at(0));
    EXPECT_EQ(Texts("^DROP TABLE KX_REP_TABLE\\d+$").size(), 4u);
    EXPECT_TRUE(errors.Has("Stopped dropping replication tables after 4 tables")) << Errors();

    si::Reset();
    CXact_Drop_RepTables cancelled;
    Attach(cancelled);
    cancelled.RequestCancel();
    EXPECT_TRUE(cancelled.Execute());
    EXPECT_TRUE(Texts().empty());
}

TEST_F(RepTest, DropSequenceAndPropertiesTableIgnoreMissingObjects)
{
    si::On("DROP SEQUENCE KX_REP_ID_SEQ").Error(2289, "sequence does not exist");
    si::On("DROP TABLE KX_REP_PROPERTIES").Error(942, "table or view does not exist");
    CXact_Drop_Sequence sequence;
    CXact_Drop_Replication_Properties_Table table;
    // Nothing reported; the jobs say what the statement did.
    EXPECT_FALSE(Run(sequence).execute.at(0));
    EXPECT_FALSE(Run(table).execute.at(0));
    EXPECT_TRUE(errors.records.empty()) << Errors();
    EXPECT_EQ(Texts(), (std::vector<std::string>{"DROP SEQUENCE KX_REP_ID_SEQ", "DROP TABLE KX_REP_PROPERTIES"}));
    // The ignore list is back as it was.
    EXPECT_FALSE(driver->IsIgnoreError(942));
    EXPECT_FALSE(driver->IsIgnoreError(2289));

    si::Reset();
    EXPECT_TRUE(Run(sequence).AllSucceeded(1));
    EXPECT_TRUE(Run(table).AllSucceeded(1));
    // Only the missing-object error is ignored, so a busy table is still reported.
    si::On("DROP TABLE KX_REP_PROPERTIES").Error(54, "resource busy and acquire with NOWAIT specified");
    EXPECT_FALSE(Run(table).execute.at(0));
    EXPECT_TRUE(errors.Has("ORA-00054"));
}

// A plain TEST, since no Oracle connection is wanted: each registered job runs on a fake driver
// and must refuse it before sending anything.
TEST(RepDrivers, EveryJobRefusesAnotherDriver)
{
    kxtest::FakeDatabaseDriver other;
    Recorder errors;
    other.AddHandler(&errors);
    CREP_ORA8 benchmark;
    benchmark.RegisterTransactions(1);
    CBenchmarkProperties properties;
    SetLayout(properties, 2, 1, 1, {Varchar2(5, 1)});
    for (CXact* job : benchmark.GetXacts()) {
        SCOPED_TRACE(U8(job->GetName()));
        // Cleared for each job, or the message and calls of the one before would decide this one's
        // checks.
        errors.records.clear();
        other.m_Journal.clear();
        job->SetBenchmarkProperties(properties);
        job->SetUserID(1);
        job->SetUserLoad(1);
        const kxtest::JobCycleResult run = kxtest::RunJobCycle(*job, &other, &benchmark, 1);
        EXPECT_FALSE(run.AllSucceeded(1));
        EXPECT_TRUE(errors.Has("needs the Oracle driver")) << ::testing::PrintToString(errors.Messages());
        // An empty journal shows that the driver type was checked before the first call on the
        // driver.
        EXPECT_TRUE(other.m_Journal.empty());
    }
}
