// The plug-in as the core sees it: entry point, benchmark identity, the jobs
// RegisterTransactions adds in their order, and the class records.
#include "TPCEPgTestSupport.h"
#include "BenchmarkJobs.h"

#include "CDS_TPCE.h"

#include <wx/object.h>

#include <set>

namespace {

// The flag picks how much RegisterTransactions adds: 0 gives the workload and refresh jobs only, 1
// adds the table, index, load and drop jobs as well. JobsInTheirOrder pins both lists.
std::unique_ptr<PDNBenchmark> Benchmark(int all)
{
    std::unique_ptr<PDNBenchmark> benchmark(tpcepg::NewBenchmark());
    // A null benchmark is passed back unregistered, so callers assert the result before they use
    // it.
    if (benchmark)
        benchmark->RegisterTransactions(all);
    return benchmark;
}

// The order counts as much as the ids, because JobsInTheirOrder compares vectors position by
// position: 918 and 925 come before 914, and 932 before 931. The list holds 31 ids and leaves out
// 930, which has a class record but is not registered.
const std::vector<int> kRefresh = {901, 902, 903, 904, 905, 906, 907, 908, 909, 910, 911, 912, 913, 918, 925, 914,
                                   915, 916, 917, 919, 920, 921, 922, 923, 924, 926, 927, 928, 929, 932, 931};

// Returns the first job with this id, or null. One match is enough because JobsInTheirOrder checks
// that no id occurs twice. The tests use the pointer while their benchmark is alive and do not
// delete it.
CXact* JobById(PDNBenchmark& benchmark, int id)
{
    for (CXact* job : benchmark.GetXacts())
        if (job->GetXactID() == id)
            return job;
    return nullptr;
}

// Makes a job from its wxWidgets class record alone, with no benchmark involved; the caller owns
// it. An unknown name gives null. The static_cast is unchecked, so className must name a class
// derived from CXact.
std::unique_ptr<CXact> Create(const wchar_t* className)
{
    const wxClassInfo* info = wxClassInfo::FindClass(className);
    return std::unique_ptr<CXact>(info ? static_cast<CXact*>(info->CreateObject()) : nullptr);
}

}  // namespace

TEST(TPCEPgRegistration, Identity)
{
    // Made without RegisterTransactions, so the values below must already hold on a newly made
    // benchmark.
    std::unique_ptr<PDNBenchmark> benchmark(tpcepg::NewBenchmark());
    ASSERT_TRUE(benchmark);
    EXPECT_EQ(benchmark->GetBenchmarkID(), 15);
    EXPECT_EQ(benchmark->GetDriverID(), 21);
    EXPECT_EQ(benchmark->GetName(), L"TPC-E");
    EXPECT_EQ(wxString(benchmark->GetClassInfo()->GetClassName()), "CTPCE_PostgreSQL");
    EXPECT_TRUE(benchmark->IsKindOf(wxClassInfo::FindClass(L"PDNBenchmark")));
    // The cast yields null both for a missing data set and for one of another type, so this one
    // check covers both cases.
    EXPECT_NE(dynamic_cast<CDS_TPCE*>(benchmark->m_pDataSet), nullptr);
    EXPECT_EQ(benchmark->GetBenchmarkObjects().GetSize(), 0);
}

TEST(TPCEPgRegistration, JobsInTheirOrder)
{
    // Ids 801 to 810, then the 31 refresh ids: 41 in all. The full registration must begin with
    // this same sequence.
    const std::vector<int> workload = kxtest::Concat({kxtest::Range(801, 10), kRefresh});
    std::unique_ptr<PDNBenchmark> some = Benchmark(0);
    ASSERT_TRUE(some);
    EXPECT_EQ(kxtest::Ids(*some), workload);

    std::unique_ptr<PDNBenchmark> all = Benchmark(1);
    ASSERT_TRUE(all);
    // Not plain ascending order: 325 stands between 306 and 307. A new index job has to be entered
    // here at its registration position, not by its number.
    const std::vector<int> secondary = {301, 302, 303, 304, 305, 306, 325, 307, 308, 309, 310, 311, 312,
                                        313, 314, 315, 316, 317, 318, 319, 320, 321, 322, 323, 324};
    // The drops do not mirror the creation order: 721 comes last, after 725, while 325 sits early
    // in the list above.
    const std::vector<int> dropSecondary = {701, 702, 703, 704, 705, 706, 707, 708, 709, 710, 711, 712, 713,
                                            714, 715, 716, 717, 718, 719, 720, 722, 723, 724, 725, 721};
    // These are 29 of the ids 401 to 433; the missing four, 401, 405, 407 and 408, are checked as
    // absent below.
    const std::vector<int> loads = {412, 413, 418, 422, 424, 428, 431, 432, 433, 402, 404, 403, 430, 410, 419,
                                    420, 421, 423, 425, 426, 427, 429, 409, 411, 406, 414, 415, 416, 417};
    // The groups add up as 41 workload, 33 create table, 25 secondary index, 33 primary index, 25
    // and 33 index drops, 29 loads and 33 table drops, which makes 252.
    const std::vector<int> expected = kxtest::Concat({workload, kxtest::Range(101, 33), secondary, kxtest::Range(330, 33), dropSecondary,
                                              kxtest::Range(730, 33), loads, kxtest::Range(501, 33)});
    EXPECT_EQ(kxtest::Ids(*all), expected);
    // The literal sizes guard the lists in this test: an id dropped by mistake from both a list
    // and the registration would still compare equal above, but changes the count.
    EXPECT_EQ(workload.size(), 41u);
    EXPECT_EQ(expected.size(), 252u);
    const std::vector<int> ids = kxtest::Ids(*all);
    // A set discards repeats, so equal sizes mean that every id is unique, which JobById relies
    // on.
    EXPECT_EQ(std::set<int>(ids.begin(), ids.end()).size(), ids.size());
    for (int absent : {930, 451, 452, 401, 405, 407, 408})
        EXPECT_EQ(JobById(*all, absent), nullptr) << absent;
}

TEST(TPCEPgRegistration, KindsAndCaptions)
{
    std::unique_ptr<PDNBenchmark> all = Benchmark(1);
    ASSERT_TRUE(all);
    // A sample from each kind of job, not the full list. Captions are compared exactly, so the
    // space at the end of the caption for 412 is part of the expected value, while 417 has none.
    const struct {
        int id;
        int kind;
        const wchar_t* caption;
    } cases[] = {
        {101, CREATE_TABLE, L"Create E_ACCOUNT_PERMISSION Table"},
        {533, DROP_TABLE, L"Delete E_ZIP_CODE Table"},
        {304, CREATE_INDEX, L"Create E_TRADE_TYPE Index 1"},
        {741, DROP_INDEX, L"Drop E_CASH_TRANSACTION Primary Index"},
        {412, LOAD_TABLE, L"Load E_CHARGE Table "},
        {417, LOAD_TABLE, L"Load E_TRADE_REQUEST Table"},
        {801, randomTRANSACTION, L"Broker-Volume Transaction"},
        {802, randomTRANSACTION, L"CustomerPosition Transaction"},
        {803, randomTRANSACTION, L"MarketFeed Transaction"},
        {806, randomTRANSACTION, L"TradeLookup Transaction"},
        {810, randomTRANSACTION, L"TradeUpdate Transaction"},
        {901, TRANSACTION, L"Refresh E_CHARGE"},
        {902, TRANSACTION, L"Refresh E_COMMISSION_RATE"},
        {932, TRANSACTION, L"Refresh E_HOLDING_HISOTRY, E_HOLDING, E_HOLDING_SUMMARY"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        CXact* job = JobById(*all, c.id);
        // Ends the test on a missing id, since the checks after it dereference the job.
        ASSERT_TRUE(job);
        EXPECT_EQ(job->GetTransactionType(), c.kind);
        EXPECT_EQ(job->GetName(), c.caption);
        // Schema, load and workload jobs carry the caption twice.
        if (c.kind != TRANSACTION) {
            EXPECT_EQ(job->GetDescription(), c.caption);
        }
    }
    // The table samples only three refresh jobs; this covers the kind of all 31. They are
    // TRANSACTION, unlike the workload jobs, which are randomTRANSACTION.
    for (int id : kRefresh)
        EXPECT_EQ(JobById(*all, id)->GetTransactionType(), TRANSACTION) << id;
}

TEST(TPCEPgRegistration, BuiltInStatements)
{
    std::unique_ptr<PDNBenchmark> all = Benchmark(1);
    ASSERT_TRUE(all);
    // The whole text must match, tabs and trailing space included. The adjacent literals join into
    // one string, so the line breaks here add nothing to it.
    EXPECT_EQ(JobById(*all, 102)->GetExecuteSQL(),
              L"CREATE TABLE E_CUSTOMER (C_ID\t\tNUMERIC(11) NOT NULL,C_TAX_ID\tCHAR(20) NOT NULL, "
              L"C_ST_ID\t\tCHAR(4) NOT NULL, C_L_NAME\tCHAR(30) NOT NULL, C_F_NAME\tCHAR(30) NOT NULL, "
              L"C_M_NAME\tCHAR(1), C_GNDR\t\tCHAR(1), C_TIER\t\tNUMERIC(1) NOT NULL, C_DOB\t\tTIMESTAMP NOT NULL, "
              L"C_AD_ID\t\tNUMERIC(11) NOT NULL, C_CTRY_1\tCHAR(3), C_AREA_1\tCHAR(3), C_LOCAL_1\tCHAR(10), "
              L"C_EXT_1\t\tCHAR(5), C_CTRY_2\tCHAR(3), C_AREA_2\tCHAR(3), C_LOCAL_2\tCHAR(10), C_EXT_2\t\tCHAR(5), "
              L"C_CTRY_3\tCHAR(3), C_AREA_3\tCHAR(3), C_LOCAL_3\tCHAR(10), C_EXT_3\t\tCHAR(5), "
              L"C_EMAIL_1\tCHAR(50), C_EMAIL_2\tCHAR(50) ) ");
    EXPECT_EQ(JobById(*all, 115)->GetExecuteSQL(),
              L"CREATE TABLE E_TRADE (T_ID\t\tNUMERIC(15) NOT NULL, T_DTS\t\tTIMESTAMP NOT NULL, "
              L"T_ST_ID\t\tCHAR(4) NOT NULL, T_TT_ID\t\tCHAR(3) NOT NULL, T_IS_CASH\tCHAR(1) NOT NULL, "
              L"T_S_SYMB\tCHAR(15) NOT NULL, T_QTY\t\tNUMERIC(9) NOT NULL, T_BID_PRICE\t\tNUMERIC(8,2) NOT NULL, "
              L"T_CA_ID\t\t\tNUMERIC(11) NOT NULL, T_EXEC_NAME\t\tCHAR(64) NOT NULL, "
              L"T_TRADE_PRICE\tNUMERIC(8,2)  NULL, T_CHRG\t\tNUMERIC(10,2) NOT NULL, "
              L"T_COMM\t\tNUMERIC(10,2) NOT NULL, T_TAX\t\tNUMERIC(10,2) NOT NULL, T_LIFO\t\tCHAR(1) NOT NULL )");
    EXPECT_EQ(JobById(*all, 107)->GetExecuteSQL(),
              L"CREATE TABLE E_HOLDING_SUMMARY (HS_CA_ID\tNUMERIC(11) NOT NULL, HS_S_SYMB\tCHAR(15) NOT NULL, "
              L"HS_QTY\t\tNUMERIC(9) NOT NULL )");
    EXPECT_EQ(JobById(*all, 114)->GetExecuteSQL(),
              L"CREATE TABLE E_SETTLEMENT (SE_T_ID\t\tNUMERIC(15) NOT NULL, SE_CASH_TYPE CHAR(40) NOT NULL, "
              L"SE_CASH_DUE_DATE\tTIMESTAMP NOT NULL, SE_AMT\t\tNUMERIC(10, 2) NOT NULL ) ");
    EXPECT_EQ(JobById(*all, 315)->GetExecuteSQL(),
              L"CREATE INDEX E_COMPANY_COMPETITOR_INDX1 ON E_COMPANY_COMPETITOR(CP_CO_ID)");
    // Primary keys are not part of the CREATE TABLE texts above; a separate job creates each as a
    // unique index. Id 348 lies in the primary index group, 330 to 362, whereas 315 above is a
    // secondary index without UNIQUE.
    EXPECT_EQ(JobById(*all, 348)->GetExecuteSQL(),
              L"CREATE UNIQUE INDEX PK_E_ACCOUNT_PERMISSION ON E_ACCOUNT_PERMISSION(AP_CA_ID, AP_TAX_ID)");
    // Drop and load jobs report no text.
    for (int id : {501, 701, 730, 412, 901})
        EXPECT_EQ(JobById(*all, id)->GetExecuteSQL(), L"") << id;
}

// Every registered job has a record under its class name with the recorded
// base the core expects, whose factory makes the same job; so do the jobs
// the benchmark does not add.
TEST(TPCEPgRegistration, ClassRecordsCreateTheSameJobs)
{
    std::unique_ptr<PDNBenchmark> all = Benchmark(1);
    ASSERT_TRUE(all);
    // The helper gets the expected base from this callback, which is given the class name and the
    // job.
    kxtest::ExpectClassRecordsCreateTheSameJobs(*all, [](const wxString& name, CXact& job) {
        if (!name.StartsWith("CTPCE_Refresh_"))
            return wxString("CXact");
        // Ids 901 to 909 derive from the fixed-table class and later refresh ids directly from the
        // common base: 909 expects the first, 910 the second.
        const bool fixed = job.GetXactID() <= 909;
        return wxString(fixed ? "CTPCE_Refresh_FixedTable_PostgreSQL" : "CTPCE_Refresh_Base_PostgreSQL");
    });
    // Each row states its base outright because the name rule above does not fit here: the two
    // truncate classes lack the refresh prefix yet record the refresh base, and their kind is
    // LOAD_TABLE. The last two rows are the base classes themselves, which can be created too and
    // carry id 0 and kind UNKNOWN.
    const struct {
        const wchar_t* name;
        int id;
        int kind;
        const wchar_t* base;
    } unregistered[] = {
        {L"CXact_Load_E_ACCOUNT_PERMISSION_PostgreSQL", 401, LOAD_TABLE, L"CXact"},
        {L"CXact_Load_E_HOLDING_PostgreSQL", 405, LOAD_TABLE, L"CXact"},
        {L"CXact_Load_E_HOLDING_SUMMARY_PostgreSQL", 407, LOAD_TABLE, L"CXact"},
        {L"CXact_Load_E_WATCH_ITEM_PostgreSQL", 408, LOAD_TABLE, L"CXact"},
        {L"CTPCE_Refresh_E_HoldingSummary_PostgreSQL", 930, TRANSACTION, L"CTPCE_Refresh_Base_PostgreSQL"},
        {L"CXact_Truncate_E_Holding_PostgreSQL", 451, LOAD_TABLE, L"CTPCE_Refresh_Base_PostgreSQL"},
        {L"CXact_Truncate_E_Holding_History_PostgreSQL", 452, LOAD_TABLE, L"CTPCE_Refresh_Base_PostgreSQL"},
        {L"CTPCE_Refresh_FixedTable_PostgreSQL", 0, UNKNOWN, L"CTPCE_Refresh_Base_PostgreSQL"},
        {L"CTPCE_Refresh_Base_PostgreSQL", 0, UNKNOWN, L"CXact"},
    };
    for (const auto& u : unregistered) {
        SCOPED_TRACE(KXString(u.name).ToUTF8());
        std::unique_ptr<CXact> job = Create(u.name);
        ASSERT_TRUE(job);
        EXPECT_EQ(job->GetXactID(), u.id);
        EXPECT_EQ(job->GetTransactionType(), u.kind);
        // Compares only the direct parent in the class record, so the fixed-table class must name
        // the refresh base, not CXact further up.
        EXPECT_EQ(wxString(job->GetClassInfo()->GetBaseClassName1()), wxString(u.base));
    }
    // Dereferenced without a check because the loop above has already asserted that this class can
    // be created.
    EXPECT_EQ(Create(L"CXact_Truncate_E_Holding_PostgreSQL")->GetName(), L"Truncate E_HOLDING Table");
}
