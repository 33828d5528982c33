// The plug-in as the core sees it: entry point, benchmark identity and
// objects, the jobs RegisterTransactions adds and the class records.
#include "TPCCPgTestSupport.h"
#include "TPCCPluginChecks.h"

#include "BenchmarkJobs.h"
#include "KXBenchmarkObjects.h"

#include <wx/object.h>

#include <algorithm>

namespace {

using kxtest::Concat;
using kxtest::Ids;
using kxtest::JobByName;
using kxtest::Range;

}  // namespace

TEST(TPCCPgRegistration, IdentityAndBenchmarkObjects)
{
    // The unique_ptr owns the object that the plug-in hands out. The ASSERT must come before the
    // first dereference, because it ends the test on a null pointer where an EXPECT would go on.
    std::unique_ptr<PDNBenchmark> benchmark(tpccpg::NewBenchmark());
    ASSERT_TRUE(benchmark);
    EXPECT_EQ(benchmark->GetBenchmarkID(), 10);
    EXPECT_EQ(benchmark->GetDriverID(), 21);
    EXPECT_EQ(benchmark->GetName(), L"TPC-C");
    EXPECT_TRUE(benchmark->IsKindOf(wxClassInfo::FindClass(L"PDNBenchmark")));
    EXPECT_NE(benchmark->m_pDataSet, nullptr);

    tpcctest::ExpectObjects(*benchmark, tpcctest::TablesAndIndexes());
}

// The flag passed to RegisterTransactions picks the set of jobs: 0 gives only the 801 and 901
// groups, 1 appends the table and index jobs after them. The ids are compared as vectors, so a job
// that is added, missing or moved fails the test.
TEST(TPCCPgRegistration, JobsInOrderWithTheirKinds)
{
    std::unique_ptr<PDNBenchmark> workload(tpccpg::NewBenchmark());
    ASSERT_TRUE(workload);
    EXPECT_TRUE(workload->RegisterTransactions(0));
    const std::vector<int> first = Concat({Range(801, 5), Range(901, 9)});
    EXPECT_EQ(Ids(*workload), first);

    std::unique_ptr<PDNBenchmark> all(tpccpg::NewBenchmark());
    ASSERT_TRUE(all);
    EXPECT_TRUE(all->RegisterTransactions(1));
    // Groups follow the order of registration, not of id: create tables (101), load (401), create
    // indexes (301), drop tables (501), drop indexes (701).
    EXPECT_EQ(Ids(*all),
              Concat({first, Range(101, 9), Range(401, 9), Range(301, 9), Range(501, 9), Range(701, 9)}));

    for (CXact* job : all->GetXacts()) {
        const int id = job->GetXactID();
        // The hundreds digit of a job id indexes this table: 304 / 100 = 3 gives CREATE_INDEX, 904
        // / 100 = 9 gives randomTRANSACTION. The zeros fill the hundreds that have no jobs (0, 2
        // and 6). Ids must stay below 1000 to remain inside the array.
        const int kinds[10] = {0, CREATE_TABLE, 0, CREATE_INDEX, LOAD_TABLE, DROP_TABLE, 0, DROP_INDEX,
                               randomTRANSACTION, randomTRANSACTION};
        EXPECT_EQ(job->GetTransactionType(), kinds[id / 100]) << id;
        EXPECT_FALSE(job->GetName().IsEmpty()) << id;
    }
}

TEST(TPCCPgRegistration, ClassRecordsCreateTheSameJobs)
{
    std::unique_ptr<PDNBenchmark> benchmark(tpccpg::NewBenchmark());
    ASSERT_TRUE(benchmark);
    // The argument 1 registers the table and index jobs too, so that their class records are
    // compared as well.
    benchmark->RegisterTransactions(1);
    tpcctest::ExpectClassRecordsCreateTheSameJobs(*benchmark, "CTPCC_Refresh_Base_PostgreSQL");
    const wxClassInfo* self = wxClassInfo::FindClass("CTPCC_PostgreSQL");
    ASSERT_TRUE(self);
    EXPECT_EQ(wxString(self->GetBaseClassName1()), "PDNBenchmark");
}

TEST(TPCCPgRegistration, TransactionRecordsInIdOrder)
{
    // Making a benchmark goes through Plugin(), which loads the library, so the class records
    // exist even when this test runs alone.
    std::unique_ptr<PDNBenchmark> benchmark(tpccpg::NewBenchmark());
    ASSERT_TRUE(benchmark);
    const std::vector<wxString> expected = {
        "CXact_Tran_New_Order_PostgreSQL", "CXact_Tran_Payment_PostgreSQL", "CXact_Tran_Order_Status_PostgreSQL",
        "CXact_Tran_Delivery_PostgreSQL", "CXact_Tran_Stock_Level_PostgreSQL"};
    // The same list is both the input and the expected result: sorting it by registration must
    // leave it unchanged.
    EXPECT_EQ(tpcctest::InRegistrationOrder(expected), expected);
}

TEST(TPCCPgRegistration, StatementTextsAndCaptions)
{
    std::unique_ptr<PDNBenchmark> benchmark(tpccpg::NewBenchmark());
    ASSERT_TRUE(benchmark);
    benchmark->RegisterTransactions(1);
    // Captions and statements are compared character by character, so the tabs inside the CREATE
    // TABLE texts and the blank at the end of the load caption count. Drop, load and refresh jobs
    // are expected to return an empty statement text.
    const struct {
        const char* className;
        const wchar_t* caption;
        const wchar_t* sql;
    } cases[] = {
        {"CXact_Create_Warehouse_PostgreSQL", L"Create C_Warehouse Table",
         L"CREATE TABLE C_Warehouse (w_id\t\tINTEGER\t\t\tNULL, w_name\t\tCHAR(10)\t\tNULL, "
         L"w_street_1\tCHAR(20)\t\tNULL, w_street_2\tCHAR(20)\t\tNULL, w_city\t\tCHAR(20)\t\tNULL, "
         L"w_state\t\tCHAR(2)\t\t\tNULL, w_zip\t\tCHAR(9)\t\t\tNULL, w_tax\t\tFLOAT\t\t\tNULL, "
         L"w_ytd\t\tFLOAT\t\t\tNULL )"},
        {"CXact_Create_New_Order_PostgreSQL", L"Create C_New_Order Table",
         L"CREATE TABLE C_New_Order (no_o_id\t\tINTEGER\t\tNULL, no_d_id\t\tINTEGER\t\tNULL, "
         L"no_w_id\t\tINTEGER\t\tNULL )"},
        {"CXact_Create_Customer_I2_PostgreSQL", L"Create C_Customer Index 2",
         L"CREATE UNIQUE INDEX C_Customer_I2 ON C_Customer (c_w_id, c_d_id, c_last, c_first, c_id)"},
        {"CXact_Create_Order_Line_I1_PostgreSQL", L"Create C_Order_Line Index 1",
         L"CREATE UNIQUE INDEX C_Order_Line_I1 ON C_Order_Line (ol_w_id, ol_d_id, ol_o_id, ol_number)"},
        {"CXact_Drop_Stock_PostgreSQL", L"Delete C_Stock Table", L""},
        {"CXact_Drop_Warehouse_I1_PostgreSQL", L"Drop C_Warehouse Index 1", L""},
        {"CXact_Load_Order_Line_PostgreSQL", L"Load C_Order_Line Table ", L""},
        {"CTPCC_Refresh_C_NewOrder_PostgreSQL", L"Refresh C_New_Order Table", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.className);
        // Jobs are looked up by class name, not by id. A name that is not found ends the whole
        // test, and the remaining cases are then not checked.
        CXact* job = JobByName(*benchmark, c.className);
        ASSERT_TRUE(job);
        EXPECT_EQ(job->GetName(), c.caption);
        EXPECT_EQ(job->GetExecuteSQL(), c.sql);
    }
}
