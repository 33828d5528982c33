/*
 * Keeps the state of the agent's console connection and decides every transition under one mutex;
 * sockets, timers and threads are left to the callers, who act on the returned values. A wait
 * fixes a deadline and paces the attempts, an attempt falls back to the wait or is taken, and a
 * taken connection gathers facts about its test until Lose or Close reads and clears them. Ending
 * is final: no method leaves it. Methods named Locked expect the caller to hold m_Lock, which is
 * not recursive.
 */
#include "KXConsoleLink.h"

#include <algorithm>

namespace kxagent {

namespace {

const ConsoleLink::Clock::duration kAttemptPace = std::chrono::seconds(1);

}  // namespace

const ConsoleLink::Clock::duration ConsoleLink::kAttemptBound = std::chrono::seconds(10);
const ConsoleLink::Clock::duration ConsoleLink::kEndGrace = std::chrono::seconds(1);

ConsoleLink::ConsoleLink(Clock::duration waitTimeout)
    : m_WaitTimeout(std::max(waitTimeout, Clock::duration::zero()))
{
}

void ConsoleLink::SetWaitTimeout(Clock::duration waitTimeout)
{
    std::lock_guard<std::mutex> guard(m_Lock);
    m_WaitTimeout = std::max(waitTimeout, Clock::duration::zero());
}

void ConsoleLink::BeginWait(Clock::time_point from)
{
    std::lock_guard<std::mutex> guard(m_Lock);
    // m_bWaiting stays set through the attempts until Take, so a repeated call cannot push the
    // deadline out.
    if (!m_bWaiting && m_State != State::Ending)
        BeginWaitLocked(from);
}

void ConsoleLink::BeginWaitLocked(Clock::time_point from)
{
    m_bWaiting = true;
    m_Deadline = from + m_WaitTimeout;
    m_NextAttempt = from;
    m_nAttempts = 0;
    std::fill(std::begin(m_Said), std::end(m_Said), false);
}

bool ConsoleLink::NextAttempt(Clock::time_point& at) const
{
    std::lock_guard<std::mutex> guard(m_Lock);
    if (m_State == State::Ending || !m_bWaiting)
        return false;
    // m_LastEnded may date from an earlier wait; the attempt count, zeroed when a wait begins,
    // keeps it from ending the new one.
    if (m_nAttempts > 0 && m_LastEnded >= m_Deadline)
        return false;
    // With a deadline at 30 s, an attempt begun at 29.5 s puts the next at 30.5 s, which is capped
    // to 30 s.
    at = std::min(m_NextAttempt, m_Deadline);
    return true;
}

ConsoleLink::Clock::time_point ConsoleLink::Deadline() const
{
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_Deadline;
}

ConsoleLink::Clock::time_point ConsoleLink::AttemptUntil(Clock::time_point start) const
{
    std::lock_guard<std::mutex> guard(m_Lock);
    // With a deadline at 30 s: a start at 5 s gives 15 s, one at 25 s gives 30 s, one at 30 s
    // gives 31 s.
    return std::min(start + kAttemptBound, std::max(m_Deadline, start + kEndGrace));
}

bool ConsoleLink::Attempt()
{
    std::lock_guard<std::mutex> guard(m_Lock);
    // Lost is refused too: TestThreadEnded must first bring the state back to Waiting.
    if (m_State != State::Waiting)
        return false;
    m_State = State::Attempting;
    ++m_nAttempts;
    m_NextAttempt = Clock::now() + kAttemptPace;
    m_bTestArrived = false;
    return true;
}

bool ConsoleLink::AttemptFailed(Failure why)
{
    std::lock_guard<std::mutex> guard(m_Lock);
    // End may have come from another thread during the attempt; Ending must not be overwritten.
    if (m_State == State::Attempting)
        m_State = State::Waiting;
    m_LastEnded = Clock::now();
    return FirstOfItsKindLocked(why);
}

bool ConsoleLink::FirstOfItsKind(Failure why)
{
    std::lock_guard<std::mutex> guard(m_Lock);
    return FirstOfItsKindLocked(why);
}

bool ConsoleLink::FirstOfItsKindLocked(Failure why)
{
    // The kind is the index, so Failure::Count itself must not be passed.
    bool& said = m_Said[static_cast<int>(why)];
    const bool first = !said;
    said = true;
    return first;
}

bool ConsoleLink::Take()
{
    std::lock_guard<std::mutex> guard(m_Lock);
    if (m_State != State::Attempting)
        return false;
    m_State = State::Taken;
    m_bWaiting = false;
    m_bEverTaken = true;
    m_bCutShort = false;
    return true;
}

void ConsoleLink::TestArrived()
{
    std::lock_guard<std::mutex> guard(m_Lock);
    m_bTestArrived = true;
}

void ConsoleLink::OweOutcome(bool threadRuns)
{
    std::lock_guard<std::mutex> guard(m_Lock);
    m_bOwed = true;
    m_nOutcomeTicket = 0;
    m_bStoppedByLoss = false;
    m_bTestThread = threadRuns;
}

void ConsoleLink::QueueOutcome(const std::function<Ticket()>& queue)
{
    std::lock_guard<std::mutex> guard(m_Lock);
    // The callback runs with m_Lock held: it must not call back into this object, and while it
    // waits for room other callers wait too.
    m_nOutcomeTicket = queue();
}

void ConsoleLink::StoppedByLoss()
{
    std::lock_guard<std::mutex> guard(m_Lock);
    m_bStoppedByLoss = true;
}

bool ConsoleLink::TestThreadEnded()
{
    std::lock_guard<std::mutex> guard(m_Lock);
    m_bTestThread = false;
    if (m_State != State::Lost)
        return false;
    m_State = State::Waiting;
    return true;
}

ConsoleLink::Loss ConsoleLink::EndConnectionLocked(const std::function<bool(Ticket)>& written)
{
    Loss loss;
    // The callback is asked only when an outcome is owed. Ticket 0, an outcome not queued yet, is
    // never written for ConsoleSender::Written, so it counts as cut.
    loss.cut = m_bOwed && !written(m_nOutcomeTicket);
    loss.stoppedByLoss = m_bStoppedByLoss;
    loss.testArrived = m_bTestArrived;
    if (loss.cut)
        m_bCutShort = true;
    // m_bTestThread is left alone, since the thread may outlive the connection.
    m_bOwed = false;
    m_nOutcomeTicket = 0;
    m_bStoppedByLoss = false;
    m_bTestArrived = false;
    return loss;
}

ConsoleLink::Loss ConsoleLink::Lose(const std::function<bool(Ticket)>& written, bool autoShutdown,
                                    Clock::time_point at)
{
    std::lock_guard<std::mutex> guard(m_Lock);
    // Comes before the Ending check so that a test cut short still reaches the exit status.
    Loss loss = EndConnectionLocked(written);
    if (m_State == State::Ending)
        return loss;
    if (autoShutdown) {
        m_State = State::Ending;
        m_Cause = Cause::ConsoleGone;
        loss.endsAgent = true;
        return loss;
    }
    m_State = m_bTestThread ? State::Lost : State::Waiting;
    loss.reconnectNow = !m_bTestThread;
    // The wait runs even while the state is Lost, so a slow test thread uses it up; the first
    // attempt is still made.
    BeginWaitLocked(at);
    return loss;
}

ConsoleLink::Loss ConsoleLink::Close(const std::function<bool(Ticket)>& written)
{
    std::lock_guard<std::mutex> guard(m_Lock);
    return EndConnectionLocked(written);
}

bool ConsoleLink::End(Cause cause)
{
    std::lock_guard<std::mutex> guard(m_Lock);
    // The first cause stands; a later signal does not replace it.
    if (m_State == State::Ending)
        return false;
    m_State = State::Ending;
    m_Cause = cause;
    return true;
}

bool ConsoleLink::IsEnding() const
{
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_State == State::Ending;
}

ConsoleLink::Cause ConsoleLink::EndCause() const
{
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_Cause;
}

ConsoleLink::State ConsoleLink::GetState() const
{
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_State;
}

int ConsoleLink::ExitStatus() const
{
    std::lock_guard<std::mutex> guard(m_Lock);
    // Running out of time after an earlier console had the agent gives 0, unless a test was cut
    // short.
    const bool unreached = m_Cause == Cause::NoConsole && !m_bEverTaken;
    return m_Cause == Cause::TurnedAway || unreached || m_bCutShort ? 1 : 0;
}

}  // namespace kxagent
