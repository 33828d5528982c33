/*
 * Measures one interval in milliseconds, with an optional response mark between start and end.
 * SetStartTime must come first, since it resets the other values and without it the times stay 0.
 */
#include "KXTimer.h"

CTimer::CTimer() { Reset(); }

void CTimer::Reset()
{
    m_Start = m_End = Clock::time_point();
    m_bStarted = m_bEnded = m_bHasResponse = false;
    m_dResponseMs = 0.0;
    m_nRows = m_nBytes = 0;
}

void CTimer::SetStartTime()
{
    Reset();
    m_Start = Clock::now();
    m_bStarted = true;
}

double CTimer::MillisecondsSinceStart(Clock::time_point to) const
{
    if (!m_bStarted)
        return 0.0;
    return std::chrono::duration<double, std::milli>(to - m_Start).count();
}

void CTimer::SetResponseTime()
{
    m_dResponseMs = MillisecondsSinceStart(Clock::now());
    m_bHasResponse = m_bStarted;
}

void CTimer::SetEndTime(__int64 rows, __int64 bytes)
{
    m_End = Clock::now();
    m_bEnded = m_bStarted;
    m_nRows = rows;
    m_nBytes = bytes;
    // Without a response mark of its own, the whole interval counts as the response time.
    if (!m_bHasResponse)
        m_dResponseMs = MillisecondsSinceStart(m_End);
}

double CTimer::GetElapsedTime() const
{
    // While the timer is still running this gives the time so far.
    return MillisecondsSinceStart(m_bEnded ? m_End : Clock::now());
}

int CTimer::Read() const { return static_cast<int>(GetElapsedTime()); }

double CTimer::GetResponseTime() const { return m_dResponseMs; }
