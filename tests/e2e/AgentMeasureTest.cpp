// A fast job through the console and the agent on PostgreSQL: the summary's
// figures are exact and the run's own, also when the console reads nothing
// for a while at the end.
#include "E2EPg.h"
#include "E2EProcess.h"
#include "E2ESession.h"
#include "KXProtocolWire.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <sstream>
#include <thread>
#include <vector>

#include <unistd.h>

namespace e2e {
namespace {

using json = nlohmann::json;

// The users running the job for the duration.
json FastTest(const json& profile, const std::string& sql, int users, int duration)
{
    // The braces around job make "jobs" an array holding one object, so the job has index 0, the
    // index the timings of the second test are checked against.
    const json job{{"class", "CSQLStatementXact"}, {"properties", {{"NAME", "next"}, {"SQL", sql}}}};
    return json{{"name", "fast"}, {"profile", profile}, {"users", users}, {"duration", duration}, {"jobs", {job}}};
}

// Counts executions on the server's side: each one draws a value from a sequence only this test
// uses. The console's summary, the sequence and the rows of timings.csv must then give the same
// number.
TEST(AgentMeasure, AFastJobsFiguresAreExactAndTheRunsOwn)
{
    const int kDuration = 4;
    const std::string sequence = "kx_e2e_measure_" + std::to_string(::getpid());
    Pg pg;
    // A failed ASSERT returns before the drop at the end, so a sequence left under a reused
    // process id has to go first.
    pg.Value("DROP SEQUENCE IF EXISTS " + sequence);
    pg.Value("CREATE SEQUENCE " + sequence);
    const json settings{{"SERVER", "${KX_PG_HOST}"}, {"PORT", "${KX_PG_PORT}"}, {"DATABASE", "${KX_PG_DATABASE}"},
                        {"USER", "${KX_PG_USER}"},   {"PASSWORD", "${KX_PG_PASSWORD}"}};
    TempDir dir;
    WriteFile(dir / "fast.json",
              FastTest({{"driver", 21}, {"settings", settings}}, "SELECT nextval('" + sequence + "')", 8, kDuration)
                  .dump(2));
    // The console starts first because the agent needs the port it listens on.
    ConsoleRun console = StartConsole(dir, dir / "fast.json");
    ASSERT_GT(console.port, 0) << console.process->Stderr();
    WriteAgentConfig(dir / "home", 10);
    Process agent({BinDir() + "/zrvagent", "-s", "-p", std::to_string(console.port)}, {{"HOME", dir / "home"}},
                  dir.Path(), "agent");
    ASSERT_EQ(console.process->Wait(120000), 0) << console.process->Stdout() << console.process->Stderr();
    EXPECT_EQ(agent.Wait(30000), 0) << agent.Stderr();

    const std::string results = ResultsFolder(dir);
    const json summary = json::parse(ReadFile(results + "/summary.json"));
    ASSERT_EQ(summary["jobs"].size(), 1u) << summary.dump(2);
    const json& next = summary["jobs"][0];
    // A new sequence starts at 1 and steps by 1, so after n calls last_value is n. It also reads 1
    // before any call, so a count of 0 fails the comparison too.
    const long long count = next["count"].get<long long>();
    // Every execution the server ran, and none more.
    EXPECT_EQ(count, pg.Count("SELECT last_value FROM " + sequence)) << summary.dump(2);
    EXPECT_EQ(next["failures"], 0);
    EXPECT_EQ(summary["totals"]["executions"], count);
    const double elapsed = summary["totals"]["elapsed_s"].get<double>();
    EXPECT_GE(elapsed, kDuration);
    EXPECT_LE(elapsed, kDuration + 1.5);
    // The tolerance is relative, a millionth of the count: 50,000 executions may differ by 0.05,
    // which leaves room for floating-point rounding but not for one execution.
    EXPECT_NEAR(next["tps"].get<double>() * elapsed, static_cast<double>(count), 1e-6 * count);
    EXPECT_GT(next["p95_ms"].get<double>(), 0.0);
    // A few very slow executions can lift the average above the 95th percentile, so only half of
    // it is required: an average of 0.4 ms needs a p95 of at least 0.2 ms.
    EXPECT_GE(next["p95_ms"].get<double>(), next["avg_ms"].get<double>() / 2);

    // A row a second that the intervals add up to the run.
    std::istringstream rows(ReadFile(results + "/timings.csv"));
    std::string row;
    std::getline(rows, row);
    EXPECT_EQ(row, "step,end_s,job,count,failures,avg_ms,p50_ms,p95_ms,p99_ms,max_ms,avg_response_ms");
    long long counted = 0;
    int intervals = 0;
    while (std::getline(rows, row)) {
        std::istringstream fields(row);
        std::string step, end, name, executions;
        std::getline(fields, step, ',');
        EXPECT_EQ(step, "1");
        std::getline(fields, end, ',');
        std::getline(fields, name, ',');
        std::getline(fields, executions, ',');
        EXPECT_EQ(name, "next");
        // The extra millisecond allows for rounding in the printed times; an interval may not end
        // after the run.
        EXPECT_LE(std::stod(end), elapsed + 0.001);
        counted += std::stoll(executions);
        ++intervals;
    }
    EXPECT_EQ(counted, count);
    EXPECT_GE(intervals, kDuration);
    // With one job there is one row per interval, so 4 seconds give 4 rows, or 5 when a short last
    // interval follows.
    EXPECT_LE(intervals, kDuration + 1);
    pg.Value("DROP SEQUENCE " + sequence);
}

// A console with a small receive buffer that reads nothing from a second
// into the run until well after its end: the run's elapsed time is its
// users', not the time it took to tell the console, and the timings still
// add up to every execution.
TEST(AgentMeasure, TheElapsedTimeIsTheRunsOwnWhenTheConsoleStallsAtTheEnd)
{
    const int kDuration = 8;
    TempDir dir;
    FakeConsole console(64 * 1024);
    WriteAgentConfig(dir / "home", 10);
    Process agent({BinDir() + "/zrvagent", "-s", "-c", "127.0.0.1", "-p", std::to_string(console.Port())},
                  {{"HOME", dir / "home"}}, dir.Path(), "agent");
    ASSERT_TRUE(console.Accept(30000)) << agent.Stderr();
    ASSERT_TRUE(
        console.Send(json{{"type", "test"}, {"test", FastTest(PgPlainProfile(), "SELECT 1", 16, kDuration)}}.dump() +
                     "\n"));
    std::vector<std::string> lines;
    std::string line;
    // Lines read while waiting are kept, since timings among them belong to the total added up at
    // the end.
    for (;;) {
        ASSERT_TRUE(console.ReadLine(line, 60000)) << agent.Stderr();
        lines.push_back(line);
        const json m = json::parse(line);
        if (m.value("type", "") == "progress" && m.value("elapsed_s", 0.0) >= 1)
            break;
    }
    // Reading stops about 1 s into the run and resumes 12 s later, near 13 s, some 5 s after the
    // users' 8 s are over.
    std::this_thread::sleep_for(std::chrono::seconds(kDuration + 4));
    do {
        ASSERT_TRUE(console.ReadLine(line, 60000)) << agent.Stderr();
        lines.push_back(line);
    } while (json::parse(line).value("type", "") != "finished");
    EXPECT_EQ(agent.Wait(30000), 0) << agent.Stderr();

    const json finished = json::parse(lines.back());
    EXPECT_EQ(finished["status"], "completed") << lines.back();
    const double elapsed = finished["totals"]["elapsed_s"].get<double>();
    EXPECT_GE(elapsed, kDuration);
    // Had the stall been counted, elapsed would be near 13 s, well over this limit of 9.5 s.
    EXPECT_LE(elapsed, kDuration + 1.5) << "the time the console took counts in the run's";
    long long counted = 0;
    for (const std::string& text : lines) {
        const json m = json::parse(text);
        if (m.value("type", "") != "timings")
            continue;
        EXPECT_LE(m["end_s"].get<double>(), elapsed + 0.001);
        for (const json& entry : m["jobs"]) {
            // Starts at an index no job has, so the check for 0 passes only if the entry's own
            // index was read.
            int job = -1;
            kxmeasure::JobTally tally;
            std::string error;
            ASSERT_TRUE(kxproto::ReadTallyEntry(entry, job, tally, error)) << error;
            EXPECT_EQ(job, 0);
            counted += static_cast<long long>(tally.Count());
        }
    }
    // Without this, a run that executed nothing would pass the next comparison as 0 equal to 0.
    EXPECT_GT(counted, 0);
    EXPECT_EQ(counted, finished["totals"]["executions"].get<long long>());
}

}  // namespace
}  // namespace e2e
