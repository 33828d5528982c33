/*
 * Sums executions in whole nanoseconds and converts to milliseconds only when a figure is read.
 * Add, Merge and Restore keep the histogram's count equal to the successes, so either tells
 * whether a minimum, average or quantile exists. Failures raise the counts alone.
 */
#include "KXJobTally.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace kxmeasure {

uint64_t MsToNs(double ms)
{
    const double ns = ms * 1e6;
    // Negated so that not-a-number, which fails every comparison, ends here too.
    if (!(ns > 0.0))
        return 0;
    // llround returns a signed 64-bit value, so the cap stays below its limit of about 9.22e18.
    if (ns >= 9.2e18)
        return static_cast<uint64_t>(9.2e18);
    return static_cast<uint64_t>(std::llround(ns));
}

double NsToMs(uint64_t ns) { return static_cast<double>(ns) / 1e6; }

void JobTally::Add(bool ok, uint64_t ownTimerNs, uint64_t executionNs)
{
    ++m_nCount;
    if (!ok) {
        ++m_nFailures;
        return;
    }
    // A minimum of 0 may only mean no success yet, so the histogram's count decides, read before
    // Record raises it.
    m_nMinNs = m_Histogram.Count() ? std::min(m_nMinNs, executionNs) : executionNs;
    m_nSumNs += executionNs;
    m_nResponseSumNs += ownTimerNs;
    m_nMaxNs = std::max(m_nMaxNs, executionNs);
    m_Histogram.Record(executionNs);
}

void JobTally::Merge(const JobTally& other)
{
    if (other.m_Histogram.Count())
        m_nMinNs = m_Histogram.Count() ? std::min(m_nMinNs, other.m_nMinNs) : other.m_nMinNs;
    m_nCount += other.m_nCount;
    m_nFailures += other.m_nFailures;
    m_nSumNs += other.m_nSumNs;
    m_nResponseSumNs += other.m_nResponseSumNs;
    m_nMaxNs = std::max(m_nMaxNs, other.m_nMaxNs);
    m_Histogram.Merge(other.m_Histogram);
}

void JobTally::Clear()
{
    m_nCount = m_nFailures = m_nSumNs = m_nMinNs = m_nMaxNs = m_nResponseSumNs = 0;
    m_Histogram.Clear();
}

double JobTally::AverageMs() const
{
    return Successes() ? NsToMs(m_nSumNs) / static_cast<double>(Successes()) : 0.0;
}

double JobTally::AverageResponseMs() const
{
    return Successes() ? NsToMs(m_nResponseSumNs) / static_cast<double>(Successes()) : 0.0;
}

double JobTally::QuantileMs(double q) const
{
    // A bucket's middle can miss the recorded times: a lone 1000 ns gives 1002, which the limits
    // bring back to 1000.
    return Successes() ? NsToMs(std::min(std::max(m_Histogram.Quantile(q), m_nMinNs), m_nMaxNs)) : 0.0;
}

bool JobTally::Restore(const Parts& parts, LatencyHistogram histogram)
{
    // The first test keeps the unsigned subtraction from wrapping.
    if (parts.failures > parts.count || histogram.Count() != parts.count - parts.failures)
        return false;
    m_nCount = parts.count;
    m_nFailures = parts.failures;
    m_nSumNs = parts.sumNs;
    m_nMinNs = parts.minNs;
    m_nMaxNs = parts.maxNs;
    m_nResponseSumNs = parts.responseSumNs;
    m_Histogram = std::move(histogram);
    return true;
}

}  // namespace kxmeasure
