// The plug-in as the core sees it: entry point, identity, benchmark objects,
// the jobs RegisterTransactions adds, the class records, the texts shared
// with the PostgreSQL plug-in, and the refresh jobs' need of the MySQL driver.
#include "TPCCMyTestSupport.h"
#include "TPCCPluginChecks.h"

#include "FakeDatabaseDriver.h"
#include "KXBenchmarkObjects.h"
#include "KXC_MySQL_DDL.h"

#include <wx/object.h>

namespace {

typedef std::unique_ptr<PDNBenchmark> Benchmark;

// The result is null when the plug-in gave no benchmark. The checks in here don't stop the calling
// test, so callers assert the pointer before they use it.
Benchmark Registered(const wchar_t* library, int all)
{
    Benchmark benchmark(tpccmy::NewBenchmark(library));
    if (benchmark) {
        EXPECT_TRUE(benchmark->RegisterTransactions(all));
    }
    return benchmark;
}

// Each first id stands for a run of nine: Ranges({901, 101}) gives 901 to 909, then 101 to 109.
// The order of the arguments is kept because the tests compare it with the order of registration.
std::vector<int> Ranges(std::initializer_list<int> firsts)
{
    std::vector<int> ids;
    for (int first : firsts)
        for (int i = 0; i < 9; ++i)
            ids.push_back(first + i);
    return ids;
}

}  // namespace

// Both plug-ins declare their objects from the same shared definitions, so the PostgreSQL one
// serves as the expected value, field by field. A few literal checks at the end pin values that a
// change to both plug-ins would otherwise carry along unnoticed.
TEST(TPCCMyRegistration, IdentityAndTheBenchmarkObjectsOfThePostgreSQLPlugin)
{
    Benchmark mine(tpccmy::NewBenchmark()), pg(tpccmy::NewBenchmark(L"tpcc_pgsql"));
    ASSERT_TRUE(mine && pg);
    EXPECT_EQ(mine->GetBenchmarkID(), 10);
    EXPECT_EQ(mine->GetDriverID(), 20);
    EXPECT_EQ(mine->GetName(), L"TPC-C");
    EXPECT_NE(mine->m_pDataSet, nullptr);
    EXPECT_TRUE(mine->IsKindOf(wxClassInfo::FindClass(L"PDNBenchmark")));

    CBenchmarkObjectArray& objects = mine->GetBenchmarkObjects();
    CBenchmarkObjectArray& expected = pg->GetBenchmarkObjects();
    // The sizes are asserted, not just expected, because the loop dereferences GetAt(i) for 18
    // entries in both arrays.
    ASSERT_EQ(objects.GetSize(), 18);
    ASSERT_EQ(expected.GetSize(), 18);
    for (int i = 0; i < 18; ++i) {
        const CBenchmarkObject &o = *objects.GetAt(i), &e = *expected.GetAt(i);
        SCOPED_TRACE(e.m_szName.ToUTF8());
        EXPECT_EQ(o.m_szName, e.m_szName);
        EXPECT_EQ(o.m_nRowsPerScale, e.m_nRowsPerScale);
        EXPECT_EQ(o.m_nRowBytes, e.m_nRowBytes);
        EXPECT_EQ(o.m_nFlags, e.m_nFlags);
        EXPECT_EQ(o.m_nCreateXactID, e.m_nCreateXactID);
        EXPECT_EQ(o.m_nDropXactID, e.m_nDropXactID);
        EXPECT_EQ(o.m_nLoadXactID, e.m_nLoadXactID);
    }
    // Tables come first, in id order, so position 7 is the eighth table and position 8 is C_Stock.
    EXPECT_EQ(objects.GetAt(7)->m_szName, L"C_Item");
    EXPECT_EQ(objects.GetAt(7)->m_nFlags, 0x40u);
    // The object carries load job id 409 (401 + 8) although this plug-in registers no job in the
    // 400 range.
    EXPECT_EQ(objects.GetAt(8)->m_nLoadXactID, 409);
}

// With all at 0 only the refresh jobs may appear; with 1 the order is refresh, create table,
// create index, drop table, drop index. Ids compares the sequence as well as the set, so
// reordering the macros in RegisterTransactions fails here.
TEST(TPCCMyRegistration, RefreshJobsFirstThenTheSchemaJobsWithTheirKinds)
{
    Benchmark workload = Registered(L"tpcc_mysql", 0);
    ASSERT_TRUE(workload);
    EXPECT_EQ(kxtest::Ids(*workload), Ranges({901}));

    Benchmark all = Registered(L"tpcc_mysql", 1);
    ASSERT_TRUE(all);
    EXPECT_EQ(kxtest::Ids(*all), Ranges({901, 101, 301, 501, 701}));
    // The index is the hundreds digit of the job id: 304 / 100 = 3 gives CREATE_INDEX and 901 /
    // 100 = 9 gives randomTRANSACTION. The even slots are ranges for which no job is registered.
    const int kinds[10] = {0, CREATE_TABLE, 0, CREATE_INDEX, 0, DROP_TABLE, 0, DROP_INDEX, 0, randomTRANSACTION};
    for (CXact* job : all->GetXacts())
        EXPECT_EQ(job->GetTransactionType(), kinds[job->GetXactID() / 100]) << job->GetXactID();
}

// Checks the jobs against their wxWidgets class records, which allow a job to be created from its
// class name alone. A job class without its IMPLEMENT macro would lack such a record.
TEST(TPCCMyRegistration, ClassRecordsCreateTheSameJobs)
{
    Benchmark benchmark = Registered(L"tpcc_mysql", 1);
    ASSERT_TRUE(benchmark);
    tpcctest::ExpectClassRecordsCreateTheSameJobs(*benchmark, "CTPCC_Refresh_Base_MySQL");
    for (CXact* job : benchmark->GetXacts())
        EXPECT_TRUE(wxString(job->GetClassInfo()->GetClassName()).EndsWith("_MySQL")) << job->GetXactID();
    const wxClassInfo* self = wxClassInfo::FindClass("CTPCC_MySQL");
    ASSERT_TRUE(self);
    EXPECT_EQ(wxString(self->GetBaseClassName1()), "PDNBenchmark");
}

// Captions and create texts are the PostgreSQL plug-in's, byte for byte;
// only the drop-index texts name their table.
TEST(TPCCMyRegistration, TextsAndCaptionsOfThePostgreSQLPlugin)
{
    Benchmark mine = Registered(L"tpcc_mysql", 1), pg = Registered(L"tpcc_pgsql", 1);
    ASSERT_TRUE(mine && pg);
    for (CXact* job : mine->GetXacts()) {
        const int id = job->GetXactID();
        SCOPED_TRACE(id);
        // Jobs are paired by id, not by position, so a difference in registration order between
        // the plug-ins doesn't matter here.
        CXact* other = tpccmy::Job(*pg, id);
        ASSERT_TRUE(other);
        EXPECT_EQ(job->GetName(), other->GetName());
        EXPECT_EQ(job->GetDescription(), other->GetDescription());
        EXPECT_EQ(job->GetExecuteSQL(), other->GetExecuteSQL());
        // Only the create jobs, 101 to 109 and 301 to 309, have an execute text. Job 704 gives 704
        // / 100 = 7, so its text must be empty; the drop jobs keep theirs in m_szSQL, checked
        // below.
        EXPECT_EQ(job->GetExecuteSQL().IsEmpty(), id / 100 != 1 && id / 100 != 3);
    }
    // Literal texts catch a change to the shared definitions, which the comparison of the two
    // plug-ins can't see. Job 105 is the fifth table, 101 + 4.
    EXPECT_EQ(tpccmy::Job(*mine, 105)->GetExecuteSQL(),
              L"CREATE TABLE C_New_Order (no_o_id\t\tINTEGER\t\tNULL, no_d_id\t\tINTEGER\t\tNULL, "
              L"no_w_id\t\tINTEGER\t\tNULL )");
    EXPECT_EQ(tpccmy::Job(*mine, 304)->GetExecuteSQL(),
              L"CREATE UNIQUE INDEX C_Customer_I2 ON C_Customer (c_w_id, c_d_id, c_last, c_first, c_id)");
    EXPECT_EQ(tpccmy::Job(*mine, 905)->GetName(), L"Refresh C_New_Order Table");

    // Listed in index id order, 701 to 709. C_Customer appears twice because it has two indexes,
    // and C_History not at all, so index numbers don't line up with table numbers.
    const wchar_t* const dropIndex[9] = {
        L"DROP INDEX C_Warehouse_I1 on C_Warehouse",   L"DROP INDEX C_District_I1 on C_District",
        L"DROP INDEX C_Customer_I1 on C_Customer",     L"DROP INDEX C_Customer_I2 on C_Customer",
        L"DROP INDEX C_New_Order_I1 on C_New_Order",   L"DROP INDEX C_Order_I1 on C_Order",
        L"DROP INDEX C_Order_Line_I1 on C_Order_Line", L"DROP INDEX C_Item_I1 on C_Item",
        L"DROP INDEX C_Stock_I1 on C_Stock"};
    // The cast is unchecked and relies on ids 701 to 709 being drop-index jobs.
    for (int n = 0; n < 9; ++n)
        EXPECT_EQ(static_cast<CXact_DropIndexBase_MySQL*>(tpccmy::Job(*mine, 701 + n))->m_szSQL, dropIndex[n]);
    EXPECT_EQ(tpccmy::Job(*mine, 704)->GetName(), L"Drop C_Customer Index 2");
    auto* dropStock = static_cast<CXact_DropTableBase_MySQL*>(tpccmy::Job(*mine, 509));
    EXPECT_EQ(dropStock->m_szSQL, L"DROP TABLE C_Stock");
    EXPECT_EQ(dropStock->m_szTableName, L"C_Stock");
}

// The schema jobs run on any driver of the statement contract; the refresh
// jobs need the MySQL driver and fail with a clear error on another.
TEST(TPCCMyRegistration, RefreshJobsRefuseAnotherDriver)
{
    Benchmark benchmark = Registered(L"tpcc_mysql", 1);
    ASSERT_TRUE(benchmark);
    kxtest::FakeDatabaseDriver driver;
    kxtest::RecordingHandler errors;
    driver.AddHandler(&errors);

    // The create job must pass without a record, so that the single record expected further down
    // can only come from the refresh job.
    EXPECT_TRUE(kxtest::RunJobCycle(*tpccmy::Job(*benchmark, 101), &driver, benchmark.get(), 1).AllSucceeded(1));
    EXPECT_TRUE(errors.Records().empty());

    CXact* refresh = tpccmy::Job(*benchmark, 901);
    EXPECT_FALSE(kxtest::RunJobCycle(*refresh, &driver, benchmark.get(), 1).AllSucceeded(1));
    // One record, not two: without a MySQL driver ExecuteSQL returns before it reaches its own
    // HandleError call, unlike a failed statement, which is reported twice.
    ASSERT_EQ(errors.Records().size(), 1u);
    EXPECT_EQ(errors.Records()[0].m_eErrorLevel, ERROR_LEVEL);
    EXPECT_EQ(errors.Records()[0].m_szErrorMessage,
              L"The job 'Refresh C_Warehouse Table' needs the MySQL driver (driver number 20).");
}
