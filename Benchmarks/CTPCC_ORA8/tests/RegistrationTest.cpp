// The plug-in as the core sees it: entry point, benchmark identity and
// objects, the jobs RegisterTransactions adds, their class records and a few
// of their texts.
#include "TPCCOraTestSupport.h"
#include "TPCCPluginChecks.h"

#include "CDS_TPCC.h"
#include "BenchmarkJobs.h"
#include "KXBenchmarkObjects.h"

#include <wx/object.h>

namespace {

using tpccora::NewBenchmark;

using kxtest::Concat;
using kxtest::Ids;
using kxtest::JobByName;
using kxtest::Range;

TEST(TPCCOraRegistration, IdentityAndBenchmarkObjects)
{
    // The caller of NewBenchmark owns the object, so the unique_ptr frees it at the end of the
    // test. The ASSERT that follows stops the test on null before the pointer is dereferenced.
    std::unique_ptr<PDNBenchmark> benchmark(NewBenchmark());
    ASSERT_TRUE(benchmark);
    EXPECT_EQ(benchmark->GetBenchmarkID(), 10);
    EXPECT_EQ(benchmark->GetDriverID(), 9);
    EXPECT_EQ(benchmark->GetName(), L"TPC-C");
    EXPECT_NE(dynamic_cast<CDS_TPCC*>(benchmark->m_pDataSet), nullptr);

    std::vector<tpcctest::Object> expected = tpcctest::TablesAndIndexes();
    // The fifth and sixth values of a row are the ids of the jobs that create and drop the
    // procedure: C_SP_New_Order is created by 201 and dropped by 601. Ids 202 and 602 have no row,
    // because those two jobs are placeholders that send no statement.
    const std::vector<tpcctest::Object> procedures = {
        {L"C_SP_New_Order", 0, 0, 1024, 201, 601, -1},         {L"C_SP_Payment_ID", 0, 0, 1024, 203, 603, -1},
        {L"C_SP_Payment_Name", 0, 0, 1024, 204, 604, -1},      {L"C_SP_Order_Status_ID", 0, 0, 1024, 205, 605, -1},
        {L"C_SP_Order_Status_Name", 0, 0, 1024, 206, 606, -1}, {L"C_SP_Delivery", 0, 0, 1024, 207, 607, -1},
        {L"C_SP_Stock_Level", 0, 0, 1024, 208, 608, -1},
    };
    // The check takes one list, so the procedures go behind the tables and indexes that the TPC-C
    // plug-ins' shared helper supplies.
    expected.insert(expected.end(), procedures.begin(), procedures.end());
    tpcctest::ExpectObjects(*benchmark, expected);
}

TEST(TPCCOraRegistration, JobsInOrderWithTheirKinds)
{
    std::unique_ptr<PDNBenchmark> workload(NewBenchmark());
    ASSERT_TRUE(workload);
    EXPECT_TRUE(workload->RegisterTransactions(0));
    // Range takes a first id and a count: 801 to 805 are the transactions, 901 to 909 the refresh
    // jobs. With argument 0 nothing else may be registered.
    const std::vector<int> first = Concat({Range(801, 5), Range(901, 9)});
    EXPECT_EQ(Ids(*workload), first);

    std::unique_ptr<PDNBenchmark> all(NewBenchmark());
    ASSERT_TRUE(all);
    EXPECT_TRUE(all->RegisterTransactions(1));
    // Argument 1 keeps the same ids in front and adds the schema jobs behind them. The 400s stand
    // before the 300s, so tables are loaded before their indexes are created; sorting the ids by
    // number would break that order.
    EXPECT_EQ(Ids(*all), Concat({first, Range(101, 9), Range(201, 8), Range(401, 9), Range(301, 9), Range(501, 9),
                                 Range(601, 8), Range(701, 9)}));

    // The hundreds digit of a job id selects its kind: 309 / 100 is 3, CREATE_INDEX, and 704 / 100
    // is 7, DROP_INDEX. Entry 0 is filler, since the lowest id is 101. A job with an id of 1000 or
    // more would read past the array, so such a range needs a longer table.
    const int kinds[10] = {0,          CREATE_TABLE, CREATE_SP, CREATE_INDEX,      LOAD_TABLE,
                           DROP_TABLE, DROP_SP,      DROP_INDEX, randomTRANSACTION, randomTRANSACTION};
    for (CXact* job : all->GetXacts()) {
        const int id = job->GetXactID();
        EXPECT_EQ(job->GetTransactionType(), kinds[id / 100]) << id;
        EXPECT_FALSE(job->GetName().IsEmpty()) << id;
    }
}

TEST(TPCCOraRegistration, ClassRecordsCreateTheSameJobs)
{
    std::unique_ptr<PDNBenchmark> benchmark(NewBenchmark());
    ASSERT_TRUE(benchmark);
    benchmark->RegisterTransactions(1);
    tpcctest::ExpectClassRecordsCreateTheSameJobs(*benchmark, "CTPCC_Refresh_Base_ORA8");
    for (CXact* job : benchmark->GetXacts()) {
        // The Order-Status transaction is the one class name accepted without the _ORA8 suffix. A
        // new job class has to end in _ORA8 or be added to this condition.
        const wxString name = job->GetClassInfo()->GetClassName();
        EXPECT_TRUE(name == "CXact_Tran_Order_Status" || name.EndsWith("_ORA8")) << name;
    }
    // The lookup by name gives null for a class that has no record, hence the ASSERT before the
    // base class is read.
    const wxClassInfo* self = wxClassInfo::FindClass("CTPCC_ORA8");
    ASSERT_TRUE(self);
    EXPECT_EQ(wxString(self->GetBaseClassName1()), "PDNBenchmark");
}

TEST(TPCCOraRegistration, TransactionRecordsInIdOrder)
{
    std::unique_ptr<PDNBenchmark> benchmark(NewBenchmark());
    ASSERT_TRUE(benchmark);
    // The same list serves as input and as expected result, so the comparison holds only if the
    // class records already stand in this order. It follows the ids 801 to 805.
    const std::vector<wxString> expected = {"CXact_Tran_New_Order_ORA8", "CXact_Tran_Payment_ORA8",
                                            "CXact_Tran_Order_Status", "CXact_Tran_Delivery_ORA8",
                                            "CXact_Tran_Stock_Level_ORA8"};
    EXPECT_EQ(tpcctest::InRegistrationOrder(expected), expected);
}

TEST(TPCCOraRegistration, CaptionsAndBuiltInTexts)
{
    std::unique_ptr<PDNBenchmark> benchmark(NewBenchmark());
    ASSERT_TRUE(benchmark);
    benchmark->RegisterTransactions(1);
    // The texts are compared whole, so the tabs, the blank at the end of the C_Order text and the
    // one behind "Load C_Order_Line Table" count. Caption and description may differ, as in the
    // second procedures. An empty sql means that GetExecuteSQL returns nothing at this point, not
    // that the job sends nothing when it runs.
    const struct {
        const char* className;
        const wchar_t* caption;
        const wchar_t* description;
        const wchar_t* sql;
    } cases[] = {
        {"CXact_Create_Order_ORA8", L"Create C_Order Table", L"Create C_Order Table",
         L"CREATE TABLE C_Order (o_id\t\t\tNUMBER, o_d_id\t\t\tNUMBER, o_w_id\t\t\tNUMBER, o_c_id\t\t\tNUMBER, "
         L"o_entry_d\t\tDATE,o_carrier_id\tNUMBER, o_ol_cnt\t\tNUMBER, o_all_local\t\tNUMBER) "},
        {"CXact_Create_New_Order_ORA8", L"Create C_New_Order Table", L"Create C_New_Order Table",
         L"CREATE TABLE C_New_Order (no_o_id\t\tNUMBER, no_d_id\t\tNUMBER, no_w_id\t\tNUMBER )"},
        {"CXact_Create_Customer_I2_ORA8", L"Create C_Customer Index 2", L"Create C_Customer Index 2",
         L"CREATE INDEX C_Customer_I2 ON C_Customer(c_last, c_w_id, c_d_id, c_first)"},
        {"CXact_Create_Order_Line_I1_ORA8", L"Create C_Order_Line Index 1", L"Create C_Order_Line Index 1",
         L"CREATE UNIQUE INDEX C_Order_Line_I1 ON C_Order_Line(ol_o_id, ol_w_id, ol_d_id, ol_number)"},
        {"CXact_Drop_Stock_ORA8", L"Delete C_Stock Table", L"Delete C_Stock Table", L""},
        {"CXact_Drop_Stock_I1_ORA8", L"Drop C_Stock Index 1", L"Drop C_Stock Index 1", L""},
        {"CXact_Create_SP_NewOrder_1_ORA8", L"Create New Order Procedure 2",
         L"Create New Order Procedure (Not Used)", L""},
        {"CXact_Create_SP_Payment_1_ORA8", L"Create Payment Procedure 2", L"Create Payment Procedure (by name)", L""},
        {"CXact_Drop_SP_OrderStatus_1_ORA8", L"Delete Order Status Procedure 2",
         L"Delete Order Status Procedure (by Name)", L""},
        {"CXact_Load_Order_Line_ORA8", L"Load C_Order_Line Table ", L"Load C_Order_Line Table ", L""},
        {"CTPCC_Refresh_C_OrderLine_ORA8", L"Refresh C_Order_Line Table", L"", L""},
        {"CXact_Tran_Order_Status", L"Order-Status Transaction", L"Order-Status Transaction", L""},
        {"CXact_Tran_Stock_Level_ORA8", L"Stock-Level Transaction", L"Stock-Level Order Transaction", L""},
    };
    for (const auto& c : cases) {
        // Adds the class name to a failure message, since the rows share the same checks.
        SCOPED_TRACE(c.className);
        // Jobs are looked up by class name, not by id. A missing one ends the whole test at the
        // ASSERT, so the rows behind it go unchecked.
        CXact* job = JobByName(*benchmark, c.className);
        ASSERT_TRUE(job);
        EXPECT_EQ(job->GetName(), c.caption);
        EXPECT_EQ(job->GetDescription(), c.description);
        EXPECT_EQ(job->GetExecuteSQL(), c.sql);
    }
}

}  // namespace
