// A plug-in's benchmark object, and looking at what it declares and
// registers: its objects, the ids of its jobs in order, a job by class name,
// and the class records of its jobs.
#pragma once

#include "KXBenchmark.h"
#include "KXBenchmarkObjects.h"
#include "KXLibrary.h"
#include "KXXact.h"

#include <gtest/gtest.h>
#include <wx/object.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

namespace kxtest {

// A new benchmark object of the plug-in; the caller owns it.
inline PDNBenchmark* NewBenchmark(const CKXLibrary& plugin)
{
    auto entry = plugin.GetEntry<PFN_GetBenchmarkClassInfo>("GetBenchmarkClassInfo");
    PDNBenchmark* benchmark = nullptr;
    if (!entry || !entry(&benchmark))
        ADD_FAILURE() << "GetBenchmarkClassInfo: " << KXGetLibraryError().ToUTF8();
    return benchmark;
}

inline std::vector<int> Ids(PDNBenchmark& benchmark)
{
    std::vector<int> ids;
    for (CXact* job : benchmark.GetXacts())
        ids.push_back(job->GetXactID());
    return ids;
}

// first, first + 1, ... (count ids).
inline std::vector<int> Range(int first, int count)
{
    std::vector<int> ids;
    for (int i = 0; i < count; ++i)
        ids.push_back(first + i);
    return ids;
}

inline std::vector<int> Concat(std::initializer_list<std::vector<int>> parts)
{
    std::vector<int> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The first registered job of the class; null when there is none.
inline CXact* JobByName(PDNBenchmark& benchmark, const wxString& className)
{
    for (CXact* job : benchmark.GetXacts())
        if (job->GetClassInfo()->GetClassName() == className)
            return job;
    return nullptr;
}

// A benchmark object as a plug-in declares it.
struct Object {
    const wchar_t* name;
    int rows, bytes;
    unsigned int flags;
    int create, drop, load;
};

// The benchmark declares exactly these objects, in this order.
inline void ExpectObjects(PDNBenchmark& benchmark, const std::vector<Object>& expected)
{
    CBenchmarkObjectArray& objects = benchmark.GetBenchmarkObjects();
    ASSERT_EQ(static_cast<size_t>(objects.GetSize()), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const CBenchmarkObject& o = *objects.GetAt(static_cast<int>(i));
        SCOPED_TRACE(i);
        EXPECT_EQ(o.m_szName, expected[i].name);
        EXPECT_EQ(o.m_nRowsPerScale, expected[i].rows);
        EXPECT_EQ(o.m_nRowBytes, expected[i].bytes);
        EXPECT_EQ(o.m_nFlags, expected[i].flags);
        EXPECT_EQ(o.m_nCreateXactID, expected[i].create);
        EXPECT_EQ(o.m_nDropXactID, expected[i].drop);
        EXPECT_EQ(o.m_nLoadXactID, expected[i].load);
    }
}

// Every registered job has a record under its class name, whose recorded
// base is baseOf(class name, job), and whose factory makes a job of the same
// id, kind, captions and text.
inline void ExpectClassRecordsCreateTheSameJobs(PDNBenchmark& benchmark,
                                                const std::function<wxString(const wxString&, CXact&)>& baseOf)
{
    for (CXact* registered : benchmark.GetXacts()) {
        const wxClassInfo* info = registered->GetClassInfo();
        const wxString name = info->GetClassName();
        SCOPED_TRACE(name.ToStdString());
        ASSERT_EQ(wxClassInfo::FindClass(name), info);
        EXPECT_EQ(wxString(info->GetBaseClassName1()), baseOf(name, *registered));
        std::unique_ptr<CXact> created(static_cast<CXact*>(info->CreateObject()));
        ASSERT_TRUE(created);
        EXPECT_EQ(created->GetXactID(), registered->GetXactID());
        EXPECT_EQ(created->GetTransactionType(), registered->GetTransactionType());
        EXPECT_EQ(created->GetName(), registered->GetName());
        EXPECT_EQ(created->GetDescription(), registered->GetDescription());
        EXPECT_EQ(created->GetExecuteSQL(), registered->GetExecuteSQL());
    }
}

// The same, with the recorded base refreshBase for the refresh jobs (class
// names beginning with refreshPrefix) and CXact otherwise; the bare refresh
// base carries no id and no kind.
inline void ExpectClassRecordsCreateTheSameJobs(PDNBenchmark& benchmark, const wxString& refreshPrefix,
                                                const wxString& refreshBase)
{
    ExpectClassRecordsCreateTheSameJobs(benchmark, [&](const wxString& name, CXact&) {
        return name.StartsWith(refreshPrefix) ? refreshBase : wxString("CXact");
    });
    const wxClassInfo* base = wxClassInfo::FindClass(refreshBase);
    ASSERT_TRUE(base);
    std::unique_ptr<CXact> bare(static_cast<CXact*>(base->CreateObject()));
    EXPECT_EQ(bare->GetXactID(), 0);
    EXPECT_EQ(bare->GetTransactionType(), UNKNOWN);
}

}  // namespace kxtest
