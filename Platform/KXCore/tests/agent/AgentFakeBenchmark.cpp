// A benchmark plug-in for the runner tests: two jobs (801, 802) and a load
// job (803) that record what they see of their run.
#include "AgentTestPlugins.h"
#include "KXBenchmark.h"

namespace {

// Offers a benchmark of three jobs and keeps a record of each run in g_stats.
// GetBenchmarkClassInfo hands out a new benchmark, RegisterTransactions fills it with the jobs,
// and Execute adds one record per run, which a test reads through AgentFakeBenchStatistics.
AgentFakeBenchStats g_stats;

class CAgentFakeBenchJob : public CXact {
    wxDECLARE_DYNAMIC_CLASS(CAgentFakeBenchJob);

public:
    // wxWidgets' dynamic class macros need a default constructor to create the job from its class
    // name.
    CAgentFakeBenchJob() {}
    CAgentFakeBenchJob(int id, const wchar_t* name, int kind = 0)
    {
        SetXactID(id);
        SetName(name);
        SetTransactionType(kind);
    }
    BOOL Execute() override
    {
        // Users may run jobs on several threads at once; the lock keeps their additions to the one
        // list apart.
        std::lock_guard<std::mutex> guard(g_stats.lock);
        g_stats.records.push_back(AgentBenchRecord{GetBenchmark(), this, GetXactID(), GetUserID(), GetUserLoad(),
                                                   GetXactSetNumber(), GetXactSetCount(), GetScale(),
                                                   GetRefreshFromScale(), GetRefreshToScale(),
                                                   GetRandomGenerator().GetRandom(1L, 1000000000L)});
        return TRUE;
    }
};

wxIMPLEMENT_DYNAMIC_CLASS(CAgentFakeBenchJob, CXact);

class CAgentFakeBenchmark : public PDNBenchmark {
public:
    CAgentFakeBenchmark()
    {
        SetBenchmarkID(77);
        SetDriverID(21);
        SetName(L"Fake");
    }
    BOOL RegisterTransactions(int all) override
    {
        (void)all;
        AddXact(new CAgentFakeBenchJob(801, L"first"));
        AddXact(new CAgentFakeBenchJob(802, L"second"));
        // LOAD_TABLE sets this job apart; the other two keep kind 0.
        AddXact(new CAgentFakeBenchJob(803, L"load", LOAD_TABLE));
        return TRUE;
    }
};

}  // namespace

extern "C" KX_EXPORT AgentFakeBenchStats* AgentFakeBenchStatistics() { return &g_stats; }

extern "C" KX_EXPORT BOOL GetBenchmarkClassInfo(PDNBenchmark** ppBenchmark)
{
    *ppBenchmark = new CAgentFakeBenchmark;
    return 1;
}
