// The agent's test runner: a test names a connection profile, the jobs
// (SQL transactions by class name with their properties, and/or jobs of a
// benchmark plug-in by id), the number of users, iterations or a duration,
// and a think time. Every user is a thread with its own driver connection
// and its own job objects.
#pragma once

#include "KXError.h"
#include "KXJobTally.h"
#include "KXString.h"

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CProfile;

typedef std::vector<std::pair<KXString, KXString>> CKeyValueList;

// A job created by class name and given its properties in order.
struct KX_EXPORT CJobDefinition {
    KXString m_szClass;
    CKeyValueList m_Properties;
};

// Jobs of a benchmark plug-in, picked by id.
struct KX_EXPORT CBenchmarkJobs {
    KXString m_szLibrary;
    std::vector<int> m_JobIDs;
    std::vector<int> m_Weights;    // by job, in a mix; empty: 1 each
    int m_nRegisterAll = 1;        // RegisterTransactions(all)
    // Sets of a parallel load: user u of the agent takes set
    // m_nSetNumber + u - 1 of m_nSetCount (every user set 1 of 1 by default).
    int m_nSetNumber = 1;
    int m_nSetCount = 1;
};

// A file the console sends along; it is stored in the received-files
// folder under its name (a plain file name, no folders).
struct KX_EXPORT CTestFile {
    KXString m_szName;
    std::string m_Content;
};

class KX_EXPORT CTestDefinition {
public:
    // Reads the JSON text of a test (see Platform/Console/PROTOCOL.md).
    // FALSE with error set when it is not a valid test; the error never
    // holds a profile value.
    static BOOL Parse(const std::string& json, CTestDefinition& test, KXString& error);

    // A new profile of the driver's class with the settings applied; the
    // caller owns it. Null with error set for an unknown setting.
    CProfile* CreateProfile(KXString& error) const;

    KXString m_szName;
    int m_nDriverID = 0;
    CKeyValueList m_ProfileSettings;
    int m_nUsers = 1;
    int m_nIterations = 0;          // per user; 0: run for the duration
    double m_dDuration = 0.0;       // seconds; 0: run the iterations
    int m_nThinkTime = 0;           // milliseconds after each iteration
    int m_nRunID = 1;
    double m_dScale = 1.0;
    double m_dRefreshScale = 0.0;   // the scale a refresh job keeps
    double m_dRefreshToScale = 1.0; // the scale up to which it deletes
    // Each iteration runs one job, drawn by the jobs' weights, instead of
    // every job in order.
    BOOL m_bMix = FALSE;
    BOOL m_bOutputResults = FALSE;
    std::vector<CJobDefinition> m_Jobs;
    BOOL m_bBenchmark = FALSE;
    CBenchmarkJobs m_Benchmark;
    // Run once, on a connection of their own, before the users start.
    std::vector<CJobDefinition> m_SetupJobs;
    int m_nSetupIterations = 1;
    std::vector<CTestFile> m_Files;
};

struct KX_EXPORT CTestProgress {
    int m_nUsersRunning = 0;
    int m_nUsers = 0;
    long long m_nIterations = 0;     // completed iterations of all users
    long long m_nExecutions = 0;
    long long m_nFailures = 0;       // failed job steps
    long long m_nErrors = 0;         // error records (level 3, 4 or unknown)
    // Seconds since the users started; once they have all left their
    // iterations, the run's own time: until the last of their executions
    // (or think times) ended.
    double m_dElapsed = 0.0;
};

struct KX_EXPORT CTestOutcome {
    KXString m_szStatus;             // "completed", "failed" or "stopped"
    KXString m_szReason;             // why it failed; empty otherwise
    CTestProgress m_Totals;
};

// What a run reports; called from the run's threads, several at a time: the
// users' result texts come while the run's reporter sends its timings.
class KX_EXPORT CAgentTestSink {
public:
    virtual ~CAgentTestSink() {}
    // setupJobNames: those of the setup's jobs, whose result texts say so.
    virtual void OnTestStarted(const KXString& name, const std::vector<KXString>& jobNames,
                               const std::vector<KXString>& setupJobNames, int users) = 0;
    // What the jobs did in an interval of the run that ended endSeconds
    // after its start: jobs[n] is job n's tally (empty when it did nothing),
    // and the run's totals then, taken with the tallies: their executions
    // are those of every interval so far.
    virtual void OnTimings(double endSeconds, const std::vector<kxmeasure::JobTally>& jobs,
                           const CTestProgress& totals) = 0;
    virtual void OnProgress(const CTestProgress& progress) = 0;
    // setup: a setup job's; job indexes the setup's jobs then. text: the
    // result page in UTF-8, handed over; a sink that waits takes it first,
    // so the page is held once meanwhile.
    virtual void OnResultText(int user, int job, bool setup, std::string text) = 0;
    // The test's thread, once its users have ended and before its outcome
    // is decided: a stop still reaches the test meanwhile.
    virtual void OnUsersEnded() {}
    // The outcome, decided; the test still counts as running until this
    // returns.
    virtual void OnTestFinished(const CTestOutcome& outcome) = 0;
};

// A test's life on the agent: taken (Accept, or Run itself), running, its
// outcome decided once, its outcome handed to the sink, done. Each step is
// decided here, under one lock, and the rest of the agent reads it.
class KX_EXPORT CAgentTest {
public:
    CAgentTest();
    ~CAgentTest();
    CAgentTest(const CAgentTest&) = delete;
    CAgentTest& operator=(const CAgentTest&) = delete;

    // Takes a test that Run is about to be given (on another thread): from
    // now on the runner counts as running and Stop reaches the test. FALSE
    // when a test runs or was taken already.
    BOOL Accept();
    // Gives back a test taken by Accept that will not be run after all.
    void Withdraw();
    // Runs the test on the calling thread until its users have ended, calls
    // the sink's OnUsersEnded, decides the outcome, hands it to the sink's
    // OnTestFinished and returns it. Error records of the run go to
    // pErrorHandler with m_szErrorLocation naming the user. Fails at once
    // when another test runs.
    //
    // The outcome: "stopped" when the stop came before the users ended;
    // else "failed" when the run failed; else "stopped" when the stop came
    // before the outcome was decided; else "completed".
    CTestOutcome Run(const CTestDefinition& test, CAgentTestSink* pSink, CErrorHandler* pErrorHandler);
    // Asks the running test to stop; thread-safe. Every user finishes the
    // job step it is in, ends its jobs and closes its connection. The first
    // Stop of a test is the moment of its stop. TRUE when this call stopped
    // a test whose outcome was not decided yet; FALSE when there was none,
    // it was stopped before, or its outcome stands already.
    BOOL Stop();
    // From the test's acceptance until its outcome has been handed to the
    // sink.
    BOOL IsRunning() const;
    // A test is taken or running and its outcome not decided yet: a new
    // test is refused. Read at once, so a test whose outcome is only being
    // handed on never counts as undecided, however its thread moves on.
    BOOL IsUndecided() const;
    // The moment of the running test's stop; time_point::max() before it.
    std::chrono::steady_clock::time_point StopMoment() const;
    // Waits until the users of the stopping test have ended, at most until
    // bound after its stop: TRUE when no user runs any more, and at once
    // when no test was stopped (the bound counts from a stop), FALSE when
    // the bound passed first.
    BOOL WaitForUsers(std::chrono::steady_clock::duration bound);

    // The agent ends after a test when set.
    BOOL m_bAutoShutdown;

private:
    struct Impl;
    std::unique_ptr<Impl> m_pImpl;
};
