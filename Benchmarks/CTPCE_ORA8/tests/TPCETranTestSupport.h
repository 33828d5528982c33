// The TPC-E transactions on the scripted client: a driver logged on to the
// scripted server, a benchmark of a given scale, draws queued one by one, and
// the calls, messages and result lines a job leaves. Every test leaves no
// client handle behind.
#pragma once

#include "OraPluginTestSupport.h"
#include "OracleTestUtil.h"
#include "ScriptedRandom.h"

#include "KXBenchmark.h"
#include "KXJobCycle.h"
#include "WideCapture.h"

#include <deque>
#include <memory>
#include <sstream>

namespace tpceora {

using Value = si::Value;
using Rows = std::vector<si::Row>;

// Every draw of a job comes from the queue, in order, within its range.
using Draws = kxtest::QueuedRandom;

// A ref cursor's rows.
inline Value Cursor(Rows rows) { return Value::Cursor(si::ResultSet{{}, std::move(rows)}); }

class TranTest : public OracleTest {
protected:
    void SetUp() override
    {
        OracleTest::SetUp();
        ConnectQuietly();
        benchmark.SetBenchmarkScale(1.0);
    }
    void TearDown() override
    {
        jobs.clear();
        OracleTest::TearDown();
    }

    // A new job of the class, owned by the test.
    template <class Job>
    Job& New()
    {
        jobs.emplace_back(new Job);
        Job& job = static_cast<Job&>(*jobs.back());
        job.SetResultsFile(&out.Stream());
        job.SetOutputResults(TRUE);
        job.SetRandomGenerator(&draws);
        return job;
    }

    // A whole job cycle of the job with the draws queued; every draw must
    // be taken.
    kxtest::JobCycleResult Cycle(CXact& job, std::deque<long> values, int iterations = 1)
    {
        draws.m_Values = std::move(values);
        const kxtest::JobCycleResult result = kxtest::RunJobCycle(job, driver.get(), &benchmark, iterations);
        EXPECT_TRUE(draws.m_Values.empty()) << draws.m_Values.size() << " draws left";
        return result;
    }
    // One iteration that must get through PreBenchmark; Execute's result.
    bool Run(CXact& job, std::deque<long> values)
    {
        const kxtest::JobCycleResult result = Cycle(job, std::move(values));
        EXPECT_TRUE(result.preBenchmark) << ::testing::PrintToString(errors.Messages());
        return result.execute.size() == 1 && result.execute[0];
    }

    // Messages of a level.
    std::vector<std::string> Messages(eErrorLevel level) const
    {
        std::vector<std::string> texts;
        for (const CError& e : errors.records)
            if (e.m_eErrorLevel == level)
                texts.push_back(U8(e.m_szErrorMessage));
        return texts;
    }

    // The calls of a kind, the reads of the loaded scale aside.
    static std::vector<si::Call> Calls(si::CallKind kind) { return oraplugin::WorkJournal(kind); }
    // The executes of one text.
    static std::vector<si::Call> Of(const std::string& sql)
    {
        std::vector<si::Call> calls;
        for (const si::Call& call : Calls(si::CallKind::Execute))
            if (call.sql == sql)
                calls.push_back(call);
        return calls;
    }
    static std::vector<std::string> Texts()
    {
        std::vector<std::string> texts;
        for (const si::Call& call : Calls(si::CallKind::Execute))
            texts.push_back(call.sql);
        return texts;
    }
    static const si::Value& Bound(const si::Call& call, const char* name)
    {
        static const si::Value none;
        const si::BoundValue* v = call.Bound(0, name);
        EXPECT_TRUE(v) << name << " is not bound in " << call.sql;
        return v ? v->value : none;
    }
    // Commits and rollbacks in order: "C" and "R".
    static std::string Ends()
    {
        std::string ends;
        for (const si::Call& call : si::Journal())
            if (call.kind == si::CallKind::Commit)
                ends += 'C';
            else if (call.kind == si::CallKind::Rollback)
                ends += 'R';
        return ends;
    }

    // The result lines written so far, tabs shown as '|'.
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> lines;
        std::istringstream in(U8(KXString(out.str())));
        for (std::string line; std::getline(in, line);) {
            for (char& c : line)
                if (c == '\t')
                    c = '|';
            lines.push_back(line);
        }
        return lines;
    }

    PDNBenchmark benchmark;
    Draws draws;
    kxtest::WideCapture out;
    std::vector<std::unique_ptr<CXact>> jobs;
};

}  // namespace tpceora
