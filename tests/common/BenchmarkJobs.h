// Looking at the jobs a benchmark object registered: their ids in order and
// a job by class name.
#pragma once

#include "KXBenchmark.h"

#include <initializer_list>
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

}  // namespace kxtest
