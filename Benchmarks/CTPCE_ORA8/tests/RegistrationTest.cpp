// The plug-in as the core sees it: entry point, benchmark identity, the jobs
// RegisterTransactions adds in their order, and the class records of every
// job class, added or not.
#include "TPCEOraTestSupport.h"

#include "BenchmarkJobs.h"
#include "CDS_TPCE.h"
#include "KXC_ORA8_DDL.h"

#include <set>

namespace {

using tpceora::Create;
using tpceora::JobById;

// Builds a new benchmark and lets it register its jobs: 0 for `all` gives only the workload, 1
// adds the schema and load jobs as well. The result is null when no benchmark could be made, so
// callers assert on it before they look at the jobs.
std::unique_ptr<PDNBenchmark> Benchmark(int all)
{
    std::unique_ptr<PDNBenchmark> benchmark(tpceora::NewBenchmark());
    if (benchmark)
        benchmark->RegisterTransactions(all);
    return benchmark;
}

// Keeps the order GetXacts returns, so comparing two of these lists checks the registration order
// as well as the membership.
std::vector<int> Ids(PDNBenchmark& benchmark)
{
    std::vector<int> ids;
    for (CXact* job : benchmark.GetXacts())
        ids.push_back(job->GetXactID());
    return ids;
}

// The second argument is a count, not the last id: Range(801, 10) gives 801 to 810, and Range(330,
// 33) ends at 362.
std::vector<int> Range(int first, int count)
{
    std::vector<int> ids;
    for (int i = 0; i < count; ++i)
        ids.push_back(first + i);
    return ids;
}

// Joins the lists as they come, without sorting or dropping duplicates, so an id listed twice
// would show up as a longer expected list.
std::vector<int> Concat(std::initializer_list<std::vector<int>> parts)
{
    std::vector<int> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The transactions (801-810) head the workload.
const std::vector<int> kTransactions = Range(801, 10);
// The 31 refresh ids in registration order, which is not numeric: 918 and 925 come between 913 and
// 914, and 932 comes before 931. 930 is missing because the benchmark does not add that job.
const std::vector<int> kRefresh = {901, 902, 903, 904, 905, 906, 907, 908, 909, 910, 911, 912, 913, 918, 925, 914,
                                   915, 916, 917, 919, 920, 921, 922, 923, 924, 926, 927, 928, 929, 932, 931};

}  // namespace

// Checks the ids and names under which the benchmark presents itself, and that its data set really
// is a CDS_TPCE, by a dynamic_cast that would give null for another type.
TEST(TPCEOraRegistration, Identity)
{
    std::unique_ptr<PDNBenchmark> benchmark(tpceora::NewBenchmark());
    ASSERT_TRUE(benchmark);
    EXPECT_EQ(benchmark->GetBenchmarkID(), 15);
    EXPECT_EQ(benchmark->GetDriverID(), 9);
    EXPECT_EQ(benchmark->GetName(), L"TPC-E");
    EXPECT_EQ(wxString(benchmark->GetClassInfo()->GetClassName()), "CTPCE_ORA8");
    EXPECT_EQ(wxString(benchmark->GetClassInfo()->GetBaseClassName1()), "PDNBenchmark");
    EXPECT_NE(dynamic_cast<CDS_TPCE*>(benchmark->m_pDataSet), nullptr);
    EXPECT_EQ(benchmark->GetBenchmarkObjects().GetSize(), 0);
    // The entry point is fetched by name from the plug-in, as a host would do it. Called with a
    // null pointer it has to return false.
    auto entry = tpceora::Plugin().GetEntry<PFN_GetBenchmarkClassInfo>("GetBenchmarkClassInfo");
    ASSERT_TRUE(entry);
    EXPECT_FALSE(entry(nullptr));
}

TEST(TPCEOraRegistration, JobsInTheirOrder)
{
    // Both registrations must begin with this list: with 0 it is everything, with 1 the remaining
    // jobs follow it.
    const std::vector<int> workload = Concat({kTransactions, kRefresh});
    std::unique_ptr<PDNBenchmark> some = Benchmark(0);
    ASSERT_TRUE(some);
    EXPECT_EQ(Ids(*some), workload);

    std::unique_ptr<PDNBenchmark> all = Benchmark(1);
    ASSERT_TRUE(all);
    // The load jobs, again not in numeric order. 452, which truncates E_HOLDING_HISTORY, stands
    // before 406, which loads it; the other way round, a run in list order would empty the table
    // after filling it.
    const std::vector<int> loads = {412, 413, 418, 422, 424, 428, 431, 432, 433, 402, 404, 430, 410, 419, 420, 421,
                                    423, 425, 426, 427, 429, 414, 417, 415, 405, 411, 416, 451, 452, 406, 403, 409};
    // The secondary indexes, where 325, the third index on E_TRADE, sits between 306 and 307
    // instead of at the end.
    const std::vector<int> secondary = {301, 302, 303, 304, 305, 306, 325, 307, 308, 309, 310, 311, 312,
                                        313, 314, 315, 316, 317, 318, 319, 320, 321, 322, 323, 324};
    // After the workload come create table, load, secondary index, primary index and create types,
    // then the table drops, and last the drop of the types.
    const std::vector<int> expected = Concat({workload, Range(101, 33), loads, secondary, Range(330, 33), {230},
                                              Range(501, 33), {630}});
    EXPECT_EQ(Ids(*all), expected);
    // 189 is 31 refresh, 33 create table, 32 load, 25 secondary index, 33 primary index, 1 create
    // types, 33 drop table and 1 drop types. A job added to the lists above has to be counted here
    // too.
    EXPECT_EQ(expected.size(), kTransactions.size() + 189u);
    const std::vector<int> ids = Ids(*all);
    // A set drops repeats, so equal sizes mean that no id is registered twice and a lookup by id
    // is unambiguous.
    EXPECT_EQ(std::set<int>(ids.begin(), ids.end()).size(), ids.size());
    // 930, 401, 407 and 408 belong to classes that can still be created by name. 701 and 730 are
    // numbers of the drop-index range, 400 above 301 and 330.
    for (int absent : {930, 401, 407, 408, 701, 730})
        EXPECT_EQ(JobById(*all, absent), nullptr) << absent;
}

TEST(TPCEOraRegistration, KindsAndCaptions)
{
    std::unique_ptr<PDNBenchmark> all = Benchmark(1);
    ASSERT_TRUE(all);
    // Samples from each kind of job. The captions are compared exactly, so the trailing blank of
    // "Load E_CHARGE Table " and the spelling of "Refresh E_HOLDING_HISOTRY" are part of what is
    // fixed here.
    const struct {
        int id;
        int kind;
        const wchar_t* name;
        const wchar_t* description;     // null: as the core leaves it
    } cases[] = {
        {101, CREATE_TABLE, L"Create E_ACCOUNT_PERMISSION Table", L"Create E_ACCOUNT_PERMISSION Table"},
        {533, DROP_TABLE, L"Drop E_ZIP_CODE Table", L"Drop E_ZIP_CODE Table"},
        {304, CREATE_INDEX, L"Create E_TRADE_TYPE Index 1", L"Create E_TRADE_TYPE Index 1"},
        {325, CREATE_INDEX, L"Create E_TRADE Index 3", L"Create E_TRADE Index 3"},
        {341, CREATE_INDEX, L"Create E_CASH_TRANSACTION Primary Index", L"Create E_CASH_TRANSACTION Primary Index"},
        {230, CREATE_SP, L"Create TPC-E Types", L"Create the types used for the TPC-E"},
        {630, DROP_SP, L"Drop Types", L"Drop Types"},
        {412, LOAD_TABLE, L"Load E_CHARGE Table ", L"Load E_CHARGE Table "},
        {417, LOAD_TABLE, L"Load E_TRADE_REQUEST Table", L"Load E_TRADE_REQUEST Table"},
        {406, LOAD_TABLE, L"Load E_HOLDING_HISTORY Table ", L"Load E_HOLDING_HISTORY Table "},
        {451, LOAD_TABLE, L"Truncate E_HOLDING Table", nullptr},
        {452, LOAD_TABLE, L"Truncate E_HOLDING_HISTORY Table", nullptr},
        {901, TRANSACTION, L"Refresh E_CHARGE", nullptr},
        {902, TRANSACTION, L"Refresh E_COMMISSION_RATE", nullptr},
        {918, TRANSACTION, L"Refresh E_DAILY_MARKET", nullptr},
        {932, TRANSACTION, L"Refresh E_HOLDING_HISOTRY", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        CXact* job = JobById(*all, c.id);
        ASSERT_TRUE(job);
        EXPECT_EQ(job->GetTransactionType(), c.kind);
        EXPECT_EQ(job->GetName(), c.name);
        // A null description is skipped, not expected to be empty.
        if (c.description) {
            EXPECT_EQ(job->GetDescription(), c.description);
        }
    }
    for (int id : kRefresh)
        EXPECT_EQ(JobById(*all, id)->GetTransactionType(), TRANSACTION) << id;
}

// Every registered job has a record under its class name with the recorded
// base the core expects, whose factory makes the same job.
TEST(TPCEOraRegistration, ClassRecordsCreateTheSameJobs)
{
    std::unique_ptr<PDNBenchmark> all = Benchmark(1);
    ASSERT_TRUE(all);
    // The callback names the recorded base for each job. 451 has the truncate prefix and an id
    // outside 901 to 909, so it gives CTPCE_Refresh_Base_ORA8; 902 gives
    // CTPCE_Refresh_FixedTable_ORA8; names with neither prefix give CXact.
    kxtest::ExpectClassRecordsCreateTheSameJobs(*all, [](const wxString& name, CXact& job) {
        if (!name.StartsWith("CTPCE_Refresh_") && !name.StartsWith("CXact_Truncate_"))
            return wxString("CXact");
        return wxString(job.GetXactID() >= 901 && job.GetXactID() <= 909 ? "CTPCE_Refresh_FixedTable_ORA8"
                                                                         : "CTPCE_Refresh_Base_ORA8");
    });
}

// The classes the benchmark never adds exist by class name, under their
// names as recorded, misspellings included.
TEST(TPCEOraRegistration, ClassesByNameOnly)
{
    // 902, 918 and 341 are registered as well and are listed for the spelling of their class
    // names; the other ids are not added by the benchmark. The two refresh base classes can also
    // be created, with id 0 and kind UNKNOWN.
    const struct {
        const wchar_t* name;
        int id;
        int kind;
        const wchar_t* base;
    } cases[] = {
        {L"CXact_Load_E_ACCOUNT_PERMISSION_ORA8", 401, LOAD_TABLE, L"CXact"},
        {L"CXact_Load_E_HOLDING_SUMMARY_ORA8", 407, LOAD_TABLE, L"CXact"},
        {L"CXact_Load_E_WATCH_ITEM_ORA8", 408, LOAD_TABLE, L"CXact"},
        {L"CTPCE_Refresh_E_HoldingSummary_ORA8", 930, TRANSACTION, L"CTPCE_Refresh_Base_ORA8"},
        {L"CTPCE_Refresh_Base_ORA8", 0, UNKNOWN, L"CXact"},
        {L"CTPCE_Refresh_FixedTable_ORA8", 0, UNKNOWN, L"CTPCE_Refresh_Base_ORA8"},
        {L"CTPCE_Refresh_E_Dialy_Market_ORA8", 918, TRANSACTION, L"CTPCE_Refresh_Base_ORA8"},
        {L"CTPCE_Refresh_E_Commision_Rate_ORA8", 902, TRANSACTION, L"CTPCE_Refresh_FixedTable_ORA8"},
        {L"CXact_Create_CRASHTRANSACTION_PK_ORA8", 341, CREATE_INDEX, L"CXact"},
        {L"CXact_Drop_CRASHTRANSACTION_PK_ORA8", 741, DROP_INDEX, L"CXact"},
        {L"CXact_Drop_COMMISSION_RATE_PK_ORA8", 731, DROP_INDEX, L"CXact"},
        {L"CXact_Drop_TRADE_TYPE_I1_ORA8", 704, DROP_INDEX, L"CXact"},
        {L"CXact_Drop_TRADE_I3_ORA8", 725, DROP_INDEX, L"CXact"},
        {L"CXact_Drop_WATCHLIST_PK_ORA8", 762, DROP_INDEX, L"CXact"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(wxString(c.name).ToStdString());
        std::unique_ptr<CXact> job = Create(c.name);
        ASSERT_TRUE(job);
        EXPECT_EQ(job->GetXactID(), c.id);
        EXPECT_EQ(job->GetTransactionType(), c.kind);
        EXPECT_EQ(wxString(job->GetClassInfo()->GetBaseClassName1()), c.base);
    }
    // The regular spellings find no class. Renaming a class would therefore break whoever creates
    // it by its recorded name.
    EXPECT_FALSE(Create(L"CXact_Create_CASHTRANSACTION_PK_ORA8"));
    EXPECT_FALSE(Create(L"CTPCE_Refresh_E_Daily_Market_ORA8"));
}

// The 58 drop-index jobs: id 400 above their index's, "DROP INDEX <name>",
// both captions alike.
TEST(TPCEOraRegistration, DropIndexJobsByName)
{
    // Each stem yields a create and a drop class name, so it must match the class spelling,
    // CRASHTRANSACTION included. The first 25 are secondary indexes, the other 33 primary ones.
    const char* const stems[] = {
        "INDUSTRY_I1", "INDUSTRY_I2", "SECTOR_I1", "TRADE_TYPE_I1", "TRADE_I1", "TRADE_I2", "BROKER_I1",
        "BROKER_I2", "HOLDING_I1", "HOLDING_HISTORY_I1", "TRADE_REQUEST_I1", "TRADE_REQUEST_I2", "COMPANY_I1",
        "COMPANY_I2", "COMPANY_COMPETITOR_I1", "CUSTOMER_I1", "CUSTOMER_I2", "CUSTOMER_ACCOUNT_I1",
        "CUSTOMER_ACCOUNT_I2", "CUSTOMER_ACCOUNT_I3", "DAILY_MARKET_I1", "SECURITY_I1", "SECURITY_I2",
        "WATCH_LIST_I1", "TRADE_I3", "CHARGE_PK", "COMMISSION_RATE_PK", "EXCHANGE_PK", "INDUSTRY_PK", "SECTOR_PK",
        "STATUSTYPE_PK", "TAXRATE_PK", "TRADETYPE_PK", "ZIPCODE_PK", "BROKER_PK", "TRADEHISTORY_PK",
        "CRASHTRANSACTION_PK", "SETTLEMENT_PK", "HOLDING_PK", "HOLDINGHISTORY_PK", "HOLDINGSUMMARY_PK", "TRADE_PK",
        "TRADEREQUEST_PK", "ACCOUNTPERMISSION_PK", "ADDRESS_PK", "COMPANY_PK", "COMPANYCOMPETITOR_PK",
        "CUSTOMER_PK", "CUSTOMERACCOUNT_PK", "CUSTOMERTAXRATE_PK", "DAILYMARKET_PK", "FINANCIAL_PK",
        "LASTTRADE_PK", "NEWSITEM_PK", "NEWSXREF_PK", "SECURITY_PK", "WATCHITEM_PK", "WATCHLIST_PK"};
    ASSERT_EQ(std::size(stems), 58u);
    std::set<int> ids;
    for (const char* stem : stems) {
        SCOPED_TRACE(stem);
        std::unique_ptr<CXact> create = Create(wxString("CXact_Create_") + stem + "_ORA8");
        std::unique_ptr<CXact> drop = Create(wxString("CXact_Drop_") + stem + "_ORA8");
        ASSERT_TRUE(create && drop);
        // For example, TRADE_TYPE_I1 is created by job 304 and dropped by job 704.
        EXPECT_EQ(drop->GetXactID(), create->GetXactID() + 400);
        EXPECT_EQ(drop->GetTransactionType(), DROP_INDEX);
        EXPECT_EQ(drop->GetName(), drop->GetDescription());
        // "Create <T> ..." becomes "Drop <T> ...".
        EXPECT_EQ(U8(drop->GetName()), "Drop" + U8(create->GetName()).substr(6));
        // Takes the index name from the create text: it starts 6 characters after the find
        // position of "INDEX " and runs to the next blank. In "CREATE UNIQUE INDEX
        // E_TRADE_TYPE_INDX ON ..." the word is at 14, so the name starts at 20.
        const std::string created = U8(create->GetExecuteSQL());
        const size_t start = created.find("INDEX ") + 6;
        const std::string name = created.substr(start, created.find(' ', start) - start);
        // The statement is read from the member because a drop job publishes no text through
        // GetExecuteSQL, as the next check confirms.
        EXPECT_EQ(U8(static_cast<CXact_StatementBase_ORA8&>(*drop).m_szSQL), "DROP INDEX " + name);
        EXPECT_EQ(drop->GetExecuteSQL(), L"");
        ids.insert(create->GetXactID());
    }
    // 301 to 362 spans 62 numbers, so 58 distinct ids leave four unused; 326 and 329 must be among
    // them.
    EXPECT_EQ(ids.size(), 58u);
    EXPECT_EQ(*ids.begin(), 301);
    EXPECT_EQ(*ids.rbegin(), 362);
    EXPECT_EQ(ids.count(326) + ids.count(329), 0u);
}
