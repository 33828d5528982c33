// Per-job figures of a run: executions, failures, throughput and the times
// of the successful executions (start to end of each execution), added up
// from the agent's tallies of each interval, so what is held stays the same
// whatever the rate and the run's length.
#pragma once

#include "KXJobTally.h"

#include <string>
#include <vector>

namespace zrvconsole {

struct JobSummary {
    std::string name;
    long long count = 0;        // executions
    long long failures = 0;
    double tps = 0.0;           // successful executions per second
    bool timed = false;         // a successful execution has times
    double avgMs = 0.0;
    double p95Ms = 0.0;         // from the latency histogram: within 0.4 %
};

class RunStats {
public:
    void SetJobs(const std::vector<std::string>& names);
    // An interval's tally of a job; one of an unknown job is ignored.
    void Add(int job, const kxmeasure::JobTally& tally);
    std::vector<JobSummary> Summaries(double seconds) const;
    // The summary table with a line per job and a total line; "-" stands
    // for the times of a job without a successful execution.
    static std::string Table(const std::vector<JobSummary>& jobs);

private:
    struct Job {
        std::string name;
        kxmeasure::JobTally tally;
    };
    std::vector<Job> m_Jobs;
};

}  // namespace zrvconsole
