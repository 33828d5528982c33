// Per-job figures of a run: executions, failures, throughput and the times
// of the successful executions (start to end of each execution).
#pragma once

#include <string>
#include <vector>

namespace zrvconsole {

struct JobSummary {
    std::string name;
    long long count = 0;        // executions
    long long failures = 0;
    double tps = 0.0;           // successful executions per second
    double avgMs = 0.0;
    double p95Ms = 0.0;
};

class RunStats {
public:
    void SetJobs(const std::vector<std::string>& names);
    // A sample of an unknown job is ignored.
    void Add(int job, bool ok, double elapsedMs);
    std::vector<JobSummary> Summaries(double seconds) const;
    // The summary table with a line per job and a total line.
    static std::string Table(const std::vector<JobSummary>& jobs);

private:
    struct Job {
        std::string name;
        long long failures = 0;
        std::vector<float> times;   // successful executions
        double sum = 0.0;
    };
    std::vector<Job> m_Jobs;
};

}  // namespace zrvconsole
