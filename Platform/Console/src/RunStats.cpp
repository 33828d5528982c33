#include "RunStats.h"

#include <algorithm>
#include <cstdio>

namespace zrvconsole {

void RunStats::SetJobs(const std::vector<std::string>& names)
{
    m_Jobs.clear();
    for (const std::string& name : names)
        m_Jobs.push_back(Job{name, kxmeasure::JobTally()});
}

void RunStats::Add(int job, const kxmeasure::JobTally& tally)
{
    if (job >= 0 && static_cast<size_t>(job) < m_Jobs.size())
        m_Jobs[static_cast<size_t>(job)].tally.Merge(tally);
}

std::vector<JobSummary> RunStats::Summaries(double seconds) const
{
    std::vector<JobSummary> out;
    for (const Job& j : m_Jobs) {
        JobSummary s;
        s.name = j.name;
        s.count = static_cast<long long>(j.tally.Count());
        s.failures = static_cast<long long>(j.tally.Failures());
        s.tps = seconds > 0.0 ? static_cast<double>(j.tally.Successes()) / seconds : 0.0;
        s.avgMs = j.tally.AverageMs();
        s.p95Ms = j.tally.QuantileMs(0.95);
        out.push_back(s);
    }
    return out;
}

std::string RunStats::Table(const std::vector<JobSummary>& jobs)
{
    size_t width = 5;
    for (const JobSummary& j : jobs)
        width = std::max(width, j.name.size());
    char line[512];
    std::string text;
    std::snprintf(line, sizeof line, "%-*s %10s %9s %10s %10s %10s\n", static_cast<int>(width), "Job", "Count",
                  "Failures", "TPS", "Avg ms", "95% ms");
    text += line;
    JobSummary total;
    total.name = "Total";
    for (const JobSummary& j : jobs) {
        std::snprintf(line, sizeof line, "%-*s %10lld %9lld %10.2f %10.3f %10.3f\n", static_cast<int>(width),
                      j.name.c_str(), j.count, j.failures, j.tps, j.avgMs, j.p95Ms);
        text += line;
        total.count += j.count;
        total.failures += j.failures;
        total.tps += j.tps;
    }
    std::snprintf(line, sizeof line, "%-*s %10lld %9lld %10.2f\n", static_cast<int>(width), total.name.c_str(),
                  total.count, total.failures, total.tps);
    return text + line;
}

}  // namespace zrvconsole
