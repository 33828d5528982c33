// The plug-in as the core loads it: entry point, benchmark identity, the
// jobs RegisterTransactions adds and the class records.
#include "KXBenchmark.h"
#include "KXLibrary.h"

#include <gtest/gtest.h>
#include <wx/object.h>

#include <memory>

namespace {

// Loads the plug-in on the first call and keeps it loaded until the program ends. Benchmarks, jobs
// and class records run code that lives in the library, so it must outlast every object a test
// holds.
CKXLibrary& Plugin()
{
    static CKXLibrary library(L"rep_oracle");
    return library;
}

// Returns a benchmark the caller owns, or null after recording a failure. ADD_FAILURE is used
// because the fatal gtest macros need a function returning void; callers therefore assert on the
// pointer before using it.
std::unique_ptr<PDNBenchmark> NewBenchmark()
{
    auto entry = Plugin().GetEntry<PFN_GetBenchmarkClassInfo>("GetBenchmarkClassInfo");
    PDNBenchmark* benchmark = nullptr;
    // The lookup result is tested first, so a missing export is reported rather than called.
    if (!entry || !entry(&benchmark))
        ADD_FAILURE() << "GetBenchmarkClassInfo of librep_oracle: " << KXGetLibraryError().ToUTF8();
    return std::unique_ptr<PDNBenchmark>(benchmark);
}

struct ExpectedJob {
    const wchar_t* className;
    int id;
    int kind;
    const wchar_t* name;
    const wchar_t* description;
    // The base class named in the wx class record, as GetBaseClassName1 returns it.
    const wchar_t* recordedBase;
};

// The order is the order of registration, and positions matter: the three workload jobs must stay
// last, from index 10 on. A job added before them shifts that offset and the count of 13 used
// below.
const ExpectedJob kAllJobs[] = {
    {L"CXact_Create_RepTables", 100, 8, L"Create Replication Tables", L"", L"CXact"},
    {L"CXact_Drop_RepTables", 120, 9, L"Drop Replication Tables", L"", L"CXact"},
    {L"CXact_LoadTable_ORA8", 110, 7, L"Load Replication tables", L"Loading Replication Benchmark tables", L"CXact"},
    {L"CXact_Create_Sequence", 161, 12, L"Create Sequence", L"Create Sequence", L"CXact"},
    {L"CXact_Drop_Sequence", 171, 13, L"Drop Sequence", L"Drop Sequence", L"CXact"},
    {L"CXact_Create_Replication_Properties_Table", 101, 8, L"Create Replication Properties table",
     L"Create Replication Properties Table", L"CXact"},
    {L"CXact_Drop_Replication_Properties_Table", 121, 9, L"Drop Replication Properties Table", L"", L"CXact"},
    {L"CREP_RefreshTable_ORA8", 181, 4, L"Refresh Replication Table", L"", L"CREP_Refresh_Base"},
    {L"CREP_Refresh_Properties_Table", 182, 4, L"Refresh Replication Properties", L"", L"CREP_Refresh_Base"},
    {L"CREP_Refresh_Sequence", 183, 4, L"Refresh Sequence", L"", L"CREP_Refresh_Base"},
    {L"CXact_Insert", 131, 0, L"Insert Transaction", L"Replication benchmark insert transaction", L"CXact"},
    {L"CXact_Update", 141, 0, L"Update Transaction", L"Replication benchmark update transaction", L"CXact"},
    {L"CXact_Delete", 151, 0, L"Delete Transaction", L"Replication benchmark delete transaction", L"CXact"},
};

// Compares the registered jobs with `count` entries from `expected`, position by position. The
// size is asserted first because the loop indexes both lists; a mismatch leaves only this helper,
// not the calling test.
void ExpectJobs(PDNBenchmark& benchmark, const ExpectedJob* expected, int count)
{
    ASSERT_EQ(benchmark.GetXacts().GetSize(), count);
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        CXact* job = benchmark.GetXacts().GetAt(i);
        EXPECT_EQ(KXString(job->GetClassInfo()->GetClassName()), expected[i].className);
        EXPECT_EQ(job->GetXactID(), expected[i].id);
        EXPECT_EQ(job->GetTransactionType(), expected[i].kind);
        EXPECT_EQ(job->GetName(), expected[i].name);
        EXPECT_EQ(job->GetDescription(), expected[i].description);
    }
}

}  // namespace

TEST(RepRegistration, IdentityWithoutBenchmarkObjects)
{
    std::unique_ptr<PDNBenchmark> benchmark = NewBenchmark();
    ASSERT_TRUE(benchmark);
    EXPECT_EQ(benchmark->GetBenchmarkID(), 16);
    EXPECT_EQ(benchmark->GetDriverID(), 9);
    EXPECT_EQ(benchmark->GetName(), L"Replication");
    // The list is empty because nothing has been registered yet; creating the benchmark alone adds
    // no objects.
    EXPECT_EQ(benchmark->GetBenchmarkObjects().GetSize(), 0);
    EXPECT_EQ(KXString(benchmark->GetClassInfo()->GetClassName()), L"CREP_ORA8");
    EXPECT_TRUE(benchmark->IsKindOf(wxClassInfo::FindClass(L"PDNBenchmark")));
}

TEST(RepRegistration, WorkloadAloneOrEveryJobInOrder)
{
    std::unique_ptr<PDNBenchmark> workload = NewBenchmark();
    ASSERT_TRUE(workload);
    // The argument picks the set: 0 registers the insert, update and delete jobs only, 1 registers
    // all 13 with those three at the end.
    EXPECT_TRUE(workload->RegisterTransactions(0));
    ExpectJobs(*workload, kAllJobs + 10, 3);

    // A second benchmark starts from an empty list, so the jobs registered above are not counted
    // again.
    std::unique_ptr<PDNBenchmark> all = NewBenchmark();
    ASSERT_TRUE(all);
    EXPECT_TRUE(all->RegisterTransactions(1));
    ExpectJobs(*all, kAllJobs, 13);
}

TEST(RepRegistration, ClassRecordsCreateEveryJobByName)
{
    // The temporary benchmark is deleted at once, but the library stays loaded through Plugin(),
    // and with it the class records that FindClass searches.
    ASSERT_TRUE(NewBenchmark());   // the library is loaded
    // These two have records but are not registered as jobs, so the table does not list them.
    std::vector<const wchar_t*> names = {L"CREP_ORA8", L"CREP_Refresh_Base"};
    for (const ExpectedJob& job : kAllJobs)
        names.push_back(job.className);
    for (const wchar_t* name : names) {
        SCOPED_TRACE(KXString(name).ToUTF8());
        const wxClassInfo* info = wxClassInfo::FindClass(name);
        ASSERT_NE(info, nullptr);
        // CreateObject returns null for a class whose record has no constructor function, so this
        // also proves that the refresh base class can be created by name.
        std::unique_ptr<wxObject> object(info->CreateObject());
        ASSERT_TRUE(object);
        EXPECT_TRUE(object->IsKindOf(info));
    }
    EXPECT_EQ(KXString(wxClassInfo::FindClass(L"CREP_Refresh_Base")->GetBaseClassName1()), L"CXact");
    for (const ExpectedJob& job : kAllJobs)
        EXPECT_EQ(KXString(wxClassInfo::FindClass(job.className)->GetBaseClassName1()), job.recordedBase)
            << KXString(job.className).ToUTF8();
}
