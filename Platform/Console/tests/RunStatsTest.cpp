/*
 * Adds up per-interval tallies into figures for each job, checks the table printed from them, and
 * checks how the command line is parsed. In the statistics tests SetJobs comes first, since Add
 * takes a job by its position in that list. Summaries then divides by the seconds passed to it,
 * and Table turns its result into text. The expected numbers follow from the millisecond ranges
 * handed to Interval, so a changed range changes them too.
 */
#include "ConsoleSession.h"
#include "RunStats.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zrvconsole {
namespace {

// Tallies of intervals as the agent sends them, each holding a part of the
// executions.
kxmeasure::JobTally Interval(int from, int to, int failures)
{
    kxmeasure::JobTally tally;
    // One success per whole millisecond, both ends included. With from above to there is none, so
    // Interval(1, 0, 1) is a single failure.
    for (int ms = from; ms <= to; ++ms)
        tally.Add(true, kxmeasure::MsToNs(ms / 2.0), kxmeasure::MsToNs(ms));
    for (int f = 0; f < failures; ++f)
        tally.Add(false, 0, 0);
    return tally;
}

TEST(RunStats, FiguresOfTheSuccessfulExecutionsAddedUpOverTheIntervals)
{
    RunStats stats;
    stats.SetJobs({"select", "update"});
    // Ten tallies of ten successes each. The average and percentile below hold only if the tallies
    // are merged, not if the last one wins.
    for (int from = 1; from <= 100; from += 10)
        stats.Add(0, Interval(from, from + 9, from == 41 ? 1 : 0));   // 1 to 100 ms and a failure
    stats.Add(1, Interval(7, 7, 0));
    stats.Add(1, Interval(7, 7, 0));
    stats.Add(2, Interval(1, 5, 0));           // no such job

    const std::vector<JobSummary> jobs = stats.Summaries(10.0);
    ASSERT_EQ(jobs.size(), 2u);
    // The count includes the failure, 100 + 1, while the rate does not: 100 successes in 10 s give
    // 10.0.
    EXPECT_EQ(jobs[0].count, 101);
    EXPECT_EQ(jobs[0].failures, 1);
    EXPECT_DOUBLE_EQ(jobs[0].tps, 10.0);
    EXPECT_DOUBLE_EQ(jobs[0].avgMs, 50.5);
    // Within one percent, as a percentile over many different times is not exact.
    EXPECT_NEAR(jobs[0].p95Ms, 95.0, 0.95);
    EXPECT_EQ(jobs[1].count, 2);
    EXPECT_DOUBLE_EQ(jobs[1].avgMs, 7.0);
    EXPECT_DOUBLE_EQ(jobs[1].p95Ms, 7.0);

    const std::string table = RunStats::Table(jobs);
    EXPECT_NE(table.find("select"), std::string::npos);
    EXPECT_NE(table.find("Total"), std::string::npos);
    // 100 and 2 successes in 10 s; counting the failure would give 10.30.
    EXPECT_NE(table.find("10.20"), std::string::npos);   // total TPS
}

// Its times show as "-", not as 0.
TEST(RunStats, AJobWithoutSuccessHasNoTimes)
{
    RunStats stats;
    stats.SetJobs({"broken", "fine"});
    stats.Add(0, Interval(1, 0, 1));
    stats.Add(1, Interval(2, 2, 0));
    const std::vector<JobSummary> jobs = stats.Summaries(1.0);
    EXPECT_EQ(jobs[0].count, 1);
    EXPECT_EQ(jobs[0].tps, 0.0);
    EXPECT_FALSE(jobs[0].timed);
    EXPECT_TRUE(jobs[1].timed);
    const std::string table = RunStats::Table(jobs);
    EXPECT_NE(table.find("broken          1         1       0.00          -          -\n"), std::string::npos) << table;
    EXPECT_NE(table.find("fine            1         0       1.00      2.000      2.000\n"), std::string::npos) << table;
}

TEST(RunStats, ALongJobNameKeepsItsRowWhole)
{
    const std::string name(600, 'n');
    RunStats stats;
    stats.SetJobs({name, "b"});
    stats.Add(0, Interval(1, 1, 0));
    stats.Add(1, Interval(1, 1, 0));
    const std::string table = RunStats::Table(stats.Summaries(1.0));
    EXPECT_NE(table.find(name + "          1         0       1.00      1.000      1.000\n"), std::string::npos);
    // The short name is padded to the width of the long one, so the columns still line up.
    EXPECT_NE(table.find("\nb" + std::string(name.size() - 1, ' ') + "          1"), std::string::npos);
    EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 4);
}

TEST(ConsoleOptions, CommandLines)
{
    struct Case {
        std::vector<std::string> args;
        bool ok;
        int port;
    };
    // The port counts only where the line is taken: 4568 is the default, and 0 is valid while
    // 70000 is above the highest port, 65535.
    const std::vector<Case> cases = {
        {{"t.json"}, true, 4568},
        {{"--port", "0", "--listen", "0.0.0.0", "t.json"}, true, 0},
        {{"--port", "70000", "t.json"}, false, 0},
        {{"--port"}, false, 0},
        {{"--wait", "0", "t.json"}, false, 0},
        {{"--colour", "t.json"}, false, 0},
        {{"a.json", "b.json"}, false, 0},
        {{}, false, 0},
    };
    for (const Case& c : cases) {
        ConsoleOptions options;
        std::string error;
        bool help = false;
        EXPECT_EQ(ParseOptions(c.args, options, error, help), c.ok) << error;
        if (c.ok)
            EXPECT_EQ(options.port, c.port);
        else
            EXPECT_FALSE(error.empty());
    }
}

}  // namespace
}  // namespace zrvconsole
