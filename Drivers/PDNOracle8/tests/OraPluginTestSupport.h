// An Oracle plug-in's jobs on the scripted client: the plug-in loaded by
// name, a benchmark object with all of its jobs and a driver logged on to
// the scripted server. Every test leaves no client handle behind.
#pragma once

#include "OracleTestUtil.h"

#include "BenchmarkJobs.h"
#include "KXBenchmark.h"
#include "KXJobCycle.h"

#include <memory>
#include <string>
#include <vector>

namespace oraplugin {

class PluginTest : public OracleTest {
protected:
    // plugin: the plug-in's library, loaded once by the caller.
    explicit PluginTest(CKXLibrary& plugin) : m_Plugin(plugin) {}

    void SetUp() override
    {
        OracleTest::SetUp();
        ConnectQuietly();
        benchmark.reset(kxtest::NewBenchmark(m_Plugin));
        ASSERT_TRUE(benchmark);
        benchmark->RegisterTransactions(1);
    }
    void TearDown() override
    {
        benchmark.reset();
        OracleTest::TearDown();
    }

    // The job with that id, given its driver and benchmark.
    CXact& Job(int id)
    {
        for (CXact* job : benchmark->GetXacts())
            if (job->GetXactID() == id) {
                job->SetBenchmark(benchmark.get());
                job->SetDriver(driver.get());
                return *job;
            }
        ADD_FAILURE() << "no job " << id;
        static CXact none;
        return none;
    }

    // One job cycle of one iteration with its driver and benchmark.
    kxtest::JobCycleResult Cycle(CXact& job) { return kxtest::RunJobCycle(job, driver.get(), benchmark.get(), 1); }

    // Messages of a level.
    std::vector<std::string> Messages(eErrorLevel level) const
    {
        std::vector<std::string> out;
        for (const CError& e : errors.records)
            if (e.m_eErrorLevel == level)
                out.push_back(U8(e.m_szErrorMessage));
        return out;
    }

    static std::vector<si::Call> Executes() { return si::Journal(si::CallKind::Execute); }
    static size_t Count(si::CallKind kind) { return si::Journal(kind).size(); }

    std::unique_ptr<PDNBenchmark> benchmark;

private:
    CKXLibrary& m_Plugin;
};

}  // namespace oraplugin
