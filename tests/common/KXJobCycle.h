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

#include <condition_variable>
#include <mutex>
#include <vector>

namespace kxtest {

// Holds each caller until all of them have arrived, as the core holds its
// users between their PreBenchmark and their first iteration.
class StartGate {
public:
    explicit StartGate(int count) : m_nCount(count) {}

    void ArriveAndWait()
    {
        std::unique_lock<std::mutex> lock(m_Lock);
        if (++m_nArrived >= m_nCount)
            m_Opened.notify_all();
        else
            m_Opened.wait(lock, [this] { return m_nArrived >= m_nCount; });
    }

private:
    std::mutex m_Lock;
    std::condition_variable m_Opened;
    int m_nCount;
    int m_nArrived = 0;
};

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

// gate, when given, is passed after PreBenchmark whatever its result.
inline JobCycleResult RunJobCycle(CXact& job, CDriverBase* driver, PDNBenchmark* benchmark, int iterations,
                                  CKXScriptEngine* engine = nullptr, StartGate* gate = nullptr)
{
    JobCycleResult result;
    job.SetBenchmark(benchmark);
    job.SetDriver(driver);
    if (engine)
        job.SetScriptEngine(engine);
    result.preBenchmark = job.PreBenchmark();
    if (gate)
        gate->ArriveAndWait();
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
