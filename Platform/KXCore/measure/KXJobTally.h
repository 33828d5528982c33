// What one job did in an interval, or a whole run: its executions, failures
// and the times of its successful executions. Tallies merge exactly (the
// counts and sums are whole nanoseconds), so the agent can send them per
// interval and the console add them up per run.
#pragma once

#include "KXLatencyHistogram.h"

#include <cstdint>

namespace kxmeasure {

// Milliseconds as whole nanoseconds; negative or not-a-number is 0.
uint64_t MsToNs(double ms);
double NsToMs(uint64_t ns);

class JobTally {
public:
    // One execution. Of a successful one, its time (the whole execution,
    // what the user waited) goes into every figure, and the job's own timer
    // (its response time, else its elapsed time) into ResponseSumNs only.
    void Add(bool ok, uint64_t ownTimerNs, uint64_t executionNs);
    void Merge(const JobTally& other);
    void Clear();

    uint64_t Count() const { return m_nCount; }         // executions
    uint64_t Failures() const { return m_nFailures; }
    uint64_t Successes() const { return m_nCount - m_nFailures; }
    uint64_t SumNs() const { return m_nSumNs; }
    uint64_t MinNs() const { return m_nMinNs; }
    uint64_t MaxNs() const { return m_nMaxNs; }
    uint64_t ResponseSumNs() const { return m_nResponseSumNs; }
    const LatencyHistogram& Histogram() const { return m_Histogram; }

    // Of the successful executions' whole times, in milliseconds; 0 without one.
    double AverageMs() const;
    double AverageResponseMs() const;
    double MaxMs() const { return NsToMs(m_nMaxNs); }
    // A quantile of the histogram, never below the smallest time nor above
    // the largest.
    double QuantileMs(double q) const;

    // What a tally holds besides its histogram, for one rebuilt elsewhere.
    struct Parts {
        uint64_t count = 0;
        uint64_t failures = 0;
        uint64_t sumNs = 0;
        uint64_t minNs = 0;
        uint64_t maxNs = 0;
        uint64_t responseSumNs = 0;
    };
    // Becomes the tally of the parts; false (and the tally unchanged) when
    // they do not fit together: more failures than executions, or a
    // histogram that does not hold exactly the successful executions.
    bool Restore(const Parts& parts, LatencyHistogram histogram);

private:
    uint64_t m_nCount = 0;
    uint64_t m_nFailures = 0;
    uint64_t m_nSumNs = 0;
    uint64_t m_nMinNs = 0;              // of the successful executions; 0 without one
    uint64_t m_nMaxNs = 0;
    uint64_t m_nResponseSumNs = 0;       // of the jobs' own timers
    LatencyHistogram m_Histogram;       // whole times of the successful executions
};

}  // namespace kxmeasure
