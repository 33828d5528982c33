#include "RunStats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zrvconsole {

void RunStats::SetJobs(const std::vector<std::string>& names)
{
    m_Jobs.clear();
    for (const std::string& name : names)
        m_Jobs.push_back(Job{name, 0, {}, 0.0});
}

void RunStats::Add(int job, bool ok, double elapsedMs)
{
    if (job < 0 || static_cast<size_t>(job) >= m_Jobs.size())
        return;
    Job& j = m_Jobs[static_cast<size_t>(job)];
    if (!ok) {
        ++j.failures;
        return;
    }
    j.times.push_back(static_cast<float>(elapsedMs));
    j.sum += elapsedMs;
}

std::vector<JobSummary> RunStats::Summaries(double seconds) const
{
    std::vector<JobSummary> out;
    for (const Job& j : m_Jobs) {
        JobSummary s;
        s.name = j.name;
        const long long ok = static_cast<long long>(j.times.size());
        s.count = ok + j.failures;
        s.failures = j.failures;
        s.tps = seconds > 0.0 ? ok / seconds : 0.0;
        if (ok > 0) {
            s.avgMs = j.sum / ok;
            // Nearest rank: the smallest value with at least 95% at or below it.
            std::vector<float> sorted = j.times;
            const size_t rank = static_cast<size_t>(std::ceil(0.95 * sorted.size())) - 1;
            std::nth_element(sorted.begin(), sorted.begin() + rank, sorted.end());
            s.p95Ms = sorted[rank];
        }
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
