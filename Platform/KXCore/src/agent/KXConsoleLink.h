// The agent's connection to its console, as one life: waiting for a console
// (between attempts), attempting (a connection is open, but no message of
// the console's protocol has come on it), taken by a console, lost while the
// test's thread still uses it, ending. Each transition is made here, under
// one lock, and the agent's exit status is read from the record kept here.
//
// A wait for a console begins at the agent's start, or at the loss of a
// console that had it; it bounds every attempt it makes, however the
// attempt ends. Attempts begin a second apart, and the last at the wait's
// end, unless the one before was still under way then.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>

namespace kxagent {

class ConsoleLink {
public:
    typedef std::chrono::steady_clock Clock;
    // A report's ticket with the console sender (0: none).
    typedef unsigned long long Ticket;

    enum class State { Waiting, Attempting, Taken, Lost, Ending };
    // Why the agent ends.
    enum class Cause {
        None,
        AfterTest,     // auto-shutdown, once its test's outcome is out
        ConsoleGone,   // auto-shutdown, its console gone
        TurnedAway,    // a busy console answered
        NoConsole,     // no console took it before its wait ran out
        Interrupted,   // a signal
    };
    // How an attempt failed.
    enum class Failure {
        Unresolved,   // the resolver failed to look the host up
        Unanswered,   // the resolver has not answered yet
        Unreached,
        Silent,
        Foreign,
        Closed,
        Count
    };
    // An attempt ends 10 s after its start, never beyond the wait's end,
    // but has a second at least: one made at the wait's end gets its
    // console's first message.
    static const Clock::duration kAttemptBound;
    static const Clock::duration kEndGrace;

    // What the end of a taken connection leaves.
    struct Loss {
        bool cut = false;             // its test's outcome was owed and did not go out whole
        bool stoppedByLoss = false;   // the connection's end stopped the test
        bool testArrived = false;     // a test came on it
        bool endsAgent = false;       // the loss decided the agent's end (auto-shutdown)
        bool reconnectNow = false;    // the attempts begin now: no test's thread holds the connection
    };

    explicit ConsoleLink(Clock::duration waitTimeout = std::chrono::seconds(30));
    // How long a wait lasts, from its beginning (waits begun later).
    void SetWaitTimeout(Clock::duration waitTimeout);

    // ---- The wait (main thread)

    // A wait begins at `from`, unless one is under way.
    void BeginWait(Clock::time_point from);
    // When the next attempt may begin: a second after the last one began,
    // or at the wait's end when that falls at or past it. False when none
    // may: the agent ends, or the last attempt ended at or past the wait's
    // end (its first attempt is always made).
    bool NextAttempt(Clock::time_point& at) const;
    // When the wait under way runs out.
    Clock::time_point Deadline() const;
    // When an attempt begun at `start` ends at the latest.
    Clock::time_point AttemptUntil(Clock::time_point start) const;
    // Waiting -> Attempting; false when the agent ends.
    bool Attempt();
    // Attempting -> Waiting; true when this kind of failure is new to the
    // wait (it is said once).
    bool AttemptFailed(Failure why);
    // Whether this kind of failure is new to the wait; from now on it is
    // not (one address of several failed so).
    bool FirstOfItsKind(Failure why);
    // Attempting -> Taken: a console's message came; the wait is over, and
    // a test cut short before is no longer the agent's last word. False
    // when the connection was not an attempt.
    bool Take();

    // ---- The connection's test (any thread)

    // A test came on the connection (main thread).
    void TestArrived();
    // A test taken on the connection owes its outcome, and its thread uses
    // the connection until TestThreadEnded.
    void OweOutcome(bool threadRuns);
    // Queues the outcome (queue returns its ticket) under the lock: a loss
    // never reads the ticket before it is kept.
    void QueueOutcome(const std::function<Ticket()>& queue);
    // The connection's end stopped the test.
    void StoppedByLoss();
    // The test's thread is done with the connection. True when the main
    // thread is to begin its attempts now: the connection was lost meanwhile.
    bool TestThreadEnded();

    // ---- The end of a connection (main thread)

    // A taken connection ended. With autoShutdown the agent ends (unless it
    // ends already); else a wait begins at `at`, and its attempts once the
    // test's thread is done with the connection: at once (reconnectNow),
    // or when TestThreadEnded says so; never both.
    Loss Lose(const std::function<bool(Ticket)>& written, bool autoShutdown, Clock::time_point at);
    // The connection closes as the agent ends.
    Loss Close(const std::function<bool(Ticket)>& written);

    // ---- The agent's end (any thread)

    // -> Ending, for the cause; true when this call decided it (once).
    bool End(Cause cause);
    bool IsEnding() const;
    Cause EndCause() const;
    State GetState() const;
    // 1 when a busy console turned the agent away, when no console took it
    // before its wait ran out, or when a test was cut short and no console
    // took it since; else 0.
    int ExitStatus() const;

private:
    void BeginWaitLocked(Clock::time_point from);
    bool FirstOfItsKindLocked(Failure why);
    // Under the lock: the connection's test facts, read and reset as it
    // ends.
    Loss EndConnectionLocked(const std::function<bool(Ticket)>& written);

    Clock::duration m_WaitTimeout;
    mutable std::mutex m_Lock;
    State m_State = State::Waiting;
    Cause m_Cause = Cause::None;
    bool m_bEverTaken = false;
    bool m_bCutShort = false;       // a test was cut short, and no console took the agent since
    // The wait under way.
    bool m_bWaiting = false;
    Clock::time_point m_Deadline;
    Clock::time_point m_NextAttempt;
    Clock::time_point m_LastEnded;   // the last failed attempt's end
    int m_nAttempts = 0;
    bool m_Said[static_cast<int>(Failure::Count)] = {};
    // The connection's test.
    bool m_bTestArrived = false;
    bool m_bOwed = false;
    Ticket m_nOutcomeTicket = 0;
    bool m_bStoppedByLoss = false;
    bool m_bTestThread = false;     // the test's thread uses the connection
};

}  // namespace kxagent
