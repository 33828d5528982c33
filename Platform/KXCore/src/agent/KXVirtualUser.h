// One virtual user of a test run: its own driver connection, script
// engine and job objects, driven through the job cycle on one thread.
#pragma once

#include "KXAgentTest.h"
#include "KXBenchmarkManager.h"
#include "KXDriverManager.h"
#include "KXEvents.h"
#include "KXRandom.h"
#include "KXRepeatedMessages.h"
#include "KXScriptEngine.h"
#include "KXTestParms.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <vector>

class CDriverBase;
class CXact;

namespace kxrun {

typedef std::chrono::steady_clock Clock;

// State the users of one run share.
class RunShared {
public:
    RunShared(const CTestDefinition& test, const CProfile& profile, CAgentTestSink* sink, CErrorHandler* errors);
    ~RunShared();

    const CTestDefinition& test;
    const CProfile& profile;
    CErrorHandler* errorHandler;       // the chain the users report to
    KXEvent testEvent;                 // set when the run stops

    // Stops the run; the first moment given is the stop's, from which every
    // bound on what it ends counts.
    void RequestStop(Clock::time_point moment = Clock::now());
    bool StopRequested() const { return m_bStop.load(); }
    // The stop's moment; Clock::time_point::max() before the stop.
    Clock::time_point StopMoment() const;

    // The start gate: users wait until every user is ready.
    void Arrive();
    // Waits until count users arrived or a stop; then opens the gate.
    void OpenGateWhenReady(int count);
    // false when the run stopped before the gate opened.
    bool WaitForGate();
    Clock::time_point StartTime() const { return m_Start; }
    // A user is done with its iterations (or never began them); end: when
    // its last step of them ended (what it waited for the console after
    // that is not the run's).
    void LeaveLoop(Clock::time_point end);
    // The run's time: 0 before the gate opened, then the time since, until
    // the last of the users that went through the gate left its iterations:
    // then the time up to the last of their ends.
    double ElapsedSeconds() const;

    // text: the page in UTF-8, handed to the sink.
    void ReportResultText(int user, int job, bool setup, std::string text);
    CAgentTestSink* Sink() { return m_pSink; }

private:
    std::atomic<bool> m_bStop;
    std::atomic<Clock::rep> m_StopMoment;
    mutable std::mutex m_GateLock;
    std::condition_variable m_GateChanged;
    int m_nArrived;
    int m_nUsers;                      // the users the gate was opened for
    int m_nLeft;                       // users done with their iterations
    bool m_bGateOpen;
    Clock::time_point m_Start;
    Clock::time_point m_End;           // the latest end of a user's iterations
    CAgentTestSink* m_pSink;
};

// Stamps a user's records with its number and counts the errors, those
// reported before the run was asked to stop. From the stop on, a failure
// the user's driver and jobs report (a statement the stop cancelled, and
// what a job says of it) is what the stop cut short, no error of the run: it
// goes on as information with its text, and is counted apart. The runner's
// own faults (ReportFault) keep their level and count, stop or not. Repeats
// of a message are counted and passed on as one summary
// (RepeatedMessages); every record still counts.
class UserErrorHandler : public CErrorHandler {
public:
    UserErrorHandler(int user, const RunShared& shared);
    void HandleError(CError* pError) override;
    // A fault of the runner's own, such as a user that ran out of memory.
    void ReportFault(eErrorLevel level, const KXString& text);
    long long Errors() const { return m_nErrors.load(); }
    // The failures reported once the stop was asked.
    long long FailuresAfterStop() const { return m_nStopFailures.load(); }
    // Passes on the counts of repeats that are due (all of them with all).
    void PassRepeats(bool all);

private:
    void Pass(const CError& record);

    int m_nUser;
    const RunShared& m_Shared;
    std::atomic<long long> m_nErrors;
    std::atomic<long long> m_nStopFailures;
    std::mutex m_RepeatLock;
    RepeatedMessages m_Repeats;
};

// A job of the definition, created by class name with its properties set;
// null with error set when the class is not a job class (the test's check,
// kxtestdef::CheckJobs, refuses such a test before it runs).
CXact* CreateJob(const CJobDefinition& def, KXString& error);

// Loads the test's benchmark plug-in, has it register its jobs and picks
// those of the test's ids, in the test's order (the plug-in's benchmark
// owns them; the test's check saw that each is there and listed once).
// false with error set.
bool PickBenchmarkJobs(const CTestDefinition& test, CBenchmarkPlugin& plugin, std::vector<CXact*>& jobs,
                       KXString& error);

// What a user runs.
struct UserPlan {
    const std::vector<CJobDefinition>* jobs = nullptr;
    bool withBenchmark = false;
    int iterations = 0;        // 0: until the duration ends
    double duration = 0.0;     // seconds
    bool reportTimings = true;
    bool setup = false;        // the setup's jobs: their result texts say so
};

class VirtualUser {
public:
    VirtualUser(int user, const UserPlan& plan, RunShared& shared);
    ~VirtualUser();
    VirtualUser(const VirtualUser&) = delete;
    VirtualUser& operator=(const VirtualUser&) = delete;

    // Connects and starts the jobs, waits at the gate, runs the
    // iterations, ends the jobs and closes the connection.
    void Run();
    // From another thread: asks the jobs and the driver to stop. Quick: a
    // job or driver wait that watches the stop ends.
    void SignalStop();
    // From another thread: asks the server to cancel the statement the user
    // waits for. Takes as long as the driver's cancel request.
    void CancelStatement();

    // Adds the tallies gathered since the last call to the ones by job in
    // into, and the user's counts at that moment to totals: its executions
    // are those of every tally taken so far.
    void TakeTallies(std::vector<kxmeasure::JobTally>& into, CTestProgress& totals);
    // Adds the user's counts to totals.
    void AddCounts(CTestProgress& totals) const;
    bool Running() const { return m_bRunning.load(); }
    bool Failed() const { return m_bFailed.load(); }
    const KXString& FailReason() const { return m_szFailReason; }
    long long Iterations() const { return m_nIterations.load(); }
    long long Executions() const { return m_nExecutions.load(); }
    long long Failures() const { return m_nFailures.load(); }
    long long Errors() const { return m_ErrorHandler.Errors(); }

private:
    struct Job;

    // Runs step; memory that runs out in it fails the user.
    void Guarded(const std::function<void()>& step);
    bool Prepare();
    bool LoadBenchmarkJobs();
    bool CreateJobs();
    void Iterate();
    // The job of an iteration of a mix, drawn by the jobs' weights.
    int PickJob();
    // Waits the test's think time after an iteration, up to the deadline
    // (none: max) or a stop.
    void Think(Clock::time_point deadline);
    // Runs the job's steps of an iteration; false when the stop cut one of
    // them short.
    bool RunJob(int index);
    // The text the job wrote in its execution, its result page in UTF-8,
    // out of the job's stream: empty when it wrote none; false when it
    // could not be kept (reported as an error).
    bool TakePage(Job& job, std::string& page);
    // Hands the page over to the console, which may make the user wait for
    // room: the user keeps none of it meanwhile.
    void SendPage(Job& job, int index, std::string page);
    // Whether the user may run its next step: true while the driver is
    // connected, or after the driver's reconnect restored a lost
    // connection; a connection not restored fails the user (once).
    bool KeepsConnection();
    void Finish();
    void Fail(const KXString& reason);
    // One execution, counted in the interval it ended in: its time (the
    // whole Execute, what the user waited) and the job's own timer.
    void Record(int job, bool ok, double ownTimerMs, double executionMs);
    // What an execution's end is compared with to tell whether the stop
    // cut it short.
    struct StopMarks {
        bool connected;                 // the driver's connection
        long long endedByStop;          // commands the driver says the stop ended
        long long failures;             // failures reported after the stop
        long long errors;               // errors counted (reported before the stop)
    };
    StopMarks MarkExecution() const;
    // Whether the stop cut short an execution that ended at end, so that it
    // is neither a success nor a failure, whatever the job answered. So it
    // is, once it ended after the stop's moment, when the driver recorded
    // in it that the stop ended a command (a wait, a cancelled statement, a
    // connection given up), its connection went, or a failure was reported
    // in it after the stop.
    bool CutShortByStop(const StopMarks& before, Clock::time_point end) const;
    // Whether a step that failed, begun with errorsBefore counted and ended
    // at end, failed before the stop: it ended before the stop's moment, or
    // an error it reported was counted (it came before the stop). It is
    // then a failure of the run whenever it is counted; else the stop cut
    // it short.
    bool FailedBeforeStop(long long errorsBefore, Clock::time_point end) const
    {
        return end < m_Shared.StopMoment() || m_ErrorHandler.Errors() != errorsBefore;
    }
    void Publish(CDriverBase* pDriver);

    int m_nUser;
    UserPlan m_Plan;
    RunShared& m_Shared;
    UserErrorHandler m_ErrorHandler;

    CTestParms m_TestParms;
    CLoadedDriver m_Driver;
    CDriverBase* m_pDriver;             // m_Driver's while it is loaded, for Cancel
    KXScriptEnginePtr m_pEngine;
    CBenchmarkPlugin m_Benchmark;
    std::vector<Job> m_Jobs;
    CRandom m_MixRandom;
    size_t m_nStarted;                  // jobs whose PreBenchmark ran
    bool m_bDriverStarted;              // the driver's PreBenchmark ran
    // When the user's last execution, or think time after it, ended; min()
    // before its first.
    Clock::time_point m_LastEnd;

    std::mutex m_CancelLock;            // guards m_pDriver and m_Jobs for Cancel
    // Taken by the reporter once an interval; guards the tallies and the
    // counting of executions.
    mutable std::mutex m_TallyLock;
    std::vector<kxmeasure::JobTally> m_Tallies;

    std::atomic<bool> m_bRunning;
    std::atomic<bool> m_bFailed;
    KXString m_szFailReason;
    std::atomic<long long> m_nIterations;
    std::atomic<long long> m_nExecutions;
    std::atomic<long long> m_nFailures;
};

}  // namespace kxrun
