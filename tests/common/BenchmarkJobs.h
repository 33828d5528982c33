// Looking at the jobs a benchmark object registered: their ids in order, a
// job by class name, and their class records.
#pragma once

#include "KXBenchmark.h"
#include "KXXact.h"

#include <gtest/gtest.h>
#include <wx/object.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

namespace kxtest {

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

}  // namespace kxtest
