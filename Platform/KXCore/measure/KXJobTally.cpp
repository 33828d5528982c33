#include "KXJobTally.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kxmeasure {

uint64_t MsToNs(double ms)
{
    const double ns = ms * 1e6;
    if (!(ns > 0.0))
        return 0;
    if (ns >= 9.2e18)
        return static_cast<uint64_t>(9.2e18);
    return static_cast<uint64_t>(std::llround(ns));
}

double NsToMs(uint64_t ns) { return static_cast<double>(ns) / 1e6; }

void JobTally::Add(bool ok, uint64_t responseNs, uint64_t elapsedNs)
{
    ++m_nCount;
    if (!ok) {
        ++m_nFailures;
        return;
    }
    m_nMinNs = m_Histogram.Count() ? std::min(m_nMinNs, elapsedNs) : elapsedNs;
    m_nSumNs += elapsedNs;
    m_nResponseSumNs += responseNs;
    m_nMaxNs = std::max(m_nMaxNs, elapsedNs);
    m_Histogram.Record(elapsedNs);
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
    return Successes() ? NsToMs(std::min(std::max(m_Histogram.Quantile(q), m_nMinNs), m_nMaxNs)) : 0.0;
}

nlohmann::json JobTally::ToJson(int job) const
{
    nlohmann::json buckets = nlohmann::json::array();
    for (const auto& bucket : m_Histogram.Sparse()) {
        buckets.push_back(bucket.first);
        buckets.push_back(bucket.second);
    }
    return nlohmann::json{{"job", job},
                          {"count", m_nCount},
                          {"failures", m_nFailures},
                          {"sum_ns", m_nSumNs},
                          {"min_ns", m_nMinNs},
                          {"max_ns", m_nMaxNs},
                          {"response_sum_ns", m_nResponseSumNs},
                          {"histogram", buckets}};
}

namespace {

bool Whole(const nlohmann::json& entry, const char* name, uint64_t& value, std::string& error)
{
    auto found = entry.find(name);
    if (found == entry.end() || !found->is_number_unsigned()) {
        error = std::string("the timing's '") + name + "' is not a whole number of 0 or more";
        return false;
    }
    value = found->get<uint64_t>();
    return true;
}

}  // namespace

bool JobTally::FromJson(const nlohmann::json& entry, int& job, JobTally& tally, std::string& error)
{
    tally.Clear();
    error.clear();
    uint64_t number = 0;
    if (!entry.is_object()) {
        error = "a timing is not an object";
        return false;
    }
    if (!Whole(entry, "job", number, error) || number > static_cast<uint64_t>(std::numeric_limits<int>::max()) ||
        !Whole(entry, "count", tally.m_nCount, error) || !Whole(entry, "failures", tally.m_nFailures, error) ||
        !Whole(entry, "sum_ns", tally.m_nSumNs, error) || !Whole(entry, "min_ns", tally.m_nMinNs, error) ||
        !Whole(entry, "max_ns", tally.m_nMaxNs, error) ||
        !Whole(entry, "response_sum_ns", tally.m_nResponseSumNs, error)) {
        if (error.empty())
            error = "the timing's job number is too large";
        return false;
    }
    job = static_cast<int>(number);
    if (tally.m_nFailures > tally.m_nCount) {
        error = "a timing has more failures than executions";
        return false;
    }
    auto buckets = entry.find("histogram");
    if (buckets == entry.end() || !buckets->is_array() || buckets->size() % 2 != 0) {
        error = "the timing's histogram is not a list of bucket and count pairs";
        return false;
    }
    for (size_t i = 0; i < buckets->size(); i += 2) {
        const nlohmann::json& bucket = (*buckets)[i];
        const nlohmann::json& count = (*buckets)[i + 1];
        if (!bucket.is_number_unsigned() || !count.is_number_unsigned() || bucket.get<uint64_t>() > UINT32_MAX ||
            !tally.m_Histogram.AddToBucket(static_cast<uint32_t>(bucket.get<uint64_t>()), count.get<uint64_t>())) {
            error = "the timing's histogram holds a bucket out of range";
            return false;
        }
    }
    if (tally.m_Histogram.Count() != tally.Successes()) {
        error = "the timing's histogram does not hold every successful execution";
        return false;
    }
    return true;
}

}  // namespace kxmeasure
