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

// The two reads of the scale benchmark nBenchmark's tables were loaded at.
inline std::vector<std::string> LoadedScaleReads(int nBenchmark)
{
    const std::string table = "KX_PROPERTIES_" + std::to_string(nBenchmark);
    return {"SELECT COUNT(1) FROM USER_TABLES WHERE TABLE_NAME = '" + table + "'",
            "SELECT PROP_VALUE FROM " + table + " WHERE PROP_NAME = 'SCALE'"};
}

// Whether the call is one of those reads, which start every run's job.
inline bool ReadsLoadedScale(const si::Call& call)
{
    const std::string& sql = call.sql;
    return sql.rfind("SELECT COUNT(1) FROM USER_TABLES WHERE TABLE_NAME = 'KX_PROPERTIES_", 0) == 0 ||
           (sql.rfind("SELECT PROP_VALUE FROM KX_PROPERTIES_", 0) == 0 &&
            sql.find(" WHERE PROP_NAME = 'SCALE'") != std::string::npos);
}

// The journal (or the calls of a kind) without those reads: a run's work.
inline std::vector<si::Call> WorkJournal()
{
    std::vector<si::Call> calls;
    for (const si::Call& call : si::Journal())
        if (!ReadsLoadedScale(call))
            calls.push_back(call);
    return calls;
}
inline std::vector<si::Call> WorkJournal(si::CallKind kind)
{
    std::vector<si::Call> calls;
    for (const si::Call& call : WorkJournal())
        if (call.kind == kind)
            calls.push_back(call);
    return calls;
}

// Starts the job (PreBenchmark, then PostBenchmark) on tables whose property
// table records `loaded` as their scale; whether PreBenchmark succeeded. A
// job that does not start has prepared nothing but the reads of the loaded
// scale, and said once why, in words holding `words`.
inline bool StartsOnLoadedScale(CXact& job, Recorder& errors, const std::string& loaded, const std::string& words)
{
    si::Reset();
    errors.records.clear();
    const std::vector<std::string> reads = LoadedScaleReads(job.m_nBenchmarkID);
    si::On(reads[0]).Rows({{1}});
    si::On(reads[1]).Rows({{loaded}});
    const bool started = job.PreBenchmark() != FALSE;
    std::vector<std::string> prepared;
    for (const si::Call& call : si::Journal(si::CallKind::Prepare))
        prepared.push_back(call.sql);
    job.PostBenchmark();
    if (!started) {
        EXPECT_EQ(prepared, reads);
        EXPECT_EQ(errors.Messages().size(), 1u) << ::testing::PrintToString(errors.Messages());
        EXPECT_TRUE(errors.Has(words)) << words << "\n" << ::testing::PrintToString(errors.Messages());
    }
    return started;
}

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
