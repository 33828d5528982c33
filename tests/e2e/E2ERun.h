// A test of the test's own run through zrvconsole and an agent that ends
// after it, with the run's files read back.
#pragma once

#include "E2EProcess.h"
#include "SlowRelay.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>

namespace e2e {

class RunFixture : public ::testing::Test {
protected:
    void TearDown() override
    {
        agent.reset();
        console.process.reset();
        consoleLink.reset();
    }

    // users users that run one statement job for ten minutes.
    static nlohmann::ordered_json OneStatementTest(const nlohmann::ordered_json& profile, int users,
                                                   const std::string& sql)
    {
        return {{"name", "connection"},
                {"profile", profile},
                {"users", users},
                {"duration", 600},
                {"jobs", {{{"class", "CSQLStatementXact"}, {"properties", {{"NAME", "run"}, {"SQL", sql}}}}}}};
    }

    // zrvconsole with the test and an agent (its home: dir/home, unless
    // agentEnv names another) that ends after it; agentEnv adds to the
    // agent's environment.
    void Start(const nlohmann::ordered_json& test, std::map<std::string, std::string> agentEnv = {})
    {
        WriteFile(dir / "test.json", test.dump(2));
        console = StartConsole(dir, dir / "test.json");
        ASSERT_GT(console.port, 0) << console.process->Stderr();
        agentEnv.emplace("HOME", dir / "home");
        agent.reset(new Process({BinDir() + "/zrvagent", "-s", "-p", std::to_string(console.port)}, agentEnv,
                                dir.Path(), "agent"));
    }

    // zrvconsole with the test, and an agent that ends after it (its home:
    // dir/home) and reaches it through a relay of the given rate (bytes a
    // second from the agent to the console) when there is one.
    void StartOverLink(const nlohmann::ordered_json& test, size_t link)
    {
        WriteFile(dir / "test.json", test.dump(2));
        console = StartConsole(dir, dir / "test.json");
        ASSERT_GT(console.port, 0) << console.process->Stderr();
        std::string port = std::to_string(console.port);
        if (link > 0) {
            consoleLink.reset(
                new kxtest::SlowRelay("127.0.0.1", port, link, 4096, kxtest::SlowRelay::Slowed::ClientToServer));
            port = consoleLink->Port();
        }
        agent.reset(new Process({BinDir() + "/zrvagent", "-s", "-p", port}, {{"HOME", dir / "home"}}, dir.Path(),
                                "agent"));
    }

    std::string Log() const { return ReadFile(ResultsFolder(dir) + "/log.txt"); }

    // The summary; an empty object when there is none.
    nlohmann::json Summary() const
    {
        const nlohmann::json summary =
            nlohmann::json::parse(ReadFile(ResultsFolder(dir) + "/summary.json"), nullptr, false);
        return summary.is_object() ? summary : nlohmann::json::object();
    }
    // A figure of the summary's totals; -1 without it.
    static long Total(const nlohmann::json& summary, const char* name)
    {
        const nlohmann::json totals = summary.value("totals", nlohmann::json::object());
        return totals.is_object() ? totals.value(name, -1L) : -1L;
    }

    // Expects the console to end the test as stopped, the agent to end,
    // and no error of the run in the summary or the log.
    void ExpectStoppedWithoutErrors() const
    {
        EXPECT_EQ(console.process->Wait(60000), 3) << console.process->Stdout() << console.process->Stderr();
        EXPECT_EQ(agent->Wait(60000), 0) << agent->Stderr();
        const nlohmann::json summary = Summary();
        EXPECT_EQ(summary.value("status", ""), "stopped") << summary.dump();
        EXPECT_EQ(Total(summary, "errors"), 0) << summary.dump();
        EXPECT_EQ(Total(summary, "users_running"), 0) << summary.dump();
        for (const char* level : {"ERROR", "CRITICAL"})
            EXPECT_TRUE(LogLines(level).empty()) << Log();
    }

    // Expects the console to end the test as completed within a minute, the
    // agent to end, and no failure or error in the summary, which it gives.
    nlohmann::json ExpectCompletedWithoutFailures() const
    {
        EXPECT_EQ(console.process->Wait(60000), 0) << console.process->Stdout() << console.process->Stderr();
        EXPECT_EQ(agent->Wait(30000), 0) << agent->Stderr();
        const nlohmann::json summary = Summary();
        EXPECT_EQ(summary.value("status", ""), "completed") << summary.dump();
        EXPECT_EQ(Total(summary, "failures"), 0) << summary.dump();
        EXPECT_EQ(Total(summary, "errors"), 0) << summary.dump();
        return summary;
    }

    // Expects no execution of the run in any figure: each job of the
    // summary without count, failures, rate or times, and each row of
    // timings.csv (a job's second) without one.
    void ExpectNoExecutionInAnyFigure() const
    {
        const nlohmann::json summary = Summary();
        ASSERT_TRUE(summary.contains("jobs")) << summary.dump();
        for (const nlohmann::json& job : summary["jobs"]) {
            EXPECT_EQ(job.value("count", -1), 0) << job.dump();
            EXPECT_EQ(job.value("failures", -1), 0) << job.dump();
            EXPECT_EQ(job.value("tps", -1.0), 0.0) << job.dump();
            EXPECT_TRUE(job["avg_ms"].is_null() && job["p95_ms"].is_null()) << job.dump();
        }
        const auto rows = CsvRows(ReadFile(ResultsFolder(dir) + "/timings.csv"));
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows[0].size() > 4 ? rows[0][3] : "", "count");
        for (size_t r = 1; r < rows.size(); ++r) {
            ASSERT_GT(rows[r].size(), 5u) << r;
            EXPECT_EQ(rows[r][3], "0") << r;
            EXPECT_EQ(rows[r][4], "0") << r;
            EXPECT_EQ(rows[r][5], "") << r;
        }
    }

    // Runs the test with result pages, its users' answers coming through
    // the relay (a slow link), and stops it from the console (SIGINT) 4 s
    // into the run. Expects the console to end within seconds of the stop,
    // as stopped, with no execution the stop cut in any figure and the
    // result pages the console wrote, with those the agent left out, one
    // for each execution counted as a success.
    template <class Relay>
    void ExpectAStopAt4SecondsToEndWithinSeconds(nlohmann::ordered_json test, const Relay& relay)
    {
        test["output_results"] = true;
        const auto start = std::chrono::steady_clock::now();
        ASSERT_NO_FATAL_FAILURE(Start(test));
        ASSERT_TRUE(WaitFor([&] { return relay.Accepted() >= test.value("users", 1); }, 60000)) << agent->Stderr();
        std::this_thread::sleep_until(start + std::chrono::seconds(4));
        const auto stop = std::chrono::steady_clock::now();
        console.process->Signal(SIGINT);
        console.process->Wait(120000);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - stop).count();
        EXPECT_LT(seconds, 8.0) << "the stop waited for the answers to come";
        ExpectStoppedWithoutErrors();
        ExpectNoExecutionInAnyFigure();
        const nlohmann::json summary = Summary();
        const long pages = static_cast<long>(Files(ResultsFolder(dir) + "/pages").size());
        EXPECT_EQ(pages + summary.value("result_pages_lost", 0L), Total(summary, "executions") - Total(summary, "failures"))
            << pages << " pages; " << summary.dump();
    }

    // The lines of the agent's log that start with the level's name
    // ("ERROR", "CRITICAL") and hold text.
    std::vector<std::string> LogLines(const std::string& level, const std::string& text = "") const
    {
        std::vector<std::string> found;
        std::istringstream lines(Log());
        for (std::string line; std::getline(lines, line);)
            if (line.compare(0, level.size() + 1, level + " ") == 0 && line.find(text) != std::string::npos)
                found.push_back(line);
        return found;
    }

    TempDir dir;
    ConsoleRun console;
    std::unique_ptr<Process> agent;
    std::unique_ptr<kxtest::SlowRelay> consoleLink;   // StartOverLink's slow link
};

}  // namespace e2e
