// The plug-in as the core sees it: entry point, benchmark identity and
// objects, the jobs RegisterTransactions adds, their class records.
#include "TPCHOraTestSupport.h"

#include "BenchmarkJobs.h"
#include "KXBenchmarkObjects.h"
#include "PDNDataset.h"

#include <wx/object.h>

namespace {

using kxtest::Concat;
using kxtest::Ids;
using kxtest::Range;

// Returns a new benchmark with its jobs registered, owned by the caller. With all as 0 it holds
// the queries and refresh jobs; with 1 the create, load, index and drop jobs follow them. The
// result may be null, so callers assert it before use.
std::unique_ptr<PDNBenchmark> Registered(int all)
{
    // A null benchmark is handed back as it is, because a fatal ASSERT cannot be used in a
    // function that returns a value.
    std::unique_ptr<PDNBenchmark> benchmark(tpchora::NewBenchmark());
    if (benchmark) {
        EXPECT_TRUE(benchmark->RegisterTransactions(all));
    }
    return benchmark;
}

}  // namespace

TEST(TPCHOraRegistration, IdentityAndBenchmarkObjects)
{
    std::unique_ptr<PDNBenchmark> benchmark(tpchora::NewBenchmark());
    ASSERT_TRUE(benchmark);
    EXPECT_EQ(benchmark->GetBenchmarkID(), 14);
    EXPECT_EQ(benchmark->GetDriverID(), 9);
    EXPECT_EQ(benchmark->GetName(), L"TPC-H");
    EXPECT_EQ(wxString(benchmark->GetClassInfo()->GetClassName()), "CTPCH_ORA8");
    EXPECT_EQ(wxString(benchmark->GetClassInfo()->GetBaseClassName1()), "PDNBenchmark");
    ASSERT_NE(benchmark->m_pDataSet, nullptr);
    EXPECT_EQ(benchmark->m_pDataSet->GetTableCount(), 8);

    // The last three numbers of a row are job ids: create, drop and load, as 101, 601 and 401 for
    // H_Part. An index has no load job and carries -1 there, and its row count is 0. These ids
    // must agree with the ones the next test expects from RegisterTransactions.
    kxtest::ExpectObjects(*benchmark, {
        {L"H_Part", 200000, 155, 0x40000040, 101, 601, 401},
        {L"H_Supplier", 10000, 159, 0x40000040, 102, 602, 402},
        {L"H_Partsupp", 800000, 144, 0x40000040, 103, 603, 403},
        {L"H_Customer", 150000, 179, 0x40000040, 104, 604, 404},
        {L"H_Order", 1500000, 104, 0x40000040, 105, 605, 405},
        {L"H_Lineitem", 6001215, 112, 0x40000040, 106, 606, 406},
        {L"H_Nation", 25, 128, 0x40, 107, 607, 407},
        {L"H_Region", 5, 124, 0x40, 108, 608, 408},
        {L"H_lineitem_idx1", 0, 0, 128, 301, 801, -1},
        {L"H_orders_idx1", 0, 0, 128, 310, 810, -1},
        {L"H_partsupp_idx1", 0, 0, 128, 320, 820, -1},
        {L"H_customer_idx1", 0, 0, 128, 330, 830, -1},
    });
}

TEST(TPCHOraRegistration, JobsInOrderWithTheirKinds)
{
    // The order is part of the expectation: the refresh of H_Order, 905, comes last, after 908.
    // Range takes a first id and a count, so Range(501, 22) ends at 522.
    const std::vector<int> workload = Concat({Range(501, 22), {901, 902, 903, 904, 906, 907, 908, 905}});
    std::unique_ptr<PDNBenchmark> queries = Registered(0);
    ASSERT_TRUE(queries);
    EXPECT_EQ(Ids(*queries), workload);

    std::unique_ptr<PDNBenchmark> all = Registered(1);
    ASSERT_TRUE(all);
    EXPECT_EQ(Ids(*all), Concat({workload, Range(101, 8), Range(401, 8), {301, 310, 320, 330}, Range(601, 8),
                                 {801, 810, 820, 830}}));
    // Every registration makes jobs of its own.
    std::unique_ptr<PDNBenchmark> again = Registered(1);
    // Both benchmarks are still alive here, so differing addresses prove that the two first jobs
    // are separate objects.
    EXPECT_NE(again->GetXacts().GetAt(0), all->GetXacts().GetAt(0));

    // Indexed by the hundreds of the job id: 310 / 100 = 3 gives CREATE_INDEX and 905 / 100 = 9
    // gives TRANSACTION. The zeros fill hundreds that hold no job. Ids must stay below 1000, or
    // the table needs more entries.
    const int kinds[10] = {0, CREATE_TABLE, 0, CREATE_INDEX, LOAD_TABLE, QUERY, DROP_TABLE, 0, DROP_INDEX,
                           TRANSACTION};
    for (CXact* job : all->GetXacts()) {
        const int id = job->GetXactID();
        EXPECT_EQ(job->GetTransactionType(), kinds[id / 100]) << id;
        EXPECT_FALSE(job->GetName().IsEmpty()) << id;
    }
}

// Every job has a record under its class name whose factory makes a job of
// the same id, kind, captions and text.
TEST(TPCHOraRegistration, ClassRecordsCreateTheSameJobs)
{
    std::unique_ptr<PDNBenchmark> benchmark = Registered(1);
    ASSERT_TRUE(benchmark);
    kxtest::ExpectClassRecordsCreateTheSameJobs(*benchmark, "CTPCH_Refresh_", "CTPCH_Refresh_Base_ORA8");
    // The refresh base class is looked up by name in the wxWidgets class registry, which gives
    // null for an unregistered name, hence the assertion before its parent is read.
    const wxClassInfo* base = wxClassInfo::FindClass("CTPCH_Refresh_Base_ORA8");
    ASSERT_TRUE(base);
    EXPECT_EQ(wxString(base->GetBaseClassName1()), "CXact");
}

// Class names and captions of one job of each family.
TEST(TPCHOraRegistration, NamesAndCaptions)
{
    std::unique_ptr<PDNBenchmark> benchmark = Registered(1);
    ASSERT_TRUE(benchmark);
    // A null description is not compared with a text; the loop then only requires more than 100
    // characters, which suits the long query descriptions. The empty string of the refresh jobs is
    // not null, so their description must be exactly empty.
    const struct {
        int id;
        const char* cls;
        const wchar_t* name;
        const wchar_t* description;   // null: as the name
    } cases[] = {
        {502, "CXact_H_Q2_ORA8", L"Minimum Cost Supplier Query  (Q2)", nullptr},
        {522, "CXact_H_Q22_ORA8", L"Global Sales Opportunity Query (Q22)", nullptr},
        {905, "CTPCH_Refresh_H_Order_ORA8", L"Refresh H_Order", L""},
        {903, "CTPCH_Refresh_H_Partsupp_ORA8", L"Refresh H_Partsupp", L""},
        {101, "CXact_Create_H_Part_ORA8", L"Create H_Part Table", L"Create H_Part Table"},
        {408, "CXact_Init_H_Region_ORA8", L"Load H_Region Table", L"Load H_Region Table"},
        {606, "CXact_Delete_H_lineitem_ORA8", L"Drop table H_Lineitem", L"Drop table H_Lineitem"},
        {310, "CXact_Create_H_Orders_Index_1_ORA8", L"Create index orders_idx1",
         L"Create unique index in H_Order table on (o_orderkey)"},
        {320, "CXact_Create_H_Partsupp_Index_1_ORA8", L"Create index partsupp_idx1",
         L"Create unique index on H_Partsupp table on (ps_partkey,ps_suppkey)"},
        {830, "CXact_Drop_H_Customer_Index_1_ORA8", L"Drop index customer_idx1", L"Drop index H_customer_idx1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        // The job is found by class name and its id checked afterwards, so a class registered
        // under another job's id fails here.
        CXact* job = kxtest::JobByName(*benchmark, c.cls);
        ASSERT_TRUE(job);
        EXPECT_EQ(job->GetXactID(), c.id);
        EXPECT_EQ(job->GetName(), c.name);
        if (c.description)
            EXPECT_EQ(job->GetDescription(), c.description);
        else
            EXPECT_GT(job->GetDescription().GetLength(), 100);
    }
}
