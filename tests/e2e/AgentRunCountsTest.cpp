// What a run counts, through zrvconsole and an agent on the test server. A
// stopped run counts every execution that failed before the stop as a
// failure and every iteration that ran whole. A console that takes result
// pages slowly bounds no figure of the run: each execution is in the second
// it ended, the run's time ends with its last execution, and the summary
// and the log say how long the users waited for the console.
#include "E2ERun.h"
#include "E2ESession.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

namespace e2e {
namespace {

using json = nlohmann::ordered_json;

class AgentRunCounts : public RunFixture {
protected:
    void SetUp() override
    {
        WriteAgentConfig(dir / "home", 10);
        PgQuery(db.Name(), "CREATE TABLE written (id serial PRIMARY KEY, at timestamptz DEFAULT clock_timestamp())");
    }

    json Test(int users, const std::string& sql) const
    {
        json test = OneStatementTest(PgPlainProfile(), users, sql);
        test["profile"]["settings"]["DATABASE"] = db.Name();
        return test;
    }

    // The test over a link of the given rate, once the console says it
    // started.
    void StartRun(const json& test, size_t link)
    {
        ASSERT_NO_FATAL_FAILURE(StartOverLink(test, link));
        ASSERT_TRUE(WaitFor([&] { return console.process->Stdout().find("' started with ") != std::string::npos; },
                            60000))
            << console.process->Stdout() << console.process->Stderr() << agent->Stderr();
    }

    long long Rows() const { return PgCount(db.Name(), "SELECT count(*) FROM written"); }

    PgDatabase db{"kx_run_counts_"};
};

// The largest interval end of timings.csv that counts executions; -1
// without one.
double LastTimingsEnd(const std::string& csv)
{
    double last = -1.0;
    const auto rows = CsvRows(csv);
    for (size_t r = 1; r < rows.size(); ++r)
        if (rows[r].size() > 3 && std::atoll(rows[r][3].c_str()) > 0)
            last = std::max(last, std::atof(rows[r][1].c_str()));
    return last;
}

// Users that run one job with result pages over a link of 150 KB a second,
// stopped from the console 3 s in, while they wait for room for their
// pages: every execution in a figure ran to its end, so in a test of one
// job each is an iteration too, and each that failed (before the stop, as
// every error counted was reported) is a failure.
struct StoppedRun {
    const char* name;
    const char* sql;
    bool fails;
};

void PrintTo(const StoppedRun& c, std::ostream* os) { *os << c.name; }

class AgentStoppedRunCounts : public AgentRunCounts, public ::testing::WithParamInterface<StoppedRun> {};

TEST_P(AgentStoppedRunCounts, EachIterationAndFailureThatCameBeforeTheStop)
{
    const StoppedRun& c = GetParam();
    json test = Test(4, c.sql);
    test["output_results"] = true;
    ASSERT_NO_FATAL_FAILURE(StartRun(test, 150000));
    std::this_thread::sleep_for(std::chrono::seconds(3));
    console.process->Signal(SIGINT);
    EXPECT_EQ(console.process->Wait(60000), 3) << console.process->Stdout() << console.process->Stderr();
    EXPECT_EQ(agent->Wait(30000), 0) << agent->Stderr();

    const nlohmann::json summary = Summary();
    const long executions = Total(summary, "executions"), failures = Total(summary, "failures");
    const long errors = Total(summary, "errors"), iterations = Total(summary, "iterations");
    const long long rows = Rows();
    const long pages = static_cast<long>(Files(ResultsFolder(dir) + "/pages").size());
    const long lost = summary.value("result_pages_lost", -1L);
    std::cout << "[ FIGURES  ] " << c.name << ": executions " << executions << ", failures " << failures
              << ", errors " << errors << ", iterations " << iterations << ", rows " << rows << ", pages " << pages
              << " + lost " << lost << std::endl;
    EXPECT_EQ(summary.value("status", ""), "stopped") << summary.dump(2);
    EXPECT_GT(executions, 100) << summary.dump(2);
    EXPECT_EQ(iterations, executions) << summary.dump(2);
    EXPECT_EQ(pages + lost, executions) << summary.dump(2);
    if (c.fails) {
        EXPECT_EQ(failures, executions) << summary.dump(2);
        EXPECT_EQ(errors, failures) << summary.dump(2);
        EXPECT_EQ(rows, 0);
        return;
    }
    EXPECT_EQ(failures, 0) << summary.dump(2);
    EXPECT_EQ(errors, 0) << summary.dump(2);
    // An execution the stop cut short may have written its row.
    EXPECT_LE(executions, rows);
    EXPECT_LE(rows, executions + 4);
}

INSTANTIATE_TEST_SUITE_P(Jobs, AgentStoppedRunCounts,
                         ::testing::Values(StoppedRun{"Inserts", "INSERT INTO written DEFAULT VALUES", false},
                                           StoppedRun{"EveryExecutionFails",
                                                      "INSERT INTO written (id) VALUES (1/0)", true}),
                         [](const ::testing::TestParamInfo<StoppedRun>& info) { return std::string(info.param.name); });

// 4 users insert a row and read about 0.43 MB for 8 s; the agent's link to
// its console takes 150 KB a second, so the users soon wait for room for
// their pages, and the last pages reach the console long after the last
// insert. The run's figures are the users', whether it completes or is
// stopped from the console 6 s in: the run's time ends with the last
// execution, each execution is in the timings of the second it ended, no
// user starts an iteration after the deadline, and the summary and the log
// say how long the users waited for the console.
class AgentSlowConsoleCounts : public AgentRunCounts, public ::testing::WithParamInterface<int> {};

TEST_P(AgentSlowConsoleCounts, BoundNoFigureOfTheRun)
{
    const int stopAt = GetParam();
    json test = Test(4, "WITH ins AS (INSERT INTO written DEFAULT VALUES RETURNING id) "
                        "SELECT ins.id, g, repeat('x', 300) AS pad FROM ins, generate_series(1, 1000) g");
    test["duration"] = 8;
    test["output_results"] = true;
    ASSERT_NO_FATAL_FAILURE(StartRun(test, 150000));
    if (stopAt > 0) {
        std::this_thread::sleep_for(std::chrono::seconds(stopAt));
        console.process->Signal(SIGINT);
    }
    EXPECT_EQ(console.process->Wait(180000), stopAt > 0 ? 3 : 0)
        << console.process->Stdout() << console.process->Stderr();
    EXPECT_EQ(agent->Wait(30000), 0) << agent->Stderr();

    const nlohmann::json summary = Summary();
    const double elapsed = summary.value("totals", nlohmann::json::object()).value("elapsed_s", -1.0);
    const long executions = Total(summary, "executions");
    const double tps = summary.value("jobs", nlohmann::json::array()).at(0).value("tps", -1.0);
    const double waited = summary.value("result_wait_s", 0.0);
    // From the first insert to the last, on the server's clock.
    const double inserts =
        std::atof(PgQuery(db.Name(), "SELECT extract(epoch FROM max(at) - min(at)) FROM written")[0][0].c_str());
    const double lastRow = LastTimingsEnd(ReadFile(ResultsFolder(dir) + "/timings.csv"));
    const std::string text = ReadFile(ResultsFolder(dir) + "/summary.txt");
    const long pages = static_cast<long>(Files(ResultsFolder(dir) + "/pages").size());
    const long lost = summary.value("result_pages_lost", -1L);
    std::cout << "[ FIGURES  ] " << (stopAt > 0 ? "stopped" : "completed") << ": elapsed " << elapsed
              << " s, executions " << executions << ", tps " << tps << ", rows " << Rows()
              << ", inserts from first to last " << inserts << " s, timings.csv up to " << lastRow
              << " s, users waited " << waited << " s for the console, pages " << pages << " + lost " << lost
              << std::endl;

    EXPECT_EQ(summary.value("status", ""), stopAt > 0 ? "stopped" : "completed") << summary.dump(2);
    EXPECT_EQ(Rows(), executions);
    EXPECT_EQ(pages + lost, executions) << summary.dump(2);
    EXPECT_LT(inserts, stopAt > 0 ? stopAt : 8.5) << "an iteration began after the deadline or the stop";
    // The run starts a moment before the first insert and ends as the last
    // execution reads its rows.
    EXPECT_GE(elapsed, inserts) << summary.dump(2);
    EXPECT_LT(elapsed, inserts + 1.0) << summary.dump(2);
    // Each execution is in the timings of the second it ended.
    EXPECT_LT(lastRow, inserts + 2.0) << ReadFile(ResultsFolder(dir) + "/timings.csv");
    EXPECT_NEAR(tps, executions / elapsed, 0.01) << summary.dump(2);
    // The users waited for the console while the pages went out, longer
    // than the run itself took.
    EXPECT_GT(waited, elapsed) << summary.dump(2);
    EXPECT_NE(text.find("Users waited "), std::string::npos) << text;
    EXPECT_EQ(LogLines("WARNING", "for the console to take their result pages").size(), 1u) << Log();
}

INSTANTIATE_TEST_SUITE_P(Ends, AgentSlowConsoleCounts, ::testing::Values(0, 6),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param > 0 ? "StoppedFromTheConsole" : "Completed");
                         });

}  // namespace
}  // namespace e2e
