// The test runner against a driver library and a benchmark plug-in loaded
// through the core's lists, with job classes of this program.
#include "AgentTestPlugins.h"
#include "KXAgentTest.h"
#include "KXBenchmarkManager.h"
#include "KXDriverManager.h"
#include "KXLibrary.h"
#include "KXProfile.h"
#include "KXSettings.h"
#include "KXXact.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <map>
#include <new>
#include <set>
#include <sstream>
#include <thread>

#include <unistd.h>

using json = nlohmann::ordered_json;

// ---------------------------------------------------------------------------
// Job classes created by name

namespace {

struct JobLog {
    std::mutex lock;
    // Per job object, by its number: an address may be used again.
    std::map<int, std::vector<std::string>> steps;
    std::map<int, int> users;
    std::atomic<int> blockPostBenchmarks{0};
    std::atomic<int> instances{0};
    std::atomic<int> waiting{0};        // jobs waiting for the run to stop

    void Add(int instance, const CXact* job, const char* step)
    {
        std::lock_guard<std::mutex> guard(lock);
        steps[instance].push_back(step);
        users[instance] = job->GetUserID();
    }
    void Reset()
    {
        std::lock_guard<std::mutex> guard(lock);
        steps.clear();
        users.clear();
        blockPostBenchmarks = 0;
        waiting = 0;
    }
} g_log;

// Counts the job among those waiting, then waits until the run asks it to
// stop (30 s at most).
void WaitForTheStop(CXact& job)
{
    ++g_log.waiting;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!job.CancelXact() && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace

// Records its steps.
class CAgentCountJob : public CXact {
    wxDECLARE_DYNAMIC_CLASS(CAgentCountJob);

public:
    BOOL PreBenchmark() override { return Step("PreBenchmark"); }
    BOOL PreIteration() override { return Step("PreIteration"); }
    BOOL Execute() override { return Step("Execute"); }
    BOOL PostIteration() override { return Step("PostIteration"); }
    BOOL PostBenchmark() override { return Step("PostBenchmark"); }

private:
    BOOL Step(const char* name)
    {
        g_log.Add(m_nInstance, this, name);
        return TRUE;
    }

    int m_nInstance = ++g_log.instances;
};
wxIMPLEMENT_DYNAMIC_CLASS(CAgentCountJob, CXact);

// Does nothing, as fast as it can, and keeps no record.
class CAgentQuickJob : public CXact {
    wxDECLARE_DYNAMIC_CLASS(CAgentQuickJob);

public:
    BOOL Execute() override { return TRUE; }
};
wxIMPLEMENT_DYNAMIC_CLASS(CAgentQuickJob, CXact);

// Runs until the run asks it to stop.
class CAgentBlockJob : public CXact {
    wxDECLARE_DYNAMIC_CLASS(CAgentBlockJob);

public:
    BOOL Execute() override
    {
        WaitForTheStop(*this);
        return CancelXact() ? FALSE : TRUE;
    }
    BOOL PostBenchmark() override
    {
        ++g_log.blockPostBenchmarks;
        return TRUE;
    }
};
wxIMPLEMENT_DYNAMIC_CLASS(CAgentBlockJob, CXact);

namespace {
AgentFakeDriverStats* g_driverStats = nullptr;
}  // namespace

// Waits for a statement that only its server's answer to a cancel request
// ends; the stop alone does not.
class CAgentStatementJob : public CXact {
    wxDECLARE_DYNAMIC_CLASS(CAgentStatementJob);

public:
    BOOL Execute() override
    {
        ++g_log.waiting;
        const unsigned long long bit = 1ull << GetUserID();
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!(g_driverStats->cancelledUsers & bit) && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return FALSE;
    }
    BOOL PostBenchmark() override
    {
        ++g_log.blockPostBenchmarks;
        return TRUE;
    }
};
wxIMPLEMENT_DYNAMIC_CLASS(CAgentStatementJob, CXact);

// Waits in the step its name gives until the run stops, then fails: the
// stop cut the step short.
class CAgentStoppedStepJob : public CXact {
    wxDECLARE_DYNAMIC_CLASS(CAgentStoppedStepJob);

public:
    BOOL PreIteration() override { return Step(L"PreIteration"); }
    BOOL Execute() override { return Step(L"Execute"); }
    BOOL PostIteration() override { return Step(L"PostIteration"); }
    BOOL PostBenchmark() override { return Step(L"PostBenchmark"); }

private:
    BOOL Step(const wchar_t* step)
    {
        if (GetName() != KXString(step))
            return TRUE;
        WaitForTheStop(*this);
        return FALSE;
    }
};
wxIMPLEMENT_DYNAMIC_CLASS(CAgentStoppedStepJob, CXact);

// Waits in its first execution until the run stops, then ends as its name
// says a statement the stop ended leaves it: "given up" (its driver's
// connection gone), "ended" (its driver's error status set, nothing
// reported), "reported" (a failure reported), "done" (nothing went wrong);
// whatever happened, it answers success.
class CAgentCutShortJob : public CXact {
    wxDECLARE_DYNAMIC_CLASS(CAgentCutShortJob);

public:
    BOOL Execute() override
    {
        WaitForTheStop(*this);
        if (OutputResults())
            GetResultsFile() << L"<html><body>rows</body></html>";
        CDriverBase* driver = GetDriver();
        const KXString name = GetName();
        if (name == KXString(L"given up")) {
            driver->m_bConnected = 0;
        } else if (name == KXString(L"ended")) {
            // What a driver does when the stop ends its statement.
            driver->m_nErrorStatus = driver->m_nNoErrorStatus + 1;
            driver->NoteEndedByStop();
        } else if (name == KXString(L"reported"))
            driver->HandleErrorMsg(L"Fetch failed");
        return TRUE;
    }
};
wxIMPLEMENT_DYNAMIC_CLASS(CAgentCutShortJob, CXact);

// Ends 3 s after the stop, as a statement the server is slow to cancel.
class CAgentLateJob : public CXact {
    wxDECLARE_DYNAMIC_CLASS(CAgentLateJob);

public:
    BOOL Execute() override
    {
        WaitForTheStop(*this);
        std::this_thread::sleep_for(std::chrono::seconds(3));
        return FALSE;
    }
};
wxIMPLEMENT_DYNAMIC_CLASS(CAgentLateJob, CXact);

// Succeeds with its driver's error status set, as a job that handled a
// failed statement does.
class CAgentStatusJob : public CXact {
    wxDECLARE_DYNAMIC_CLASS(CAgentStatusJob);

public:
    BOOL Execute() override
    {
        GetDriver()->m_nErrorStatus = GetDriver()->m_nNoErrorStatus + 1;
        return TRUE;
    }
};
wxIMPLEMENT_DYNAMIC_CLASS(CAgentStatusJob, CXact);

// Its first execution reports a failure three times and fails; the second
// waits until the run stops, then reports what a transaction whose
// statement the stop cancelled reports and fails, or, named "oom", runs out
// of memory.
class CAgentStopReportJob : public CXact {
    wxDECLARE_DYNAMIC_CLASS(CAgentStopReportJob);

public:
    BOOL Execute() override
    {
        if (++m_nExecutions == 1) {
            for (int i = 0; i < 3; ++i)
                GetDriver()->HandleErrorMsg(L"Delivery Statement 2 Exec");
            return FALSE;
        }
        WaitForTheStop(*this);
        if (GetName() == KXString(L"oom"))
            throw std::bad_alloc();
        GetDriver()->HandleErrorMsg(L"Delivery Statement 2 Exec");
        GetDriver()->HandleCriticalMsg(L"Delivery Deadlocked or No New Orders");
        return FALSE;
    }

private:
    int m_nExecutions = 0;
};
wxIMPLEMENT_DYNAMIC_CLASS(CAgentStopReportJob, CXact);

// Writes a result page; named "fails", it then fails without an error.
class CAgentPageJob : public CXact {
    wxDECLARE_DYNAMIC_CLASS(CAgentPageJob);

public:
    BOOL Execute() override
    {
        GetResultsFile() << L"<html><body>page</body></html>";
        return GetName() == KXString(L"fails") ? FALSE : TRUE;
    }
};
wxIMPLEMENT_DYNAMIC_CLASS(CAgentPageJob, CXact);

// A page job that takes 1.5 s to end, after its user left its iterations:
// the run's reports go on meanwhile.
class CAgentSlowEndPageJob : public CAgentPageJob {
    wxDECLARE_DYNAMIC_CLASS(CAgentSlowEndPageJob);

public:
    BOOL PostBenchmark() override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        return TRUE;
    }
};
wxIMPLEMENT_DYNAMIC_CLASS(CAgentSlowEndPageJob, CAgentPageJob);

// Reports an error, then waits until the run stops and fails: it failed
// before the stop, which ends its statement's aftermath.
class CAgentErrorUntilStopJob : public CXact {
    wxDECLARE_DYNAMIC_CLASS(CAgentErrorUntilStopJob);

public:
    BOOL Execute() override
    {
        GetDriver()->HandleErrorMsg(L"failed before the stop");
        if (OutputResults())
            GetResultsFile() << L"<html><body>error</body></html>";
        WaitForTheStop(*this);
        return FALSE;
    }
};
wxIMPLEMENT_DYNAMIC_CLASS(CAgentErrorUntilStopJob, CXact);

// Reports an error through its driver and fails.
class CAgentErrorJob : public CXact {
    wxDECLARE_DYNAMIC_CLASS(CAgentErrorJob);

public:
    BOOL Execute() override
    {
        GetDriver()->HandleErrorMsg(L"deliberate failure");
        return FALSE;
    }
};
wxIMPLEMENT_DYNAMIC_CLASS(CAgentErrorJob, CXact);

// Reports the same error a thousand times and fails.
class CAgentRepeatJob : public CXact {
    wxDECLARE_DYNAMIC_CLASS(CAgentRepeatJob);

public:
    BOOL Execute() override
    {
        for (int i = 0; i < 1000; ++i)
            GetDriver()->HandleErrorMsg(L"the same failure");
        return FALSE;
    }
};
wxIMPLEMENT_DYNAMIC_CLASS(CAgentRepeatJob, CXact);

// Spends 200 ms before it starts its timer, which then records almost
// nothing: a preparation the job's timer leaves out.
class CAgentLateTimerJob : public CXact {
    wxDECLARE_DYNAMIC_CLASS(CAgentLateTimerJob);

public:
    BOOL Execute() override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        GetTimer().SetStartTime();
        GetTimer().SetResponseTime();
        GetTimer().SetEndTime(1, 1);
        return TRUE;
    }
};
wxIMPLEMENT_DYNAMIC_CLASS(CAgentLateTimerJob, CXact);

// Writes part of its result, then its stream goes bad, as it does when
// memory runs out while the text grows.
class CAgentLostResultJob : public CXact {
    wxDECLARE_DYNAMIC_CLASS(CAgentLostResultJob);

public:
    BOOL Execute() override
    {
        GetResultsFile() << L"<html><head>" << std::endl;
        GetResultsFile().setstate(std::ios::badbit);
        return TRUE;
    }
};
wxIMPLEMENT_DYNAMIC_CLASS(CAgentLostResultJob, CXact);

// Loses its driver's connection in its second execution, saying why; when
// named "lost" the driver cannot connect again.
class CAgentLoseConnectionJob : public CXact {
    wxDECLARE_DYNAMIC_CLASS(CAgentLoseConnectionJob);

public:
    BOOL Execute() override
    {
        if (++m_nExecutions != 2)
            return TRUE;
        CDriverBase* driver = GetDriver();
        driver->m_bConnected = 0;
        if (GetName() == KXString(L"lost"))
            driver->GetProfile()->SetText(1, L"refuse");
        driver->HandleErrorMsg(L"the server went away");
        return FALSE;
    }

private:
    int m_nExecutions = 0;
};
wxIMPLEMENT_DYNAMIC_CLASS(CAgentLoseConnectionJob, CXact);

// Cannot start.
class CAgentNoStartJob : public CXact {
    wxDECLARE_DYNAMIC_CLASS(CAgentNoStartJob);

public:
    BOOL PreBenchmark() override { return FALSE; }
};
wxIMPLEMENT_DYNAMIC_CLASS(CAgentNoStartJob, CXact);

namespace {

// ---------------------------------------------------------------------------
// What a run reports

class RecordingSink : public CAgentTestSink {
public:
    void OnTestStarted(const KXString& name, const std::vector<KXString>& jobNames,
                       const std::vector<KXString>& setupJobNames, int users) override
    {
        std::lock_guard<std::mutex> guard(lock);
        started = true;
        testName = name;
        jobs = jobNames;
        setupJobs = setupJobNames;
        startedUsers = users;
    }
    void OnTimings(double endSeconds, const std::vector<kxmeasure::JobTally>& jobs,
                   const CTestProgress& totals) override
    {
        std::lock_guard<std::mutex> guard(lock);
        intervalEnds.push_back(endSeconds);
        intervalTotals.push_back(totals);
        if (timings.size() < jobs.size())
            timings.resize(jobs.size());
        for (size_t j = 0; j < jobs.size(); ++j) {
            timings[j].Merge(jobs[j]);
            tallied += static_cast<long long>(jobs[j].Count());
        }
        talliedSoFar.push_back(tallied);
        changed.notify_all();
    }
    void OnProgress(const CTestProgress& p) override
    {
        std::lock_guard<std::mutex> guard(lock);
        progress.push_back(p);
        changed.notify_all();
    }
    void OnResultText(int user, int job, bool setup, std::string text) override
    {
        std::lock_guard<std::mutex> guard(lock);
        results.push_back({user, job, setup, std::move(text)});
    }
    void OnTestFinished(const CTestOutcome& o) override
    {
        std::lock_guard<std::mutex> guard(lock);
        finished.push_back(o);
    }

    // Waits until a progress report shows an execution or a job blocked.
    bool WaitForActivity(const std::function<bool()>& ready)
    {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(20), ready);
    }

    struct Result {
        int user, job;
        bool setup;
        std::string text;
    };

    std::mutex lock;
    std::condition_variable changed;
    bool started = false;
    KXString testName;
    std::vector<KXString> jobs;
    std::vector<KXString> setupJobs;
    int startedUsers = 0;
    std::vector<kxmeasure::JobTally> timings;    // by job, over the run
    std::vector<double> intervalEnds;
    std::vector<CTestProgress> intervalTotals;   // the totals each timings carried
    long long tallied = 0;                       // executions of the timings so far
    std::vector<long long> talliedSoFar;         // by timings
    std::vector<CTestProgress> progress;
    std::vector<Result> results;
    std::vector<CTestOutcome> finished;
};

class RecordingHandler : public CErrorHandler {
public:
    void HandleError(CError* e) override
    {
        std::lock_guard<std::mutex> guard(lock);
        records.push_back(*e);
    }
    std::mutex lock;
    std::vector<CError> records;
};

const char kPassword[] = "s3cret-pw";

// A test against the fake driver (number 21) with the given jobs.
json MakeTest(const json& jobs, int users, int iterations)
{
    return json{{"name", "runner"},
                {"profile", {{"driver", 21}, {"settings", {{"SERVER", "localhost"}, {"PASSWORD", kPassword}}}}},
                {"users", users},
                {"iterations", iterations},
                {"jobs", jobs}};
}

json Job(const char* cls, const char* name)
{
    return json{{"class", cls}, {"properties", {{"NAME", name}}}};
}

CTestDefinition Definition(const json& test)
{
    CTestDefinition def;
    KXString error;
    EXPECT_TRUE(CTestDefinition::Parse(test.dump(), def, error)) << error.ToUTF8();
    return def;
}

class AgentRunnerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        char pattern[] = "/tmp/kxagent-runner-XXXXXX";
        s_dir = ::mkdtemp(pattern);
        std::ofstream(s_dir + "/drivers") << "# test drivers\n21 kxagent_fakedriver Fake driver\n"
                                             "9 kxagent_fakedriver Fake driver of Oracle profiles\n";
        std::ofstream(s_dir + "/benchmarks") << "kxagent_fakebench 21 Fake benchmark\n";
        ASSERT_TRUE(PDNGetDriverManager()->Read(KXString(s_dir + "/drivers")));
        ASSERT_TRUE(PDNGetBenchmarkManager()->Read(KXString(s_dir + "/benchmarks")));
        PDNGetSettingsManager()->SetBaseDirPath(KXString(s_dir));
        // Kept loaded, so the statistics live across the runs.
        s_driverLib = new CKXLibrary(L"kxagent_fakedriver");
        s_benchLib = new CKXLibrary(L"kxagent_fakebench");
        ASSERT_TRUE(s_driverLib->IsLoaded()) << KXGetLibraryError().ToUTF8();
        ASSERT_TRUE(s_benchLib->IsLoaded()) << KXGetLibraryError().ToUTF8();
        g_driverStats = &Driver();
    }
    static void TearDownTestSuite()
    {
        delete s_driverLib;
        delete s_benchLib;
        std::system(("rm -rf " + s_dir).c_str());
    }
    void SetUp() override
    {
        Driver().Reset();
        g_log.Reset();
        std::lock_guard<std::mutex> guard(Bench().lock);
        Bench().records.clear();
    }

    static AgentFakeDriverStats& Driver()
    {
        return *s_driverLib->GetEntry<PFN_AgentFakeDriverStats>("AgentFakeDriverStatistics")();
    }
    static AgentFakeBenchStats& Bench()
    {
        return *s_benchLib->GetEntry<PFN_AgentFakeBenchStats>("AgentFakeBenchStatistics")();
    }

    CTestOutcome Run(const json& test)
    {
        return runner.Run(Definition(test), &sink, &handler);
    }

    // Waits up to 10 s until ready holds.
    static bool WaitUntil(const std::function<bool()>& ready)
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!ready()) {
            if (std::chrono::steady_clock::now() >= limit)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    static std::string s_dir;
    static CKXLibrary* s_driverLib;
    static CKXLibrary* s_benchLib;
    CAgentTest runner;
    RecordingSink sink;
    RecordingHandler handler;
};

std::string AgentRunnerTest::s_dir;
CKXLibrary* AgentRunnerTest::s_driverLib = nullptr;
CKXLibrary* AgentRunnerTest::s_benchLib = nullptr;

TEST_F(AgentRunnerTest, EveryUserRunsItsOwnJobsOnItsOwnConnection)
{
    const CTestOutcome outcome =
        Run(MakeTest(json::array({Job("CAgentCountJob", "first"), Job("CAgentCountJob", "second")}), 4, 3));

    EXPECT_EQ(outcome.m_szStatus, KXString(L"completed")) << outcome.m_szReason.ToUTF8();
    EXPECT_EQ(outcome.m_Totals.m_nIterations, 12);
    EXPECT_EQ(outcome.m_Totals.m_nExecutions, 24);
    ASSERT_EQ(sink.finished.size(), 1u);
    ASSERT_EQ(sink.jobs.size(), 2u);
    EXPECT_EQ(sink.jobs[0], KXString(L"first"));
    EXPECT_EQ(sink.startedUsers, 4);

    // One driver per user, each connected, logged off and destroyed.
    EXPECT_EQ(Driver().created.load(), 4);
    EXPECT_EQ(Driver().connected.load(), 4);
    EXPECT_EQ(Driver().loggedOff.load(), 4);
    EXPECT_EQ(Driver().destroyed.load(), 4);

    // Eight job objects, each of one user, each through the whole cycle.
    ASSERT_EQ(g_log.steps.size(), 8u);
    std::set<int> users;
    for (const auto& entry : g_log.steps) {
        users.insert(g_log.users[entry.first]);
        std::vector<std::string> expected{"PreBenchmark"};
        for (int i = 0; i < 3; ++i)
            expected.insert(expected.end(), {"PreIteration", "Execute", "PostIteration"});
        expected.push_back("PostBenchmark");
        EXPECT_EQ(entry.second, expected);
    }
    EXPECT_EQ(users, (std::set<int>{1, 2, 3, 4}));

    // Every execution was reported once, by job.
    ASSERT_EQ(sink.timings.size(), 2u);
    for (const kxmeasure::JobTally& job : sink.timings) {
        EXPECT_EQ(job.Count(), 12u);
        EXPECT_EQ(job.Failures(), 0u);
        EXPECT_EQ(job.Histogram().Count(), 12u);
    }
    // No interval ends after the run.
    ASSERT_FALSE(sink.intervalEnds.empty());
    EXPECT_LE(sink.intervalEnds.back(), outcome.m_Totals.m_dElapsed);
}

// Each timings report carries the run's totals of its moment, taken with
// its tallies: the executions they count are those of every interval so
// far, however fast the users run.
TEST_F(AgentRunnerTest, EachTimingsCarriesTheTotalsOfItsMoment)
{
    json test = MakeTest(json::array({Job("CAgentQuickJob", "quick")}), 4, 0);
    test["duration"] = 2.5;
    const CTestOutcome outcome = Run(test);
    EXPECT_EQ(outcome.m_szStatus, KXString(L"completed")) << outcome.m_szReason.ToUTF8();
    std::lock_guard<std::mutex> guard(sink.lock);
    // At 1 s, at 2 s and at the end.
    ASSERT_EQ(sink.intervalTotals.size(), 3u);
    for (size_t i = 0; i < sink.intervalTotals.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sink.intervalTotals[i].m_nExecutions, sink.talliedSoFar[i]);
        EXPECT_EQ(sink.intervalTotals[i].m_nUsers, 4);
        EXPECT_EQ(sink.intervalTotals[i].m_dElapsed, sink.intervalEnds[i]);
    }
    EXPECT_GT(sink.talliedSoFar[0], 0);
    EXPECT_EQ(sink.tallied, outcome.m_Totals.m_nExecutions);
    EXPECT_EQ(sink.intervalTotals.back().m_nUsersRunning, 0);
}

TEST_F(AgentRunnerTest, StopEndsEveryUserAndClosesItsConnection)
{
    json test = MakeTest(json::array({Job("CAgentCountJob", "count"), Job("CAgentBlockJob", "block")}), 3, 0);
    test["duration"] = 600;
    CTestOutcome outcome;
    std::thread run([&] { outcome = Run(test); });
    // Every user has executed its first job, so all are inside the second.
    ASSERT_TRUE(sink.WaitForActivity([&] { return !sink.progress.empty() && sink.progress.back().m_nExecutions >= 3; }));
    runner.Stop();
    run.join();

    EXPECT_EQ(outcome.m_szStatus, KXString(L"stopped"));
    EXPECT_EQ(Driver().created.load(), 3);
    EXPECT_EQ(Driver().loggedOff.load(), 3);
    EXPECT_EQ(Driver().destroyed.load(), 3);
    EXPECT_EQ(g_log.blockPostBenchmarks.load(), 3);
    for (const auto& entry : g_log.steps)
        EXPECT_EQ(entry.second.back(), "PostBenchmark");
    // The executions cut short by the stop are not failures.
    for (const kxmeasure::JobTally& job : sink.timings)
        EXPECT_EQ(job.Failures(), 0u);
    EXPECT_EQ(outcome.m_Totals.m_nFailures, 0);
}

// User 1's server does not answer its cancel request until the test lets
// it: the other users end meanwhile, those whose jobs watch the stop and
// those that wait for their own server's answer.
TEST_F(AgentRunnerTest, AServerThatDoesNotAnswerACancelRequestDelaysNoOtherUser)
{
    struct Case {
        const char* job;
        int endedMeanwhile;
    };
    for (const Case& c : {Case{"CAgentBlockJob", 3}, Case{"CAgentStatementJob", 2}}) {
        SCOPED_TRACE(c.job);
        Driver().Reset();
        g_log.Reset();
        Driver().holdCancelsOfUser = 1;
        json test = MakeTest(json::array({Job(c.job, "wait")}), 3, 0);
        test["duration"] = 600;
        CTestOutcome outcome;
        std::thread run([&] { outcome = Run(test); });
        ASSERT_TRUE(WaitUntil([&] { return g_log.waiting >= 3; }));
        runner.Stop();
        const bool ended = WaitUntil([&] { return g_log.blockPostBenchmarks >= c.endedMeanwhile; });
        Driver().releaseCancels = true;
        run.join();
        EXPECT_TRUE(ended) << g_log.blockPostBenchmarks << " users ended while user 1's cancel request waited";
        EXPECT_EQ(outcome.m_szStatus, KXString(L"stopped"));
        EXPECT_EQ(outcome.m_Totals.m_nFailures, 0);
        EXPECT_EQ(g_log.blockPostBenchmarks.load(), 3);
        EXPECT_EQ(Driver().destroyed.load(), 3);
    }
}

TEST_F(AgentRunnerTest, AStepThatTheStopCutsShortIsNoFailure)
{
    for (const char* step : {"PreIteration", "Execute", "PostIteration", "PostBenchmark"}) {
        SCOPED_TRACE(step);
        g_log.Reset();
        RecordingSink steps;
        json test = MakeTest(json::array({Job("CAgentCountJob", "count"), Job("CAgentStoppedStepJob", step)}), 2, 0);
        test["duration"] = 600;
        CTestOutcome outcome;
        std::thread run([&] { outcome = runner.Run(Definition(test), &steps, &handler); });
        // PostBenchmark comes after the stop.
        const bool atEnd = std::string(step) == "PostBenchmark";
        ASSERT_TRUE(steps.WaitForActivity([&] {
            return atEnd ? !steps.progress.empty() && steps.progress.back().m_nExecutions >= 4 : g_log.waiting >= 2;
        }));
        runner.Stop();
        run.join();

        EXPECT_EQ(outcome.m_szStatus, KXString(L"stopped"));
        EXPECT_EQ(outcome.m_Totals.m_nFailures, 0);
        EXPECT_EQ(outcome.m_Totals.m_nErrors, 0);
        for (const kxmeasure::JobTally& job : steps.timings)
            EXPECT_EQ(job.Failures(), 0u);
    }
}

// An execution the stop cut short is neither a success nor a failure, and
// its time and its result page are in no figure, even when its job answers
// success: its driver's connection was given up, a statement of it failed
// (kept or reported). One that the stop did not disturb is a success.
TEST_F(AgentRunnerTest, AnExecutionTheStopCutShortIsNoSuccessWhateverItsJobAnswers)
{
    for (const char* name : {"given up", "ended", "reported", "done"}) {
        SCOPED_TRACE(name);
        g_log.Reset();
        RecordingSink stopped;
        json test = MakeTest(json::array({Job("CAgentCutShortJob", name)}), 2, 0);
        test["duration"] = 600;
        test["output_results"] = true;
        CTestOutcome outcome;
        std::thread run([&] { outcome = runner.Run(Definition(test), &stopped, &handler); });
        ASSERT_TRUE(WaitUntil([&] { return g_log.waiting >= 2; }));
        runner.Stop();
        run.join();

        const bool success = std::string(name) == "done";
        EXPECT_EQ(outcome.m_szStatus, KXString(L"stopped"));
        EXPECT_EQ(outcome.m_Totals.m_nExecutions, success ? 2 : 0);
        EXPECT_EQ(outcome.m_Totals.m_nFailures, 0);
        EXPECT_EQ(outcome.m_Totals.m_nErrors, 0);
        std::lock_guard<std::mutex> guard(stopped.lock);
        EXPECT_EQ(stopped.results.size(), success ? 2u : 0u);
        if (!success) {
            for (const kxmeasure::JobTally& job : stopped.timings)
                EXPECT_EQ(job.Count(), 0u);
            continue;
        }
        ASSERT_EQ(stopped.timings.size(), 1u);
        EXPECT_EQ(stopped.timings[0].Successes(), 2u);
        EXPECT_EQ(stopped.timings[0].Histogram().Count(), 2u);
    }
}

// The bound on the users of a stopped test counts from the stop to their
// end: not to the end of the test's thread, which may still be telling a
// slow console.
TEST_F(AgentRunnerTest, TheUsersBoundCountsFromTheStopToTheUsersEnd)
{
    struct SlowConsole : RecordingSink {
        void OnTestFinished(const CTestOutcome& o) override
        {
            std::this_thread::sleep_for(std::chrono::seconds(4));
            RecordingSink::OnTestFinished(o);
        }
    } sink;
    EXPECT_TRUE(runner.WaitForUsers(std::chrono::seconds(0)));    // nothing runs
    json test = MakeTest(json::array({Job("CAgentLateJob", "late")}), 2, 0);
    test["duration"] = 600;
    std::thread run([&] { runner.Run(Definition(test), &sink, &handler); });
    ASSERT_TRUE(WaitUntil([&] { return g_log.waiting >= 2; }));
    // The bound counts from a stop: a test not stopped is not waited for.
    EXPECT_TRUE(runner.WaitForUsers(std::chrono::seconds(0)));
    runner.Stop();
    // The users end 3 s after the stop.
    EXPECT_FALSE(runner.WaitForUsers(std::chrono::milliseconds(200)));
    EXPECT_TRUE(runner.WaitForUsers(std::chrono::seconds(30)));
    {
        std::lock_guard<std::mutex> guard(sink.lock);
        EXPECT_TRUE(sink.finished.empty());     // the outcome is still being told
    }
    run.join();
    EXPECT_TRUE(runner.WaitForUsers(std::chrono::seconds(0)));
}

// The driver's record of what the stop ended is read for each execution: an
// earlier job of the iteration that left the error status set hides nothing.
TEST_F(AgentRunnerTest, AnExecutionTheStopEndedIsNoSuccessAfterAJobThatLeftTheErrorStatusSet)
{
    RecordingSink stopped;
    json test = MakeTest(json::array({Job("CAgentStatusJob", "status"), Job("CAgentCutShortJob", "ended")}), 1, 0);
    test["duration"] = 600;
    CTestOutcome outcome;
    std::thread run([&] { outcome = runner.Run(Definition(test), &stopped, &handler); });
    ASSERT_TRUE(WaitUntil([&] { return g_log.waiting >= 1; }));
    runner.Stop();
    run.join();

    EXPECT_EQ(outcome.m_szStatus, KXString(L"stopped"));
    EXPECT_EQ(outcome.m_Totals.m_nExecutions, 1);
    EXPECT_EQ(outcome.m_Totals.m_nFailures, 0);
    std::lock_guard<std::mutex> guard(stopped.lock);
    ASSERT_EQ(stopped.timings.size(), 2u);
    EXPECT_EQ(stopped.timings[0].Successes(), 1u);
    EXPECT_EQ(stopped.timings[1].Count(), 0u);
}

// Once the stop is asked, what a user's jobs report goes on as information
// with its text, counted as no error; the counts of repeats made before
// keep their level. A fault of the runner's own keeps its level.
TEST_F(AgentRunnerTest, WhatJobsReportOnceTheStopCameIsInformation)
{
    const std::vector<std::pair<eErrorLevel, std::wstring>> expected = {
        {ERROR_LEVEL, L"Delivery Statement 2 Exec"},
        {ERROR_LEVEL, L"Delivery Statement 2 Exec (repeated 2 times)"},
        {INFO_LEVEL, L"Delivery Statement 2 Exec"},
        {INFO_LEVEL, L"Delivery Deadlocked or No New Orders"},
    };
    for (const char* name : {"report", "oom"}) {
        SCOPED_TRACE(name);
        g_log.Reset();
        {
            std::lock_guard<std::mutex> guard(handler.lock);
            handler.records.clear();
        }
        json test = MakeTest(json::array({Job("CAgentStopReportJob", name)}), 1, 0);
        test["duration"] = 600;
        CTestOutcome outcome;
        std::thread run([&] { outcome = Run(test); });
        ASSERT_TRUE(WaitUntil([&] { return g_log.waiting >= 1; }));
        runner.Stop();
        run.join();

        EXPECT_EQ(outcome.m_szStatus, KXString(L"stopped"));
        const bool oom = std::string(name) == "oom";
        // The three before the stop, and the runner's fault.
        EXPECT_EQ(outcome.m_Totals.m_nErrors, oom ? 4 : 3);
        EXPECT_EQ(outcome.m_Totals.m_nFailures, 1);
        std::lock_guard<std::mutex> guard(handler.lock);
        std::vector<std::pair<eErrorLevel, std::wstring>> seen;
        for (const CError& e : handler.records) {
            seen.emplace_back(e.m_eErrorLevel, e.m_szErrorMessage.wx().ToStdWstring());
            EXPECT_EQ(e.m_szErrorLocation, KXString(L"User 1"));
        }
        if (!oom) {
            EXPECT_EQ(seen, expected);
            continue;
        }
        ASSERT_EQ(seen.size(), 3u);
        EXPECT_EQ(seen.back(), std::make_pair(CRITICAL_LEVEL, std::wstring(L"User 1 ran out of memory and stopped.")));
    }
}

// A sink that keeps the progress reports, or the result pages, it is given
// until it is let go, as a console that takes nothing keeps its agent's
// senders waiting.
class HoldingSink : public RecordingSink {
public:
    explicit HoldingSink(bool pages = false) : holdPages(pages) {}
    void OnProgress(const CTestProgress& p) override
    {
        if (!holdPages)
            Hold();
        RecordingSink::OnProgress(p);
    }
    void OnResultText(int user, int job, bool setup, std::string text) override
    {
        if (holdPages)
            Hold();
        RecordingSink::OnResultText(user, job, setup, std::move(text));
    }
    void Release()
    {
        std::lock_guard<std::mutex> guard(holdLock);
        hold = false;
        holdChanged.notify_all();
    }
    // Waits up to 20 s until count calls are held.
    bool WaitUntilHolding(int count)
    {
        std::unique_lock<std::mutex> guard(holdLock);
        return holdChanged.wait_for(guard, std::chrono::seconds(20), [&] { return holding >= count; });
    }
    const bool holdPages;
    std::mutex holdLock;
    std::condition_variable holdChanged;
    bool hold = true;
    int holding = 0;

private:
    void Hold()
    {
        std::unique_lock<std::mutex> guard(holdLock);
        ++holding;
        holdChanged.notify_all();
        holdChanged.wait(guard, [&] { return !hold; });
    }
};

// The users are stopped while the console takes nothing, and the run's time
// is theirs, not the time it took to report.
TEST_F(AgentRunnerTest, AStopNeverWaitsOnTheReportsAndTheRunsTimeIsItsOwn)
{
    HoldingSink slow;
    json test = MakeTest(json::array({Job("CAgentBlockJob", "block")}), 3, 0);
    test["duration"] = 600;
    CTestOutcome outcome;
    const auto begin = std::chrono::steady_clock::now();
    std::thread run([&] { outcome = runner.Run(Definition(test), &slow, &handler); });
    ASSERT_TRUE(slow.WaitUntilHolding(1));
    ASSERT_TRUE(WaitUntil([&] { return g_log.waiting >= 3; }));
    runner.Stop();
    const bool ended = WaitUntil([&] { return g_log.blockPostBenchmarks >= 3; });
    const double usersEnded = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    // The reports stay held a while after the users ended.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    slow.Release();
    run.join();
    EXPECT_TRUE(ended) << "the users were not stopped while the reports were held";
    EXPECT_EQ(outcome.m_szStatus, KXString(L"stopped"));
    EXPECT_LE(outcome.m_Totals.m_dElapsed, usersEnded);
    EXPECT_GT(outcome.m_Totals.m_dElapsed, 0.0);
}

// An execution counts when it ends, before its page is handed to the
// console, which may keep the user waiting: while 2 users wait 2.5 s for
// room for their first pages, their executions are in the reports of that
// moment, and past the deadline (1 s) they start no iteration. The run's
// time ends with their executions; the intervals the reporter sends while
// the users end their jobs (1.5 s), and the last, which the reporter passed
// while the users waited, still end after the others.
TEST_F(AgentRunnerTest, AnExecutionCountsWhenItEndsAndTheRunsTimeLeavesOutTheWaitForTheConsole)
{
    HoldingSink console(true);
    json test = MakeTest(json::array({Job("CAgentSlowEndPageJob", "page")}), 2, 0);
    test["duration"] = 1;
    test["output_results"] = true;
    CTestOutcome outcome;
    std::thread run([&] { outcome = runner.Run(Definition(test), &console, &handler); });
    ASSERT_TRUE(console.WaitUntilHolding(2));
    // The timings at 1 s and 2 s come while the pages are held.
    const bool reported = console.WaitForActivity([&] { return console.talliedSoFar.size() >= 2; });
    {
        std::lock_guard<std::mutex> guard(console.lock);
        EXPECT_TRUE(reported);
        ASSERT_FALSE(console.talliedSoFar.empty());
        EXPECT_EQ(console.talliedSoFar[0], 2) << "the executions were not in the timings of their second";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    console.Release();
    run.join();

    EXPECT_EQ(outcome.m_szStatus, KXString(L"completed")) << outcome.m_szReason.ToUTF8();
    EXPECT_EQ(outcome.m_Totals.m_nExecutions, 2);
    EXPECT_EQ(outcome.m_Totals.m_nIterations, 2);
    EXPECT_EQ(console.results.size(), 2u);
    EXPECT_LT(outcome.m_Totals.m_dElapsed, 1.0) << "the run's time holds the wait for the console";
    ASSERT_GE(console.intervalEnds.size(), 3u);
    EXPECT_TRUE(std::is_sorted(console.intervalEnds.begin(), console.intervalEnds.end()));
    EXPECT_GE(console.intervalEnds.back(), 2.0);
    EXPECT_EQ(console.intervalTotals.back().m_dElapsed, outcome.m_Totals.m_dElapsed);
    EXPECT_EQ(console.tallied, 2);
}

// A step that failed before the stop is a failure whenever it is counted:
// one that reported its error before the stop and ended after it, and one
// that failed without an error before the stop while its page waited for
// the console until after it. Each ran its iteration to its end.
TEST_F(AgentRunnerTest, AnExecutionThatFailedBeforeTheStopIsAFailure)
{
    struct Case {
        const char* job;
        int errors;
    };
    for (const Case& c : {Case{"CAgentErrorUntilStopJob", 1}, Case{"CAgentPageJob", 0}}) {
        SCOPED_TRACE(c.job);
        g_log.Reset();
        HoldingSink console(true);
        json test = MakeTest(json::array({Job(c.job, "fails")}), 1, 0);
        test["duration"] = 600;
        test["output_results"] = true;
        CTestOutcome outcome;
        std::thread run([&] { outcome = runner.Run(Definition(test), &console, &handler); });
        if (c.errors > 0)
            ASSERT_TRUE(WaitUntil([&] { return g_log.waiting >= 1; }));
        else
            ASSERT_TRUE(console.WaitUntilHolding(1));
        runner.Stop();
        console.Release();
        run.join();

        EXPECT_EQ(outcome.m_szStatus, KXString(L"stopped"));
        EXPECT_EQ(outcome.m_Totals.m_nErrors, c.errors);
        EXPECT_EQ(outcome.m_Totals.m_nFailures, 1);
        EXPECT_EQ(outcome.m_Totals.m_nExecutions, 1);
        EXPECT_EQ(outcome.m_Totals.m_nIterations, 1);
        std::lock_guard<std::mutex> guard(console.lock);
        ASSERT_EQ(console.timings.size(), 1u);
        EXPECT_EQ(console.timings[0].Failures(), 1u);
        EXPECT_EQ(console.results.size(), 1u);
    }
}

// A stopped run counts an iteration whose jobs all ran to their end, the
// last one of a user too: not one that the stop cut a job of short, nor
// one that it ended before a job ran.
TEST_F(AgentRunnerTest, AStoppedRunCountsEachIterationWhoseJobsAllRanToTheirEnd)
{
    struct Case {
        std::vector<const char*> jobs;   // CAgentCutShortJob's names, or "count"
        long long executions, iterations;
    };
    const std::vector<Case> cases = {
        {{"done"}, 1, 1},
        {{"count", "done"}, 2, 1},
        {{"done", "count"}, 1, 0},
        {{"count", "given up"}, 1, 0},
    };
    for (const Case& c : cases) {
        json jobs = json::array();
        std::string names;
        for (const char* name : c.jobs) {
            jobs.push_back(Job(std::string(name) == "count" ? "CAgentCountJob" : "CAgentCutShortJob", name));
            names += std::string(name) + " ";
        }
        SCOPED_TRACE(names);
        g_log.Reset();
        json test = MakeTest(jobs, 1, 0);
        test["duration"] = 600;
        CTestOutcome outcome;
        std::thread run([&] { outcome = Run(test); });
        ASSERT_TRUE(WaitUntil([&] { return g_log.waiting >= 1; }));
        runner.Stop();
        run.join();

        EXPECT_EQ(outcome.m_szStatus, KXString(L"stopped"));
        EXPECT_EQ(outcome.m_Totals.m_nExecutions, c.executions);
        EXPECT_EQ(outcome.m_Totals.m_nFailures, 0);
        EXPECT_EQ(outcome.m_Totals.m_nIterations, c.iterations);
    }
}

TEST_F(AgentRunnerTest, AStopBetweenAcceptingATestAndRunningItStopsIt)
{
    ASSERT_TRUE(runner.Accept());
    EXPECT_TRUE(runner.IsRunning());
    EXPECT_TRUE(runner.IsUndecided());
    EXPECT_FALSE(runner.Accept());      // a second test is refused
    runner.Stop();
    json test = MakeTest(json::array({Job("CAgentBlockJob", "block")}), 2, 0);
    test["duration"] = 600;
    const CTestOutcome outcome = Run(test);
    EXPECT_EQ(outcome.m_szStatus, KXString(L"stopped"));
    EXPECT_EQ(outcome.m_Totals.m_nExecutions, 0);
    EXPECT_FALSE(runner.IsRunning());

    // The stop was for that test only.
    EXPECT_EQ(Run(MakeTest(json::array({Job("CAgentCountJob", "count")}), 1, 1)).m_szStatus, KXString(L"completed"));
}

// The outcome is decided once, by one rule: a stop that comes before the
// users ended makes the test stopped, whatever failed; one that comes after
// leaves a failed test failed and makes a completed one stopped; one that
// comes once the outcome is decided changes nothing.
TEST_F(AgentRunnerTest, TheOutcomeIsDecidedOnceByOneRule)
{
    enum class StopAt { Never, WhileUsersRun, AfterUsersEnded, AfterTheDecision };
    struct Case {
        const char* name;
        const char* job;
        StopAt stop;
        const wchar_t* status;
    };
    const Case cases[] = {
        {"completed", "CAgentCountJob", StopAt::Never, L"completed"},
        {"failed", "CAgentErrorJob", StopAt::Never, L"failed"},
        {"completed, stopped while its users ran", "CAgentBlockJob", StopAt::WhileUsersRun, L"stopped"},
        {"failing, stopped while its users ran", "CAgentErrorJob", StopAt::WhileUsersRun, L"stopped"},
        {"completed, stopped once its users ended", "CAgentCountJob", StopAt::AfterUsersEnded, L"stopped"},
        {"failed, stopped once its users ended", "CAgentErrorJob", StopAt::AfterUsersEnded, L"failed"},
        {"completed, stopped once decided", "CAgentCountJob", StopAt::AfterTheDecision, L"completed"},
    };
    struct StoppingSink : RecordingSink {
        CAgentTest* runner = nullptr;
        StopAt at = StopAt::Never;
        std::vector<BOOL> reached;
        std::vector<BOOL> runningAtTheOutcome;
        // Whether a new test would be refused then.
        std::vector<BOOL> undecided;
        void OnUsersEnded() override
        {
            undecided.push_back(runner->IsUndecided());
            if (at == StopAt::AfterUsersEnded)
                reached.push_back(runner->Stop());
        }
        void OnTestFinished(const CTestOutcome& o) override
        {
            runningAtTheOutcome.push_back(runner->IsRunning());
            undecided.push_back(runner->IsUndecided());
            if (at == StopAt::AfterTheDecision)
                reached.push_back(runner->Stop());
            RecordingSink::OnTestFinished(o);
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_log.Reset();
        StoppingSink stopping;
        stopping.runner = &runner;
        stopping.at = c.stop;
        json test = MakeTest(json::array({Job(c.job, "job")}), 2, 0);
        if (c.stop == StopAt::WhileUsersRun)
            test["duration"] = 600;
        else
            test["iterations"] = 3;
        CTestOutcome outcome;
        std::thread run([&] { outcome = runner.Run(Definition(test), &stopping, &handler); });
        if (c.stop == StopAt::WhileUsersRun) {
            ASSERT_TRUE(WaitUntil([&] {
                std::lock_guard<std::mutex> guard(stopping.lock);
                return g_log.waiting >= 2 || (!stopping.progress.empty() && stopping.progress.back().m_nFailures > 0);
            }));
            EXPECT_TRUE(runner.Stop());
            // The test was stopped by the first: a second stop stops nothing.
            EXPECT_FALSE(runner.Stop());
        }
        run.join();

        EXPECT_EQ(outcome.m_szStatus, KXString(c.status));
        ASSERT_EQ(stopping.finished.size(), 1u);
        EXPECT_EQ(stopping.finished[0].m_szStatus, outcome.m_szStatus);
        EXPECT_EQ(stopping.finished[0].m_szReason, outcome.m_szReason);
        EXPECT_EQ(outcome.m_szReason.IsEmpty(), outcome.m_szStatus != L"failed") << outcome.m_szReason.ToUTF8();
        // Running until the sink has the outcome; a stop reaches the test
        // until it is decided.
        EXPECT_EQ(stopping.runningAtTheOutcome, std::vector<BOOL>{TRUE});
        // Once decided, the test only hands its outcome on: a new test that
        // comes then (its console has the outcome) is not refused.
        EXPECT_EQ(stopping.undecided, (std::vector<BOOL>{TRUE, FALSE}));
        if (c.stop == StopAt::AfterUsersEnded || c.stop == StopAt::AfterTheDecision) {
            EXPECT_EQ(stopping.reached, std::vector<BOOL>{c.stop == StopAt::AfterUsersEnded ? TRUE : FALSE});
        }
        EXPECT_FALSE(runner.IsRunning());
        EXPECT_FALSE(runner.IsUndecided());
        EXPECT_FALSE(runner.Stop());
    }
}

// Raises a log event and an error record quoting the profile's password.
class CAgentLeakJob : public CXact {
    wxDECLARE_DYNAMIC_CLASS(CAgentLeakJob);

public:
    BOOL Execute() override
    {
        CBaseEvent(WARNING_LEVEL, KXString(L"event with ") + KXString(kPassword));
        GetDriver()->HandleErrorMsg(KXString(L"server says: ") + KXString(kPassword));
        return FALSE;
    }
};
wxIMPLEMENT_DYNAMIC_CLASS(CAgentLeakJob, CXact);

class EventRecorder : public CEventHandler {
public:
    EventRecorder() { GetEventManager()->Advise(this); }
    ~EventRecorder() override { GetEventManager()->Unadvise(this); }
    void OnEvent(const CBaseEvent& event) override
    {
        std::lock_guard<std::mutex> guard(lock);
        texts.push_back(event.GetText().ToUTF8());
    }
    std::mutex lock;
    std::vector<std::string> texts;
};

// Whatever key of the profile set it: the Oracle profile's Statspack
// password is one too.
TEST_F(AgentRunnerTest, ThePasswordIsMaskedInTheLogWhileItsTestRuns)
{
    const struct {
        int driver;
        json settings;
    } cases[] = {
        {21, {{"SERVER", "localhost"}, {"PASSWORD", kPassword}}},
        {21, {{"SERVER", "localhost"}, {"TEXT4", kPassword}}},
        {9, {{"ALIAS", "db"}, {"PASSWORD", "tiger"}, {"STATSPACKPASSWORD", kPassword}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings.dump());
        EventRecorder events;
        json test = MakeTest(json::array({Job("CAgentLeakJob", "leak")}), 1, 1);
        test["profile"] = {{"driver", c.driver}, {"settings", c.settings}};
        const CTestOutcome outcome = Run(test);
        EXPECT_EQ(outcome.m_szStatus, KXString(L"failed"));
        CBaseEvent(INFO_LEVEL, KXString(L"after the test: ") + KXString(kPassword));

        std::lock_guard<std::mutex> guard(events.lock);
        ASSERT_EQ(std::count(events.texts.begin(), events.texts.end(), "event with ********"), 1)
            << events.texts.size();
        for (const std::string& text : events.texts) {
            if (text.find("after the test") == std::string::npos) {
                EXPECT_EQ(text.find(kPassword), std::string::npos) << text;
            }
        }
        // Only while the test runs: the mask is no filter on every text.
        EXPECT_EQ(events.texts.back(), std::string("after the test: ") + kPassword);
    }
}

TEST_F(AgentRunnerTest, ErrorsReachTheHandlerWithTheirUserAndFailTheTest)
{
    const CTestOutcome outcome = Run(MakeTest(json::array({Job("CAgentErrorJob", "bad")}), 2, 2));

    EXPECT_EQ(outcome.m_szStatus, KXString(L"failed"));
    EXPECT_EQ(outcome.m_Totals.m_nFailures, 4);
    EXPECT_EQ(outcome.m_Totals.m_nErrors, 4);
    std::set<std::string> locations;
    // A user's second failure is passed on as a count of the first.
    for (const CError& e : handler.records) {
        EXPECT_EQ(e.m_szErrorMessage.Find(L"deliberate failure"), 0) << e.m_szErrorMessage.ToUTF8();
        EXPECT_EQ(e.m_eErrorLevel, ERROR_LEVEL);
        locations.insert(e.m_szErrorLocation.ToUTF8());
    }
    EXPECT_EQ(handler.records.size(), 4u);
    EXPECT_EQ(locations, (std::set<std::string>{"User 1", "User 2"}));
    ASSERT_EQ(sink.timings.size(), 1u);
    EXPECT_EQ(sink.timings[0].Count(), 4u);
    EXPECT_EQ(sink.timings[0].Failures(), 4u);
}

TEST_F(AgentRunnerTest, UsersThatCannotStartFailTheTestAndReleaseTheirDriver)
{
    json refused = MakeTest(json::array({Job("CAgentCountJob", "count")}), 2, 1);
    refused["profile"]["settings"]["SERVER"] = "refuse";
    CTestOutcome outcome = Run(refused);
    EXPECT_EQ(outcome.m_szStatus, KXString(L"failed"));
    EXPECT_NE(outcome.m_szReason.Find(L"could not connect"), -1) << outcome.m_szReason.ToUTF8();
    EXPECT_NE(outcome.m_szReason.Find(L"2 of the 2 users failed"), -1) << outcome.m_szReason.ToUTF8();
    EXPECT_EQ(outcome.m_Totals.m_nExecutions, 0);
    EXPECT_EQ(Driver().created.load(), 2);
    EXPECT_EQ(Driver().destroyed.load(), 2);
    EXPECT_TRUE(g_log.steps.empty());

    // A job that cannot start ends with the others that did.
    Driver().Reset();
    outcome = Run(MakeTest(json::array({Job("CAgentCountJob", "count"), Job("CAgentNoStartJob", "nostart")}), 1, 1));
    EXPECT_EQ(outcome.m_szStatus, KXString(L"failed"));
    EXPECT_NE(outcome.m_szReason.Find(L"'nostart' could not start"), -1) << outcome.m_szReason.ToUTF8();
    ASSERT_EQ(g_log.steps.size(), 1u);
    EXPECT_EQ(g_log.steps.begin()->second, (std::vector<std::string>{"PreBenchmark", "PostBenchmark"}));
    EXPECT_EQ(Driver().loggedOff.load(), 1);
}

// Every repeat counts as an error; the handler gets the message once and
// then the count of its repeats, from each user.
TEST_F(AgentRunnerTest, RepeatedMessagesOfAUserAreCountedNotEachPassedOn)
{
    const CTestOutcome outcome = Run(MakeTest(json::array({Job("CAgentRepeatJob", "repeat")}), 2, 3));
    EXPECT_EQ(outcome.m_szStatus, KXString(L"failed"));
    EXPECT_EQ(outcome.m_Totals.m_nErrors, 6000);
    EXPECT_EQ(outcome.m_Totals.m_nFailures, 6);

    std::lock_guard<std::mutex> guard(handler.lock);
    std::map<std::string, long long> seen;    // by user: the messages passed on and the repeats counted
    for (const CError& e : handler.records) {
        const std::string text = e.m_szErrorMessage.ToUTF8();
        ASSERT_EQ(text.find("the same failure"), 0u) << text;
        long long repeats = 0;
        const size_t at = text.find(" (repeated ");
        if (at != std::string::npos) {
            std::string digits;
            for (char c : text.substr(at))
                if (c >= '0' && c <= '9')
                    digits += c;
            repeats = std::stoll(digits);
        }
        seen[e.m_szErrorLocation.ToUTF8()] += at == std::string::npos ? 1 : repeats;
    }
    EXPECT_EQ(seen, (std::map<std::string, long long>{{"User 1", 3000}, {"User 2", 3000}}));
    EXPECT_LE(handler.records.size(), 20u);
}

// The time of an execution is the whole Execute, whatever the job's own
// timer took; that stays a figure of its own.
TEST_F(AgentRunnerTest, AnExecutionsTimeIsTheWholeExecuteNotTheJobsTimer)
{
    const CTestOutcome outcome = Run(MakeTest(json::array({Job("CAgentLateTimerJob", "late")}), 1, 2));
    EXPECT_EQ(outcome.m_szStatus, KXString(L"completed")) << outcome.m_szReason.ToUTF8();
    ASSERT_EQ(sink.timings.size(), 1u);
    const kxmeasure::JobTally& job = sink.timings[0];
    ASSERT_EQ(job.Successes(), 2u);
    EXPECT_GE(job.MinNs(), 200000000u);
    EXPECT_GE(job.AverageMs(), 200.0);
    EXPECT_GE(job.QuantileMs(0.95), 199.0);
    EXPECT_LT(job.AverageResponseMs(), job.AverageMs() / 2) << "the job's own timer";
}

// A result the agent could not keep fails its execution with an error; the
// partial text is not sent.
TEST_F(AgentRunnerTest, AnExecutionWhoseResultCouldNotBeKeptFails)
{
    json test = MakeTest(json::array({Job("CAgentLostResultJob", "lost"), Job("CAgentCountJob", "count")}), 1, 2);
    test["output_results"] = true;
    const CTestOutcome outcome = Run(test);
    EXPECT_EQ(outcome.m_szStatus, KXString(L"failed"));
    EXPECT_EQ(outcome.m_Totals.m_nFailures, 2);
    EXPECT_EQ(outcome.m_Totals.m_nErrors, 2);
    EXPECT_EQ(outcome.m_Totals.m_nExecutions, 4);
    ASSERT_EQ(sink.timings.size(), 2u);
    EXPECT_EQ(sink.timings[0].Failures(), 2u);
    EXPECT_EQ(sink.timings[1].Failures(), 0u);
    EXPECT_TRUE(sink.results.empty());
    std::lock_guard<std::mutex> guard(handler.lock);
    ASSERT_FALSE(handler.records.empty());
    EXPECT_NE(handler.records[0].m_szErrorMessage.Find(L"The result of the job 'lost' could not be kept"), -1)
        << handler.records[0].m_szErrorMessage.ToUTF8();
}

// A user does not wait its think time after its last iteration.
TEST_F(AgentRunnerTest, NoThinkTimeAfterTheLastIteration)
{
    json test = MakeTest(json::array({Job("CAgentCountJob", "count")}), 2, 1);
    test["think_time"] = 30000;
    const auto begin = std::chrono::steady_clock::now();
    const CTestOutcome outcome = Run(test);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(20));
    EXPECT_EQ(outcome.m_szStatus, KXString(L"completed")) << outcome.m_szReason.ToUTF8();
    EXPECT_EQ(outcome.m_Totals.m_nIterations, 2);
    EXPECT_LT(outcome.m_Totals.m_dElapsed, 20.0);
}

TEST_F(AgentRunnerTest, ALostConnectionGetsTheDriversReconnectAndEndsTheUserWhenNotRestored)
{
    // Restored: the users go on.
    CTestOutcome outcome = Run(MakeTest(json::array({Job("CAgentLoseConnectionJob", "restored")}), 2, 5));
    EXPECT_EQ(outcome.m_Totals.m_nExecutions, 10);
    EXPECT_EQ(outcome.m_Totals.m_nFailures, 2);
    EXPECT_EQ(Driver().connected.load(), 4);
    for (const CError& e : handler.records)
        EXPECT_EQ(e.m_szErrorMessage.Find(L"lost its connection"), -1) << e.m_szErrorMessage.ToUTF8();

    // Not restored: each user ends at once with one error, naming itself
    // and the loss; the execution that found it is the last counted.
    Driver().Reset();
    handler.records.clear();
    outcome = Run(MakeTest(json::array({Job("CAgentLoseConnectionJob", "lost")}), 2, 5));
    EXPECT_EQ(outcome.m_szStatus, KXString(L"failed"));
    EXPECT_EQ(outcome.m_Totals.m_nExecutions, 4);
    EXPECT_EQ(outcome.m_Totals.m_nFailures, 2);
    EXPECT_NE(outcome.m_szReason.Find(L"lost its connection to the database: the server went away"), -1)
        << outcome.m_szReason.ToUTF8();
    std::set<std::string> lost;
    for (const CError& e : handler.records)
        if (e.m_szErrorMessage.Find(L"lost its connection") >= 0) {
            EXPECT_EQ(e.m_eErrorLevel, CRITICAL_LEVEL);
            EXPECT_EQ(e.m_szErrorMessage.Find(e.m_szErrorLocation + L" lost its connection"), 0)
                << e.m_szErrorMessage.ToUTF8();
            EXPECT_TRUE(lost.insert(e.m_szErrorLocation.ToUTF8()).second) << "said twice";
        }
    EXPECT_EQ(lost, (std::set<std::string>{"User 1", "User 2"}));
}

TEST_F(AgentRunnerTest, ALoadedDriverIsReleasedOnceWhetherReplacedUnloadedOrDestroyed)
{
    CProfile profile(KX_DRIVER_POSTGRESQL);
    {
        CLoadedDriver driver(&profile);
        ASSERT_TRUE(driver.IsLoaded()) << PDNGetVendorDLLError().ToUTF8();
        ASSERT_TRUE(driver.Load(&profile));
        EXPECT_EQ(Driver().created.load(), 2);
        EXPECT_EQ(Driver().destroyed.load(), 1);
        driver.Unload();
        driver.Unload();
        EXPECT_FALSE(driver.IsLoaded());
        EXPECT_EQ(driver.Get(), nullptr);
        EXPECT_EQ(Driver().destroyed.load(), 2);
        ASSERT_TRUE(driver.Load(&profile));
    }
    EXPECT_EQ(Driver().destroyed.load(), 3);

    CProfile unlisted(KX_DRIVER_MYSQL);
    CLoadedDriver missing(&unlisted);
    EXPECT_FALSE(missing.IsLoaded());
    EXPECT_FALSE(PDNGetVendorDLLError().IsEmpty());
    EXPECT_EQ(Driver().created.load(), 3);
}

TEST_F(AgentRunnerTest, TestsThatCannotRunAreRefusedBeforeAnyUserStarts)
{
    struct Case {
        const char* what;
        std::function<void(json&)> change;
        const wchar_t* reason;
    };
    const std::vector<Case> cases = {
        {"unknown class", [](json& t) { t["jobs"][0]["class"] = "CNoSuchJob"; }, L"no job class 'CNoSuchJob'"},
        {"not a job class", [](json& t) { t["jobs"][0]["class"] = "CProfile"; }, L"'CProfile' is not a job class"},
        {"the job base", [](json& t) { t["jobs"][0]["class"] = "CXact"; }, L"'CXact' is the base of job classes"},
        {"the user job base", [](json& t) { t["jobs"][0]["class"] = "CUserXact"; }, L"'CUserXact' is the base"},
        {"a plain SQL job on a driver that runs statement jobs only",
         [](json& t) { t["jobs"][0]["class"] = "CSQLXact"; },
         L"'CSQLXact' does not run on driver 21"},
        {"a prepare job there too",
         [](json& t) { t["setup"] = json::array({Job("CPrepareSQLXact", "prep")}); },
         L"'CPrepareSQLXact' does not run on driver 21"},
        {"driver not installed",
         [](json& t) {
             t["profile"] = {{"driver", 20}, {"settings", {{"HOST", "localhost"}, {"PASSWORD", kPassword}}}};
         },
         L"number 20 is installed"},
        {"same job name twice",
         [](json& t) { t["jobs"].push_back(Job("CAgentCountJob", "count")); },
         L"Two jobs are named 'count'"},
        {"benchmark not listed",
         [](json& t) { t["benchmark"] = {{"library", "tpcc_nowhere"}, {"jobs", {801}}}; },
         L"'tpcc_nowhere' is not installed"},
        {"benchmark job missing",
         [](json& t) { t["benchmark"] = {{"library", "kxagent_fakebench"}, {"jobs", {999}}}; },
         L"has no job 999"},
        {"benchmark job twice",
         [](json& t) { t["benchmark"] = {{"library", "kxagent_fakebench"}, {"jobs", {801, 802, 801}}}; },
         L"'benchmark.jobs' lists the job 801 twice."},
        {"a job named as a benchmark job",
         [](json& t) {
             t["benchmark"] = {{"library", "kxagent_fakebench"}, {"jobs", {802}}};
             t["jobs"][0]["properties"]["NAME"] = "second";
         },
         L"Two jobs are named 'second' (the benchmark's job 802 and job 1 in 'jobs')"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Driver().Reset();
        json test = MakeTest(json::array({Job("CAgentCountJob", "count")}), 2, 1);
        c.change(test);
        const CTestOutcome outcome = Run(test);
        EXPECT_EQ(outcome.m_szStatus, KXString(L"failed"));
        EXPECT_NE(outcome.m_szReason.Find(c.reason), -1) << outcome.m_szReason.ToUTF8();
        EXPECT_EQ(outcome.m_szReason.ToUTF8().find(kPassword), std::string::npos);
        EXPECT_EQ(Driver().created.load(), 0);
    }
    EXPECT_TRUE(g_log.steps.empty());
}

TEST_F(AgentRunnerTest, EveryUserGetsItsOwnBenchmarkAndJobsWithTheRunValues)
{
    json test = MakeTest(json::array(), 2, 2);
    test.erase("jobs");
    test["scale"] = 3;
    test["benchmark"] = {{"library", "kxagent_fakebench"}, {"jobs", {802}}, {"set_number", 2}, {"set_count", 4}};
    const CTestOutcome outcome = Run(test);

    EXPECT_EQ(outcome.m_szStatus, KXString(L"completed")) << outcome.m_szReason.ToUTF8();
    ASSERT_EQ(sink.jobs, (std::vector<KXString>{L"second"}));
    ASSERT_EQ(Bench().records.size(), 4u);
    std::set<const void*> benchmarks, jobs;
    std::set<int> users;
    for (const AgentBenchRecord& r : Bench().records) {
        benchmarks.insert(r.benchmark);
        jobs.insert(r.job);
        users.insert(r.user);
        EXPECT_EQ(r.jobID, 802);
        EXPECT_DOUBLE_EQ(r.scale, 3.0);
        EXPECT_DOUBLE_EQ(r.refreshToScale, 3.0);   // the test's scale by default
        EXPECT_EQ(r.userLoad, 2);
        EXPECT_EQ(r.setNumber, 1 + r.user);   // sets 2 and 3 of 4, one per user
        EXPECT_EQ(r.setCount, 4);
    }
    EXPECT_EQ(benchmarks.size(), 2u);
    EXPECT_EQ(jobs.size(), 2u);
    EXPECT_EQ(users, (std::set<int>{1, 2}));
}

TEST_F(AgentRunnerTest, AMixRunsOneJobAnIterationByWeightWithInputsOfEachUser)
{
    json test = MakeTest(json::array(), 2, 400);
    test.erase("jobs");
    test["mix"] = true;
    test["refresh_scale"] = 2.5;
    test["refresh_to_scale"] = 4.0;
    test["benchmark"] = {{"library", "kxagent_fakebench"}, {"jobs", {801, 802}}, {"weights", {1, 3}}};
    const CTestOutcome outcome = Run(test);

    EXPECT_EQ(outcome.m_szStatus, KXString(L"completed")) << outcome.m_szReason.ToUTF8();
    EXPECT_EQ(outcome.m_Totals.m_nIterations, 800);
    EXPECT_EQ(outcome.m_Totals.m_nExecutions, 800);
    std::map<int, int> perJob;
    std::map<int, std::vector<long>> draws;
    for (const AgentBenchRecord& r : Bench().records) {
        ++perJob[r.jobID];
        draws[r.user].push_back(r.draw);
        EXPECT_DOUBLE_EQ(r.refreshScale, 2.5);
        EXPECT_DOUBLE_EQ(r.refreshToScale, 4.0);
        EXPECT_EQ(r.setNumber, 1);
    }
    EXPECT_EQ(perJob[801] + perJob[802], 800);
    EXPECT_GT(perJob[802], 2 * perJob[801]);
    EXPECT_LT(perJob[802], 4 * perJob[801]);
    // The users neither pick the same jobs nor draw the same inputs.
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_NE(draws[1], draws[2]);
}

// The refresh fractions, given or by default, reach the benchmark's jobs
// but not its load jobs, which load as an ordinary load.
TEST_F(AgentRunnerTest, LoadJobsSeeNoRefreshFractions)
{
    for (bool given : {false, true}) {
        SCOPED_TRACE(given ? "given" : "by default");
        Bench().records.clear();
        json test = MakeTest(json::array(), 1, 1);
        test.erase("jobs");
        test["scale"] = 3;
        if (given) {
            test["refresh_scale"] = 2.5;
            test["refresh_to_scale"] = 4.0;
        }
        test["benchmark"] = {{"library", "kxagent_fakebench"}, {"jobs", {801, 803}}};
        const CTestOutcome outcome = Run(test);
        EXPECT_EQ(outcome.m_szStatus, KXString(L"completed")) << outcome.m_szReason.ToUTF8();
        ASSERT_EQ(Bench().records.size(), 2u);
        for (const AgentBenchRecord& r : Bench().records) {
            SCOPED_TRACE(r.jobID);
            EXPECT_DOUBLE_EQ(r.scale, 3.0);
            EXPECT_DOUBLE_EQ(r.refreshScale, r.jobID == 803 ? 0.0 : given ? 2.5 : 0.0);
            EXPECT_DOUBLE_EQ(r.refreshToScale, r.jobID == 803 ? 0.0 : given ? 4.0 : 3.0);
        }
    }
}

// The setup's result texts say they are the setup's, numbered among its
// jobs, which the start names apart from the run's.
TEST_F(AgentRunnerTest, StatementJobsEvaluateTheirScriptsPerUserAndStreamTheirResults)
{
    const auto statement = [](const char* name, const char* sql) {
        return json{{"class", "CSQLStatementXact"}, {"properties", {{"NAME", name}, {"SQL", sql}}}};
    };
    json test = MakeTest(json::array({statement("who", "SELECT $KXUserID()")}), 2, 1);
    test["output_results"] = true;
    test["setup"] = json::array({statement("who", "SELECT 0"), statement("mk", "SELECT 10")});
    test["setup_iterations"] = 2;
    const CTestOutcome outcome = Run(test);

    EXPECT_EQ(outcome.m_szStatus, KXString(L"completed")) << outcome.m_szReason.ToUTF8();
    EXPECT_EQ(sink.jobs, std::vector<KXString>{L"who"});
    EXPECT_EQ(sink.setupJobs, (std::vector<KXString>{L"who", L"mk"}));
    std::set<std::wstring> journal(Driver().journal.begin(), Driver().journal.end());
    EXPECT_TRUE(journal.count(L"prepare SELECT 1"));
    EXPECT_TRUE(journal.count(L"prepare SELECT 2"));
    ASSERT_EQ(sink.results.size(), 6u);
    int setupPages[2] = {0, 0};
    for (const auto& r : sink.results) {
        if (r.setup) {
            ASSERT_TRUE(r.job == 0 || r.job == 1) << r.job;
            ++setupPages[r.job];
            EXPECT_EQ(r.user, 1);
            EXPECT_NE(r.text.find(r.job == 0 ? "SQL : SELECT 0" : "SQL : SELECT 10"), std::string::npos) << r.text;
            continue;
        }
        EXPECT_EQ(r.job, 0);
        EXPECT_NE(r.text.find("Executed 'who'SQL : SELECT " + std::to_string(r.user)), std::string::npos) << r.text;
        EXPECT_NE(r.text.find("<html>"), std::string::npos);
    }
    EXPECT_EQ(setupPages[0], 2);
    EXPECT_EQ(setupPages[1], 2);
}

TEST_F(AgentRunnerTest, SetupRunsOnceBeforeTheUsersAndAFailedSetupStopsTheTest)
{
    json test = MakeTest(json::array({Job("CAgentCountJob", "count")}), 2, 1);
    test["setup"] = json::array({Job("CAgentCountJob", "prepare")});
    test["setup_iterations"] = 3;
    CTestOutcome outcome = Run(test);
    EXPECT_EQ(outcome.m_szStatus, KXString(L"completed")) << outcome.m_szReason.ToUTF8();
    EXPECT_EQ(g_log.steps.size(), 3u);      // one setup job, two user jobs
    EXPECT_EQ(Driver().created.load(), 3);
    ASSERT_EQ(sink.timings.size(), 1u);     // the setup's executions are not timings of the test
    EXPECT_EQ(sink.timings[0].Count(), 2u);

    g_log.Reset();
    test["setup"] = json::array({Job("CAgentErrorJob", "prepare")});
    outcome = Run(test);
    EXPECT_EQ(outcome.m_szStatus, KXString(L"failed"));
    EXPECT_EQ(outcome.m_szReason.Find(L"The setup failed"), 0) << outcome.m_szReason.ToUTF8();
    EXPECT_TRUE(g_log.steps.empty());
    // Its totals count what its reason does, with the test's users, none of
    // whom ran.
    const CTestProgress& t = outcome.m_Totals;
    KXString counted;
    counted.Format(L"The setup failed: %lld failed job steps and %lld errors.", t.m_nFailures, t.m_nErrors);
    EXPECT_EQ(outcome.m_szReason, counted);
    EXPECT_GT(t.m_nFailures + t.m_nErrors, 0);
    EXPECT_EQ(t.m_nUsers, 2);
    EXPECT_EQ(t.m_nUsersRunning, 0);
    EXPECT_EQ(t.m_nIterations + t.m_nExecutions, 0);
    EXPECT_EQ(t.m_dElapsed, 0.0);
}

TEST_F(AgentRunnerTest, FilesOfTheTestAreStoredInTheReceivedFolder)
{
    json test = MakeTest(json::array({Job("CAgentCountJob", "count")}), 1, 1);
    test["files"] = json::array({{{"name", "orders.xml"}, {"content", "<Statements/>\n"}}});
    EXPECT_EQ(Run(test).m_szStatus, KXString(L"completed"));
    std::ifstream in(PDNGetSettingsManager()->GetReceivedFilePath().ToUTF8() + "/orders.xml");
    std::stringstream content;
    content << in.rdbuf();
    EXPECT_EQ(content.str(), "<Statements/>\n");
}

}  // namespace
