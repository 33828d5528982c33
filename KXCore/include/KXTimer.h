// CTimer: the timings of one execution of a job, on a monotonic clock.
#pragma once

#include "KXTypes.h"

#include <chrono>

class KX_EXPORT CTimer {
public:
    CTimer();

    // Starts an execution; the readings of the previous one are cleared.
    void SetStartTime();
    // Records the response time: the time from the start until now.
    void SetResponseTime();
    // Ends the execution with its row and byte counts. Without a response
    // time recorded, the response time is the elapsed time. A second call
    // replaces the readings of the first.
    void SetEndTime(__int64 rows, __int64 bytes);
    // Clears every reading; the timer is not running afterwards.
    void Reset();

    // Elapsed milliseconds: of the ended execution, or up to now while it
    // runs; 0 before any start.
    int Read() const;
    double GetElapsedTime() const;    // milliseconds
    double GetResponseTime() const;   // milliseconds; 0 when none recorded
    __int64 GetRows() const { return m_nRows; }
    __int64 GetBytes() const { return m_nBytes; }
    bool IsRunning() const { return m_bStarted && !m_bEnded; }
    bool HasEnded() const { return m_bEnded; }

private:
    typedef std::chrono::steady_clock Clock;
    double MillisecondsSinceStart(Clock::time_point to) const;

    Clock::time_point m_Start;
    Clock::time_point m_End;
    bool m_bStarted;
    bool m_bEnded;
    bool m_bHasResponse;
    double m_dResponseMs;
    __int64 m_nRows;
    __int64 m_nBytes;
};
