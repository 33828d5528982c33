/*
 * Adds up interval tallies per job and turns them into summaries and a text table. SetJobs has to
 * come first: it fixes the job numbers as positions in its list and drops earlier tallies. Add
 * merges into those entries, Summaries reads them out, and Table works only from the summaries it
 * is given.
 */
#include "RunStats.h"

#include "KXTextFormat.h"

#include <algorithm>

namespace zrvconsole {

using kxproto::Format;

void RunStats::SetJobs(const std::vector<std::string>& names)
{
    m_Jobs.clear();
    for (const std::string& name : names)
        m_Jobs.push_back(Job{name, kxmeasure::JobTally()});
}

void RunStats::Add(int job, const kxmeasure::JobTally& tally)
{
    // With three jobs, the numbers 0 to 2 count; a negative one or 3 is dropped.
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
        // A run of no length gives 0 rather than a division by zero; 300 successes in 60 s give 5.
        s.tps = seconds > 0.0 ? static_cast<double>(j.tally.Successes()) / seconds : 0.0;
        s.timed = j.tally.Successes() > 0;
        s.avgMs = j.tally.AverageMs();
        s.p95Ms = j.tally.QuantileMs(0.95);
        out.push_back(s);
    }
    return out;
}

std::string RunStats::Table(const std::vector<JobSummary>& jobs)
{
    // The names are the agent's: shown as text.
    std::vector<std::string> names;
    // The length of "Total" is the least width, so the label column fits its own heading and last
    // line.
    size_t width = 5;
    for (const JobSummary& j : jobs) {
        names.push_back(kxproto::Shown(j.name));
        width = std::max(width, names.back().size());
    }
    const int w = static_cast<int>(width);
    std::string text = Format("%-*s %10s %9s %10s %10s %10s\n", w, "Job", "Count", "Failures", "TPS", "Avg ms", "95% ms");
    // Rates add up because they share the same seconds; averages and percentiles do not, so the
    // total line leaves them out.
    JobSummary total;
    for (size_t i = 0; i < jobs.size(); ++i) {
        const JobSummary& j = jobs[i];
        const std::string avg = j.timed ? Format("%.3f", j.avgMs) : "-";
        const std::string p95 = j.timed ? Format("%.3f", j.p95Ms) : "-";
        text += Format("%-*s %10lld %9lld %10.2f %10s %10s\n", w, names[i].c_str(), j.count, j.failures, j.tps,
                       avg.c_str(), p95.c_str());
        total.count += j.count;
        total.failures += j.failures;
        total.tps += j.tps;
    }
    return text + Format("%-*s %10lld %9lld %10.2f\n", w, "Total", total.count, total.failures, total.tps);
}

}  // namespace zrvconsole
