#include "KXRunPhase.h"

#include <algorithm>
#include <cwchar>
#include <system_error>

namespace kxrun {

namespace {

// The reporter's cadence: progress every tick, timings every second tick.
const std::chrono::milliseconds kReportTick(500);

}  // namespace

CancelRequests::CancelRequests(size_t users) : m_Busy(users, false), m_nBusy(0) {}

CancelRequests::~CancelRequests() { Wait(); }

void CancelRequests::Send(size_t index, VirtualUser& user)
{
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        if (m_Busy[index])
            return;
        m_Busy[index] = true;
        ++m_nBusy;
    }
    const auto ended = [this, index] {
        std::lock_guard<std::mutex> guard(m_Lock);
        m_Busy[index] = false;
        --m_nBusy;
        // Under the lock: once Wait sees none under way, this thread
        // touches nothing of ours.
        m_Ended.notify_all();
    };
    try {
        std::thread([&user, ended] {
            user.CancelStatement();
            ended();
        }).detach();
    } catch (const std::exception&) {
        // No thread (or no memory for one): this request waits its turn.
        user.CancelStatement();
        ended();
    }
}

void CancelRequests::Wait()
{
    std::unique_lock<std::mutex> lock(m_Lock);
    m_Ended.wait(lock, [&] { return m_nBusy == 0; });
}

Phase::Phase(const CTestDefinition& test, const CProfile& profile, CAgentTestSink* sink, CErrorHandler* errors,
             const UserPlan& plan, int users)
    : m_Shared(test, profile, sink, errors), m_pErrors(errors), m_bReport(plan.reportTimings && sink),
      m_Cancels(static_cast<size_t>(users > 0 ? users : 0)), m_nFinished(0), m_dElapsed(-1.0), m_bReportEnd(false),
      m_dTimingsEnd(0.0)
{
    for (int u = 1; u <= users; ++u)
        m_Users.emplace_back(new VirtualUser(u, plan, m_Shared));
}

Phase::~Phase() { StopReporter(); }

void Phase::Cancel(Clock::time_point moment)
{
    m_Shared.RequestStop(moment);
    std::lock_guard<std::mutex> guard(m_DoneLock);
    m_Done.notify_all();
}

void Phase::Run(const std::function<void()>& usersEnded)
{
    std::vector<std::thread> threads;
    StartUsers(threads);
    m_Shared.OpenGateWhenReady(static_cast<int>(threads.size()));
    // A run stopped already has nothing to report until its end.
    if (m_bReport && !m_Shared.StopRequested())
        StartReporter();
    CancelUntilDone(threads.size());
    for (std::thread& t : threads)
        t.join();
    if (usersEnded)
        usersEnded();
    m_Cancels.Wait();
    // The run's time ends with its users' last executions, not with what
    // it takes to tell the console. The last interval ends there, unless
    // the reporter went past it while users waited for the console.
    const double elapsed = m_Shared.ElapsedSeconds();
    StopReporter();
    m_dElapsed = elapsed;
    if (m_bReport) {
        SendTimings(m_dElapsed, m_dElapsed);
        SendProgress();
    }
}

void Phase::StartUsers(std::vector<std::thread>& threads)
{
    threads.reserve(m_Users.size());
    for (size_t u = 0; u < m_Users.size() && !m_Shared.StopRequested(); ++u) {
        VirtualUser* user = m_Users[u].get();
        try {
            threads.emplace_back([this, user] {
                user->Run();
                std::lock_guard<std::mutex> guard(m_DoneLock);
                ++m_nFinished;
                m_Done.notify_all();
            });
        } catch (const std::exception& e) {
            KXString what;
            what.Format(L"User %d", static_cast<int>(u + 1));
            FailToStart(what, e);
        }
    }
}

void Phase::StartReporter()
{
    try {
        m_Reporter = std::thread([this] { Report(); });
    } catch (const std::exception& e) {
        FailToStart(L"The reporter", e);
    }
}

void Phase::FailToStart(const KXString& what, const std::exception& e)
{
    const std::system_error* system = dynamic_cast<const std::system_error*>(&e);
    const std::string why = system ? system->code().message() : std::string("not enough memory");
    KXString reason;
    reason.Format(L"%s could not be started: %s.", what, why.c_str());
    {
        std::lock_guard<std::mutex> guard(m_FailLock);
        if (m_szFailReason.IsEmpty())
            m_szFailReason = reason;
    }
    if (m_pErrors)
        m_pErrors->HandleCriticalMsg(reason);
    Cancel();
}

void Phase::CancelUntilDone(size_t started)
{
    Clock::time_point nextCancel = Clock::time_point::min();
    for (;;) {
        std::unique_lock<std::mutex> lock(m_DoneLock);
        const auto cancelDue = [&] { return m_Shared.StopRequested() && Clock::now() >= nextCancel; };
        m_Done.wait_for(lock, std::chrono::milliseconds(500), [&] { return m_nFinished >= started || cancelDue(); });
        if (m_nFinished >= started)
            return;
        lock.unlock();
        if (cancelDue()) {
            // A user whose jobs or driver watch the stop ends without
            // waiting for any server.
            for (auto& user : m_Users)
                if (user->Running())
                    user->SignalStop();
            for (size_t u = 0; u < m_Users.size(); ++u)
                if (m_Users[u]->Running())
                    m_Cancels.Send(u, *m_Users[u]);
            nextCancel = Clock::now() + std::chrono::seconds(1);
        }
    }
}

void Phase::StopReporter()
{
    {
        std::lock_guard<std::mutex> guard(m_ReportLock);
        m_bReportEnd = true;
        m_ReportWake.notify_all();
    }
    if (m_Reporter.joinable())
        m_Reporter.join();
}

void Phase::Report()
{
    const Clock::time_point start = m_Shared.StartTime();
    for (long long tick = 1;; ++tick) {
        {
            std::unique_lock<std::mutex> lock(m_ReportLock);
            if (m_ReportWake.wait_until(lock, start + tick * kReportTick, [&] { return m_bReportEnd; }))
                return;
        }
        if (tick % 2 == 0) {
            const double elapsed = m_Shared.ElapsedSeconds();
            SendTimings(elapsed, elapsed);
        }
        SendProgress();
        // Ticks missed while the console took the messages are skipped.
        tick = std::max<long long>(tick, (Clock::now() - start) / kReportTick);
    }
}

void Phase::SendTimings(double endSeconds, double elapsed)
{
    // Intervals never go back: once the users waited for the console past
    // the run's end (its elapsed time, fixed when they left), those that
    // follow end with the one before.
    endSeconds = std::max(endSeconds, m_dTimingsEnd);
    CTestProgress totals;
    totals.m_nUsers = static_cast<int>(m_Users.size());
    for (auto& user : m_Users)
        user->TakeTallies(m_Interval, totals);
    totals.m_dElapsed = elapsed;
    m_dTimingsEnd = endSeconds;
    m_Shared.Sink()->OnTimings(endSeconds, m_Interval, totals);
    for (kxmeasure::JobTally& job : m_Interval)
        job.Clear();
}

void Phase::SendProgress()
{
    m_Shared.Sink()->OnProgress(Totals());
}

CTestProgress Phase::Totals() const
{
    CTestProgress p;
    p.m_nUsers = static_cast<int>(m_Users.size());
    for (const auto& user : m_Users)
        user->AddCounts(p);
    p.m_dElapsed = m_dElapsed >= 0 ? m_dElapsed : m_Shared.ElapsedSeconds();
    return p;
}

KXString Phase::FailReason() const
{
    {
        std::lock_guard<std::mutex> guard(m_FailLock);
        if (!m_szFailReason.IsEmpty())
            return m_szFailReason;
    }
    // The first user's reason, and how many failed when more did.
    KXString reason;
    int failed = 0;
    for (const auto& user : m_Users)
        if (user->Failed() && failed++ == 0)
            reason = user->FailReason();
    if (failed > 1) {
        // The first reason may be a driver's text, without its full stop.
        reason.TrimRight();
        if (!reason.IsEmpty() && wcschr(L".!?", reason.GetAt(reason.GetLength() - 1)) == nullptr)
            reason += L".";
        KXString count;
        count.Format(L" %d of the %d users failed.", failed, static_cast<int>(m_Users.size()));
        reason += count;
    }
    return reason;
}

}  // namespace kxrun
