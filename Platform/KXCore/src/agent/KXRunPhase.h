// The users of one phase of a run (the setup, then the test itself): their
// threads, the loop that cancels them once the run stops, and the reporter
// that sends their timings and the progress from a thread of its own, so
// that cancelling never waits on the console.
#pragma once

#include "KXVirtualUser.h"

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace kxrun {

// The cancel requests of a phase's users, each sent on a thread of its own,
// so that a server that does not answer delays no other user. The threads
// are not joined: a request that never ends leaves nothing behind to join
// when the agent ends without its users.
class CancelRequests {
public:
    explicit CancelRequests(size_t users);
    // Waits for the requests under way (each is bounded by its driver).
    ~CancelRequests();
    CancelRequests(const CancelRequests&) = delete;
    CancelRequests& operator=(const CancelRequests&) = delete;

    // Sends user's cancel request, unless its last one is still under way;
    // on the calling thread when no thread can be had for it.
    void Send(size_t index, VirtualUser& user);
    // Waits until no request is under way.
    void Wait();

private:
    std::mutex m_Lock;
    std::condition_variable m_Ended;
    std::vector<bool> m_Busy;        // by user: a request is under way
    size_t m_nBusy;
};

class Phase {
public:
    Phase(const CTestDefinition& test, const CProfile& profile, CAgentTestSink* sink, CErrorHandler* errors,
          const UserPlan& plan, int users);
    ~Phase();
    Phase(const Phase&) = delete;
    Phase& operator=(const Phase&) = delete;

    // Any thread: stops the run; the first moment given is the stop's. Run
    // then asks the users to stop their jobs and the statements they wait
    // for.
    void Cancel(Clock::time_point moment = Clock::now());
    // Runs the users to their end, calls usersEnded (when given) once their
    // threads have ended, then sends the last timings and progress.
    void Run(const std::function<void()>& usersEnded = nullptr);

    CTestProgress Totals() const;
    // Why the phase could not run: a user or the reporter that could not be
    // started, else the first user that could not run, with the number of
    // users that could not when there were several.
    KXString FailReason() const;
    bool StopRequested() const { return m_Shared.StopRequested(); }

private:
    // Starts a thread per user, as long as threads can be had.
    void StartUsers(std::vector<std::thread>& threads);
    void StartReporter();
    // Waits for the started users to end; once the run stops, the users
    // still running are asked to stop every second: first every user's jobs
    // and driver, then the server, for every user at once. A statement
    // sent just as the request came, which the server did not see running
    // yet, is stopped by the next one. Never calls the sink.
    void CancelUntilDone(size_t started);
    void StopReporter();
    void Report();
    // The interval up to endSeconds, with the totals of the run's time
    // elapsed then.
    void SendTimings(double endSeconds, double elapsed);
    void SendProgress();
    // A thread could not be started: the phase fails and stops.
    void FailToStart(const KXString& what, const std::exception& e);

    RunShared m_Shared;
    CErrorHandler* m_pErrors;
    bool m_bReport;
    std::vector<std::unique_ptr<VirtualUser>> m_Users;
    CancelRequests m_Cancels;
    std::mutex m_DoneLock;
    std::condition_variable m_Done;
    size_t m_nFinished;
    double m_dElapsed;

    mutable std::mutex m_FailLock;
    KXString m_szFailReason;

    std::thread m_Reporter;
    std::mutex m_ReportLock;
    std::condition_variable m_ReportWake;
    bool m_bReportEnd;
    // The reporter's: per job, the sum over the users of one interval.
    std::vector<kxmeasure::JobTally> m_Interval;
    double m_dTimingsEnd;               // the end of the last interval sent
};

}  // namespace kxrun
