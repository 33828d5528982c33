// Drives a job through the core's job cycle, for tests that run jobs without
// an agent: SetBenchmark, SetDriver (and SetScriptEngine when given),
// PreBenchmark, then per iteration PreIteration, Execute and PostIteration,
// then PostBenchmark. Like the core, it runs no iteration after a failed
// PreBenchmark and no Execute after a failed PreIteration, and always ends
// with PostBenchmark.
#pragma once

#include "KXBenchmark.h"
#include "KXDriverBase.h"
#include "KXXact.h"

#include <vector>

namespace kxtest {

struct JobCycleResult {
    BOOL preBenchmark = FALSE;
    std::vector<BOOL> preIteration;
    std::vector<BOOL> execute;
    std::vector<BOOL> postIteration;
    BOOL postBenchmark = FALSE;

    // Every step that ran succeeded, and every iteration ran.
    bool AllSucceeded(int iterations) const
    {
        if (!preBenchmark || !postBenchmark || static_cast<int>(execute.size()) != iterations)
            return false;
        for (const std::vector<BOOL>* steps : {&preIteration, &execute, &postIteration})
            for (BOOL ok : *steps)
                if (!ok)
                    return false;
        return true;
    }
};

inline JobCycleResult RunJobCycle(CXact& job, CDriverBase* driver, PDNBenchmark* benchmark, int iterations,
                                  CKXScriptEngine* engine = nullptr)
{
    JobCycleResult result;
    job.SetBenchmark(benchmark);
    job.SetDriver(driver);
    if (engine)
        job.SetScriptEngine(engine);
    result.preBenchmark = job.PreBenchmark();
    for (int i = 0; result.preBenchmark && i < iterations; ++i) {
        const BOOL pre = job.PreIteration();
        result.preIteration.push_back(pre);
        if (!pre)
            break;
        result.execute.push_back(job.Execute());
        result.postIteration.push_back(job.PostIteration());
    }
    result.postBenchmark = job.PostBenchmark();
    return result;
}

}  // namespace kxtest
