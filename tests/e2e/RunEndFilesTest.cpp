// Every way a run ends, through zrvconsole and an agent on the test
// servers: completed, failed in its setup (also in a later step, and on
// MySQL), failed in its jobs, stopped, and the agent lost. The exit status,
// summary.json, summary.txt and timings.csv (read as CSV) tell one story:
// the same status and totals, the jobs' figures those of the rows, and a
// row for every job in every interval of the run, one in which none of its
// executions ended too, up to the run's end.
#include "E2EProcess.h"
#include "E2ERun.h"
#include "E2ESession.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace e2e {
namespace {

using json = nlohmann::ordered_json;

enum class End { Completed, SetupFails, JobFails, ConsoleStop, AgentKilled };

struct RunEnd {
    const char* name;
    End end;
    bool mysql = false;
    bool laterStep = false;   // the end comes in the second of two steps
};

void PrintTo(const RunEnd& c, std::ostream* os) { *os << c.name; }

const int kUsers = 2;
const char* const kJobs[] = {"fast", "slow"};

// The MariaDB test server's profile, its values from the environment the
// console expands.
json MariaProfile()
{
    json settings;
    for (const char* name : {"HOST", "PORT", "DATABASE", "USER", "PASSWORD"})
        settings[name] = std::string("${KX_MYSQL_") + name + "}";
    return {{"driver", 20}, {"settings", settings}};
}

json Job(const std::string& name, const std::string& sql)
{
    return {{"class", "CSQLStatementXact"}, {"properties", {{"NAME", name}, {"SQL", sql}}}};
}

// Two users, each running a job that ends at once and one that takes
// 2.6 s: no execution ends between the first second and the third.
json TestOf(const RunEnd& c)
{
    const std::string sleep = c.mysql ? "SELECT SLEEP(2.6)" : "SELECT pg_sleep(2.6)";
    json test{{"name", "ends"}, {"profile", c.mysql ? MariaProfile() : PgPlainProfile()}, {"users", kUsers}};
    if (c.end == End::ConsoleStop || c.end == End::AgentKilled)
        test["duration"] = 600;
    else
        test["iterations"] = 1;
    test["jobs"] = json::array({Job(kJobs[0], c.end == End::JobFails ? "SELECT 1 / 0" : "SELECT 1"), Job(kJobs[1], sleep)});
    const json failingSetup = json::array(
        {Job("prepare", c.mysql ? "SELECT * FROM kx_run_end_no_such_table" : "SELECT 1 / 0")});
    if (c.laterStep)
        test["steps"] = json::array({{{"name", "first"}}, {{"name", "second"}, {"setup", failingSetup}}});
    else if (c.end == End::SetupFails)
        test["setup"] = failingSetup;
    return test;
}

// A step's totals line of summary.txt, read back.
struct TotalsLine {
    double elapsed = -1.0;
    long long users = -1, iterations = -1, failures = -1, errors = -1;
    std::string failuresNote;   // what follows the failures, in parentheses
};

bool ReadTotalsLine(const std::string& line, TotalsLine& t)
{
    static const std::regex form(R"(^([0-9.]+) s, (\d+) users, (\d+) iterations, (\d+) failures( \((.*)\))?, (\d+) errors$)");
    std::smatch m;
    if (!std::regex_match(line, m, form))
        return false;
    t.elapsed = std::stod(m[1]);
    t.users = std::stoll(m[2]);
    t.iterations = std::stoll(m[3]);
    t.failures = std::stoll(m[4]);
    t.failuresNote = m[6];
    t.errors = std::stoll(m[7]);
    return true;
}

// The lines of summary.txt that give totals, in order: a step's each.
std::vector<TotalsLine> TotalsLines(const std::string& text)
{
    std::vector<TotalsLine> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        TotalsLine t;
        if (ReadTotalsLine(line, t))
            lines.push_back(t);
    }
    return lines;
}

// One interval of timings.csv: its end as written, and per job its count,
// failures and whether it has times.
struct Interval {
    std::string end;
    std::map<std::string, long long> count, failures;
    std::map<std::string, bool> timed;
    int rows = 0;
};

class RunEndFiles : public RunFixture, public ::testing::WithParamInterface<RunEnd> {
protected:
    void SetUp() override { WriteAgentConfig(dir / "home", 10); }

    // The intervals of the step (from 1) in timings.csv, in order; every row
    // well formed.
    std::vector<Interval> Intervals(int step) const
    {
        const auto rows = CsvRows(ReadFile(ResultsFolder(dir) + "/timings.csv"));
        std::vector<Interval> intervals;
        EXPECT_FALSE(rows.empty());
        if (rows.empty())
            return intervals;
        EXPECT_EQ(rows[0], (std::vector<std::string>{"step", "end_s", "job", "count", "failures", "avg_ms", "p50_ms",
                                                     "p95_ms", "p99_ms", "max_ms", "avg_response_ms"}));
        for (size_t r = 1; r < rows.size(); ++r) {
            const std::vector<std::string>& row = rows[r];
            EXPECT_EQ(row.size(), 11u) << r;
            if (row.size() != 11u || std::atoi(row[0].c_str()) != step)
                continue;
            if (intervals.empty() || intervals.back().end != row[1]) {
                intervals.emplace_back();
                intervals.back().end = row[1];
            }
            Interval& interval = intervals.back();
            const std::string& job = row[2];
            EXPECT_EQ(interval.count.count(job), 0u) << "job " << job << " twice at " << row[1];
            interval.count[job] = std::atoll(row[3].c_str());
            interval.failures[job] = std::atoll(row[4].c_str());
            // Times where something succeeded, and only there.
            const bool succeeded = interval.count[job] > interval.failures[job];
            interval.timed[job] = !row[5].empty();
            for (size_t f = 5; f < row.size(); ++f)
                EXPECT_EQ(row[f].empty(), !succeeded) << r << ": " << job << " at " << row[1];
            ++interval.rows;
        }
        return intervals;
    }

    // Compares the step's record of summary.json (its totals line in
    // summary.txt) with its rows of timings.csv: the jobs' figures are the
    // rows', and every job has a row in every interval up to the run's end.
    void ExpectStepAgrees(const nlohmann::json& record, const TotalsLine& line, int step)
    {
        SCOPED_TRACE("step " + std::to_string(step));
        const nlohmann::json& t = record["totals"];
        EXPECT_NEAR(line.elapsed, t.value("elapsed_s", -1.0), 0.0051);
        EXPECT_EQ(line.users, t.value("users", -1LL));
        EXPECT_EQ(line.iterations, t.value("iterations", -1LL));
        EXPECT_EQ(line.failures, t.value("failures", -1LL));
        EXPECT_EQ(line.errors, t.value("errors", -1LL));

        const std::vector<Interval> intervals = Intervals(step);
        long long jobFailures = 0;
        for (const nlohmann::json& job : record["jobs"]) {
            const std::string name = job.value("name", "");
            long long count = 0, failures = 0;
            for (const Interval& i : intervals) {
                count += i.count.count(name) ? i.count.at(name) : 0;
                failures += i.failures.count(name) ? i.failures.at(name) : 0;
            }
            EXPECT_EQ(job.value("count", -1LL), count) << name;
            EXPECT_EQ(job.value("failures", -1LL), failures) << name;
            jobFailures += failures;
        }
        long long executions = 0;
        for (const Interval& i : intervals) {
            EXPECT_EQ(i.rows, static_cast<int>(record["jobs"].size())) << "at " << i.end;
            for (const auto& c : i.count)
                executions += c.second;
        }
        EXPECT_EQ(executions, t.value("executions", -1LL));
        if (intervals.empty()) {
            EXPECT_EQ(executions, 0);
        } else {
            EXPECT_NEAR(std::atof(intervals.back().end.c_str()), t.value("elapsed_s", -1.0), 0.0015);
        }
        // What no job's row counts is said so.
        if (line.failures > jobFailures) {
            EXPECT_NE(line.failuresNote.find(std::to_string(line.failures - jobFailures) + " of them"), std::string::npos)
                << line.failuresNote;
        } else {
            EXPECT_EQ(line.failuresNote, "");
        }
    }
};

TEST_P(RunEndFiles, TheExitStatusAndEveryFileTellTheSameEnd)
{
    const RunEnd& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Start(TestOf(c)));
    if (c.end == End::ConsoleStop || c.end == End::AgentKilled) {
        // Once the first interval is in the results.
        ASSERT_TRUE(WaitFor(
            [&] {
                const std::string folder = ResultsFolder(dir);
                return !folder.empty() && ReadFile(folder + "/timings.csv").find("\n1,") != std::string::npos;
            },
            60000))
            << console.process->Stdout() << console.process->Stderr() << agent->Stderr();
        if (c.end == End::ConsoleStop)
            console.process->Signal(SIGINT);
        else
            agent->Signal(SIGKILL);
    }
    const int exit = console.process->Wait(120000);
    agent->Wait(30000);
    const std::string out = console.process->Stdout();
    const nlohmann::json summary = Summary();
    const std::string text = ReadFile(ResultsFolder(dir) + "/summary.txt");
    std::cout << "[ FIGURES  ] " << c.name << ": exit " << exit << "\n" << text << std::flush;

    const std::map<End, std::pair<int, const char*>> expected = {
        {End::Completed, {0, "completed"}}, {End::SetupFails, {1, "failed"}}, {End::JobFails, {1, "failed"}},
        {End::ConsoleStop, {3, "stopped"}}, {End::AgentKilled, {1, "failed"}},
    };
    EXPECT_EQ(exit, expected.at(c.end).first) << out << console.process->Stderr();
    const std::string status = expected.at(c.end).second;
    EXPECT_EQ(summary.value("status", ""), status) << summary.dump(2);
    EXPECT_EQ(text.rfind("Test 'ends' " + status, 0), 0u) << text;
    EXPECT_NE(out.find(text), std::string::npos) << "the screen's summary is not the file's";

    const bool steps = summary.contains("steps");
    ASSERT_EQ(steps, c.laterStep) << summary.dump(2);
    nlohmann::json records = steps ? summary["steps"] : nlohmann::json::array({summary});
    const std::vector<TotalsLine> lines = TotalsLines(text);
    ASSERT_EQ(lines.size(), records.size()) << text;
    for (size_t s = 0; s < records.size(); ++s)
        ExpectStepAgrees(records[s], lines[s], static_cast<int>(s + 1));

    const nlohmann::json& last = records.back();
    const nlohmann::json& totals = last["totals"];
    EXPECT_EQ(totals.value("users", -1), kUsers) << summary.dump(2);
    // A lost agent's are those of its last report, made while they ran.
    if (c.end != End::AgentKilled) {
        EXPECT_EQ(totals.value("users_running", -1), 0) << summary.dump(2);
    }
    const std::string reason = summary.value("reason", "");
    if (c.end == End::SetupFails) {
        // The reason's counts are the totals', with none of the users run.
        const long long failures = totals.value("failures", -1LL), errors = totals.value("errors", -1LL);
        EXPECT_EQ(reason, "The setup failed: " + std::to_string(failures) + " failed job steps and " +
                              std::to_string(errors) + " errors.");
        EXPECT_GE(failures, 1) << summary.dump(2);
        EXPECT_GE(errors, 1) << summary.dump(2);
        EXPECT_EQ(totals.value("executions", -1), 0) << summary.dump(2);
        EXPECT_EQ(totals.value("iterations", -1), 0) << summary.dump(2);
        EXPECT_NE(text.find(" failures (" + std::to_string(failures) + " of them in the setup's jobs), "),
                  std::string::npos)
            << text;
        EXPECT_EQ(Log().find("PROTOCOL ERROR"), std::string::npos) << Log();
        if (c.laterStep) {
            EXPECT_EQ(records[0].value("status", ""), "completed") << summary.dump(2);
        }
    }
    if (c.end == End::JobFails) {
        EXPECT_EQ(reason, "2 failed job steps and 2 errors.") << summary.dump(2);
        EXPECT_EQ(last["jobs"][0].value("failures", -1), kUsers) << summary.dump(2);
    }
    if (c.end == End::AgentKilled) {
        EXPECT_NE(reason.find("was lost before the test ended"), std::string::npos) << reason;
    }
    if (c.end == End::Completed || c.end == End::JobFails) {
        // Every user ran both jobs once; no execution ended between the
        // first second and the slow job's end, and the slow job's row of
        // the first second is there with none.
        EXPECT_EQ(totals.value("executions", -1), 2 * kUsers) << summary.dump(2);
        const std::vector<Interval> intervals = Intervals(1);
        ASSERT_GE(intervals.size(), 3u);
        EXPECT_EQ(intervals[0].count.at("slow"), 0);
        EXPECT_FALSE(intervals[0].timed.at("slow"));
        bool idle = false;
        for (const Interval& i : intervals)
            idle = idle || (i.count.at("fast") == 0 && i.count.at("slow") == 0);
        EXPECT_TRUE(idle) << ReadFile(ResultsFolder(dir) + "/timings.csv");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ends, RunEndFiles,
    ::testing::Values(RunEnd{"Completed", End::Completed}, RunEnd{"SetupFails", End::SetupFails},
                      RunEnd{"SetupFailsOnMySQL", End::SetupFails, true},
                      RunEnd{"SetupOfTheSecondStepFails", End::SetupFails, false, true},
                      RunEnd{"JobsFail", End::JobFails}, RunEnd{"ConsoleStop", End::ConsoleStop},
                      RunEnd{"AgentKilled", End::AgentKilled}),
    [](const ::testing::TestParamInfo<RunEnd>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
