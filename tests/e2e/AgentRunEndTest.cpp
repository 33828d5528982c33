// How a run ends, through zrvconsole and an agent on the test server, with
// the agent's link to its console at full speed and at 150 KB a second:
// completed, stopped from the console or by SIGTERM to the agent while the
// users run or once they have ended with result pages still on their way,
// or the agent killed; a test of one step, and one of two steps on one
// agent. Every end comes within seconds, the agent ends with its console,
// and the summary and timings.csv give the run's figures, all of one moment.
#include "E2EProcess.h"
#include "E2ERun.h"
#include "E2ESession.h"
#include "SlowRelay.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

namespace e2e {
namespace {

using json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

// The slow link: bytes a second from the agent to the console.
const size_t kSlowLink = 150000;
// Rows of a result page, each execution's: about 0.43 MB, which take the
// slow link about 3 s, while the reports go on between their pieces; the 8
// pages of 2 iterations of 4 users still fit in what the agent holds for
// its console, so the users end at once and their pages take over 20 s. Or
// about 43 KB, for users that run at full speed until the stop.
const int kLargePage = 1000, kSmallPage = 100;

enum class End { Completion, ConsoleStop, AgentTerm, AgentKill };

struct RunEnd {
    const char* name;
    End end;
    size_t link;      // 0: loopback at full speed
    int iterations;   // 2: the users end at once, and a stop comes after; 0: they run until the stop
    int pageRows;     // each execution writes a row and returns these as its result page; 0: a plain insert
    int users = 4;
    double stopAt = 6.0;  // seconds after the start, for users that run until the stop
    int thinkTime = 0;    // ms, for users that end by themselves
    int steps = 0;        // 2: the test runs twice, as two steps; a stop or kill comes in the first
};

void PrintTo(const RunEnd& c, std::ostream* os) { *os << c.name; }

// The lines the console printed that show the progress of the run.
int ProgressLines(const std::string& out)
{
    int n = 0;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("[", 0) == 0 && line.find(" s] users ") != std::string::npos)
            ++n;
    return n;
}

// The last line the console printed that shows the progress of the run.
std::string LastProgressLine(const std::string& out)
{
    std::string last;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("[", 0) == 0 && line.find(" s] users ") != std::string::npos)
            last = line;
    return last;
}

// The executions that timings.csv counts, all its rows together.
long long TimingsCount(const std::string& csv)
{
    long long n = 0;
    std::istringstream lines(csv);
    std::string line;
    std::getline(lines, line);   // step,end_s,job,count,...
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string field;
        for (int i = 0; i < 4 && std::getline(fields, field, ','); ++i) {
        }
        n += std::atoll(field.c_str());
    }
    return n;
}

// The counts of the job tables' Total rows in summary.txt, a step's each;
// -1 without one.
long long TextTotalCount(const std::string& text)
{
    long long total = -1;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("Total ", 0) == 0) {
            std::istringstream fields(line.substr(6));
            long long count = -1;
            fields >> count;
            total = std::max(total, 0LL) + count;
        }
    return total;
}

// The figures of summary.json, of the test or of all its steps together.
struct SummaryFigures {
    std::string status;
    long long executions = 0, failures = 0, errors = 0, users = 0, usersRunning = 0, jobsCount = 0;
    long long lost = 0;   // -2: unknown
    double elapsed = 0.0;   // of the last step
    int steps = 0;

    explicit SummaryFigures(const nlohmann::json& summary)
    {
        status = summary.value("status", "");
        const nlohmann::json single = nlohmann::json::array({summary});
        for (const nlohmann::json& step : summary.contains("steps") ? summary["steps"] : single) {
            const nlohmann::json totals = step.value("totals", nlohmann::json::object());
            executions += totals.value("executions", 0LL);
            failures += totals.value("failures", 0LL);
            errors += totals.value("errors", 0LL);
            users = totals.value("users", 0LL);
            usersRunning += totals.value("users_running", 0LL);
            elapsed = totals.value("elapsed_s", -1.0);
            // -2: the summary says their number is unknown.
            const nlohmann::json stepLost = step.value("result_pages_lost", nlohmann::json(0));
            lost = lost == -2 || stepLost.is_null() ? -2 : lost + stepLost.get<long long>();
            for (const nlohmann::json& job : step.value("jobs", nlohmann::json::array()))
                jobsCount += job.value("count", 0LL);
            ++steps;
        }
    }
};

class AgentRunEnd : public RunFixture, public ::testing::WithParamInterface<RunEnd> {
protected:
    void SetUp() override
    {
        WriteAgentConfig(dir / "home", 10);
        PgQuery(db.Name(), "CREATE TABLE written (id serial PRIMARY KEY)");
    }

    long long Rows() const { return PgCount(db.Name(), "SELECT count(*) FROM written"); }

    // Waits until the time, and gives the longest the console went without
    // printing a progress line from `from` on.
    double LongestWaitForProgress(Clock::time_point from, Clock::time_point until) const
    {
        Clock::time_point last = from;
        double longest = 0.0;
        for (int seen = ProgressLines(console.process->Stdout()); Clock::now() < until;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            const int lines = ProgressLines(console.process->Stdout());
            if (lines > seen) {
                longest = std::max(longest, std::chrono::duration<double>(Clock::now() - last).count());
                last = Clock::now();
                seen = lines;
            }
        }
        return std::max(longest, std::chrono::duration<double>(until - last).count());
    }

    PgDatabase db{"kx_run_end_"};
};

TEST_P(AgentRunEnd, EndsInSecondsWithFiguresOfOneMoment)
{
    const RunEnd& c = GetParam();
    const std::string sql = c.pageRows > 0 ? "WITH ins AS (INSERT INTO written DEFAULT VALUES RETURNING id) "
                                             "SELECT ins.id, g, repeat('x', 300) AS pad FROM ins, generate_series(1, " +
                                                 std::to_string(c.pageRows) + ") g"
                                           : "INSERT INTO written DEFAULT VALUES";
    json test{{"name", "ends"}, {"profile", PgPlainProfile()}, {"users", c.users}};
    test["profile"]["settings"]["DATABASE"] = db.Name();
    if (c.iterations > 0) {
        test["iterations"] = c.iterations;
        if (c.thinkTime > 0)
            test["think_time"] = c.thinkTime;
    } else {
        test["duration"] = 600;
        // At full speed a user would write a page every few milliseconds.
        if (c.pageRows > 0)
            test["think_time"] = 250;
    }
    test["output_results"] = c.pageRows > 0;
    test["jobs"] = json::array({{{"class", "CSQLStatementXact"}, {"properties", {{"NAME", "write"}, {"SQL", sql}}}}});
    for (int step = 1; step <= c.steps; ++step)
        test["steps"].push_back({{"name", "step " + std::to_string(step)}});
    ASSERT_NO_FATAL_FAILURE(StartOverLink(test, c.link));
    ASSERT_TRUE(WaitFor([&] { return console.process->Stdout().find("' started with ") != std::string::npos; }, 60000))
        << console.process->Stdout() << console.process->Stderr() << agent->Stderr();
    const Clock::time_point started = Clock::now();

    const long long planned = static_cast<long long>(c.users) * c.iterations;
    double longestWithoutProgress = 0.0;
    if (c.end != End::Completion) {
        if (c.iterations == 0) {
            longestWithoutProgress =
                LongestWaitForProgress(started, started + std::chrono::milliseconds(static_cast<int>(c.stopAt * 1000)));
        } else {
            // Every row is written; the last results are read a moment later.
            ASSERT_TRUE(WaitFor([&] { return Rows() >= planned; }, 60000)) << agent->Stderr();
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
    } else if (c.thinkTime > 0) {
        // The end of the users shows while their pages are on their way.
        EXPECT_TRUE(WaitFor([&] { return LastProgressLine(console.process->Stdout()).find("users 0/") != std::string::npos; },
                            60000));
        EXPECT_TRUE(console.process->Running()) << "the end of the users showed with the outcome only";
    }
    const int progressBeforeStop = ProgressLines(console.process->Stdout());
    const Clock::time_point stop = Clock::now();
    if (c.end == End::ConsoleStop)
        console.process->Signal(SIGINT);
    else if (c.end == End::AgentTerm)
        agent->Signal(SIGTERM);
    else if (c.end == End::AgentKill)
        agent->Signal(SIGKILL);
    const int consoleExit = console.process->Wait(180000);
    const Clock::time_point consoleEnd = Clock::now();
    const double seconds = std::chrono::duration<double>(consoleEnd - stop).count();
    const int agentExit = agent->Wait(30000);
    // An agent that does not end is killed by the wait: -1.
    const double agentAfterConsole = std::chrono::duration<double>(Clock::now() - consoleEnd).count();

    const nlohmann::json summary = Summary();
    const SummaryFigures figures(summary);
    const std::string& status = figures.status;
    const long long executions = figures.executions, failures = figures.failures;
    const double elapsed = figures.elapsed;
    const long long successes = executions - failures;
    const long long rows = Rows();
    const long long pages = static_cast<long long>(Files(ResultsFolder(dir) + "/pages").size());
    const long long lost = figures.lost;
    const long long jobsCount = figures.jobsCount;
    const long long timingsCount = TimingsCount(ReadFile(ResultsFolder(dir) + "/timings.csv"));
    const long long textCount = TextTotalCount(ReadFile(ResultsFolder(dir) + "/summary.txt"));
    const std::string out = console.process->Stdout();
    std::cout << "[ FIGURES  ] " << c.name << ": console exit " << consoleExit << " "
              << (c.end == End::Completion ? "after a run of " : "") << seconds
              << (c.end == End::Completion ? " s" : " s after the stop") << ", agent exit " << agentExit << " "
              << agentAfterConsole << " s after the console, status " << status << "; executions " << executions << " (successes " << successes
              << ") against " << rows << " rows; pages " << pages << " + lost " << lost << " against "
              << successes << " successes; jobs' counts " << jobsCount << ", timings.csv " << timingsCount
              << ", summary.txt " << textCount << "; steps " << figures.steps << ", users " << figures.users
              << ", elapsed " << elapsed
              << " s; progress lines " << progressBeforeStop << " before the stop (at most "
              << longestWithoutProgress << " s apart), " << ProgressLines(out) << " in all" << std::endl;

    // About one a second, whatever waits for the console.
    if (c.iterations == 0) {
        EXPECT_GE(progressBeforeStop, static_cast<int>(c.stopAt) / 2) << out;
        EXPECT_LT(longestWithoutProgress, 3.0) << out;
    }
    // One set of figures, from one moment, in every file.
    EXPECT_EQ(jobsCount, executions) << summary.dump(2);
    EXPECT_EQ(timingsCount, executions) << summary.dump(2);
    EXPECT_EQ(textCount, executions) << ReadFile(ResultsFolder(dir) + "/summary.txt");
    // The agent ends with its console, whatever the step.
    EXPECT_NE(agentExit, -1) << "the agent did not end\n" << agent->Stderr();
    EXPECT_LT(agentAfterConsole, 10.0) << agent->Stderr();

    if (c.end == End::AgentKill) {
        EXPECT_EQ(consoleExit, 1) << out << console.process->Stderr();
        EXPECT_EQ(status, "failed") << summary.dump(2);
        EXPECT_NE(summary.value("reason", "").find("lost"), std::string::npos) << summary.dump(2);
        EXPECT_LT(seconds, 10.0) << "the console saw the agent's end late";
        EXPECT_LE(executions, rows) << summary.dump(2);
        // The figures of the last report, made a moment before the kill.
        EXPECT_GT(executions, 0) << summary.dump(2);
        EXPECT_EQ(figures.users, c.users) << summary.dump(2);
        if (c.iterations == 0) {
            EXPECT_GT(elapsed, c.stopAt - 2.5) << summary.dump(2);
        }
        // Pages of counted successes still on their way are not "none lost".
        if (c.pageRows > 0 && pages < successes) {
            EXPECT_EQ(lost, -2) << pages << " pages; " << summary.dump(2);
        }
        return;
    }

    EXPECT_EQ(agentExit, 0) << agent->Stderr();
    EXPECT_EQ(failures, 0) << summary.dump(2);
    EXPECT_EQ(figures.errors, 0) << summary.dump(2);
    EXPECT_EQ(figures.usersRunning, 0) << summary.dump(2);
    for (const char* level : {"ERROR", "CRITICAL"})
        EXPECT_TRUE(LogLines(level).empty()) << Log();
    if (c.end == End::Completion) {
        EXPECT_EQ(consoleExit, 0) << out << console.process->Stderr();
        EXPECT_EQ(status, "completed") << summary.dump(2);
        const long long all = planned * std::max(c.steps, 1);
        EXPECT_EQ(executions, all) << summary.dump(2);
        EXPECT_EQ(rows, all);
        EXPECT_EQ(pages, all);
        EXPECT_EQ(lost, 0) << summary.dump(2);
        // The screen ends with the run's last progress: every user ended.
        const std::string last = LastProgressLine(out);
        EXPECT_NE(last.find("users 0/" + std::to_string(c.users) + " "), std::string::npos) << out;
        EXPECT_NE(last.find("executions " + std::to_string(planned) + " "), std::string::npos) << out;
        return;
    }
    // A stop asked for: 4 s for the pages, 2 s for a statement to end, and
    // what the link holds.
    EXPECT_LT(seconds, 10.0) << "the stop was not honoured within seconds";
    EXPECT_EQ(pages + lost, successes) << summary.dump(2);
    if (c.iterations > 0) {
        // Over a slow link the pages are on their way still, and the next
        // step never begins; at full speed the run may have completed before
        // the stop.
        if (c.link > 0 || consoleExit != 0) {
            EXPECT_EQ(consoleExit, 3) << out << console.process->Stderr();
            EXPECT_EQ(status, "stopped") << summary.dump(2);
        } else {
            EXPECT_EQ(status, "completed") << summary.dump(2);
        }
        EXPECT_EQ(executions, planned) << summary.dump(2);
        EXPECT_EQ(rows, planned);
        EXPECT_LT(elapsed, std::chrono::duration<double>(stop - started).count())
            << "the users had not ended before the stop";
    } else {
        EXPECT_EQ(consoleExit, 3) << out << console.process->Stderr();
        EXPECT_EQ(status, "stopped") << summary.dump(2);
        // An execution the stop cut short may have written its row.
        EXPECT_LE(successes, rows) << summary.dump(2);
        EXPECT_LE(rows, successes + c.users) << summary.dump(2);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ends, AgentRunEnd,
    ::testing::Values(RunEnd{"CompletedAtFullSpeed", End::Completion, 0, 2, kLargePage},
                      RunEnd{"CompletedOverASlowLink", End::Completion, kSlowLink, 2, kLargePage},
                      // The users end 2 s into the run; their pages take 10 s
                      // more, and the screen shows the end meanwhile.
                      RunEnd{"CompletedOverASlowLinkAfterSeconds", End::Completion, kSlowLink, 12, kSmallPage, 4, 6.0, 200},
                      RunEnd{"ConsoleStopWhileUsersRunAtFullSpeed", End::ConsoleStop, 0, 0, kSmallPage},
                      RunEnd{"ConsoleStopWhileUsersRunOverASlowLink", End::ConsoleStop, kSlowLink, 0, kLargePage},
                      RunEnd{"ConsoleStopAfterUsersEndedAtFullSpeed", End::ConsoleStop, 0, 2, kLargePage},
                      RunEnd{"ConsoleStopAfterUsersEndedOverASlowLink", End::ConsoleStop, kSlowLink, 2, kLargePage},
                      RunEnd{"AgentTermWhileUsersRunAtFullSpeed", End::AgentTerm, 0, 0, kSmallPage},
                      RunEnd{"AgentTermWhileUsersRunOverASlowLink", End::AgentTerm, kSlowLink, 0, kLargePage},
                      RunEnd{"AgentTermAfterUsersEndedAtFullSpeed", End::AgentTerm, 0, 2, kLargePage},
                      RunEnd{"AgentTermAfterUsersEndedOverASlowLink", End::AgentTerm, kSlowLink, 2, kLargePage},
                      RunEnd{"AgentKilledWhileUsersRunAtFullSpeed", End::AgentKill, 0, 0, kSmallPage},
                      RunEnd{"AgentKilledWhileUsersRunOverASlowLink", End::AgentKill, kSlowLink, 0, kLargePage},
                      // The reports flow; the kill falls between a progress
                      // report and the next timings.
                      RunEnd{"AgentKilledAmidFastInserts", End::AgentKill, 0, 0, 0, 8, 3.7},
                      // Two steps. Over the slow link the end comes once the
                      // first step's users ended, its pages on their way;
                      // at full speed while they run.
                      RunEnd{"StepsCompletedAtFullSpeed", End::Completion, 0, 2, kLargePage, 4, 6.0, 0, 2},
                      RunEnd{"StepsCompletedOverASlowLink", End::Completion, kSlowLink, 2, kLargePage, 4, 6.0, 0, 2},
                      RunEnd{"StepsConsoleStopAtFullSpeed", End::ConsoleStop, 0, 0, kSmallPage, 4, 6.0, 0, 2},
                      RunEnd{"StepsConsoleStopOverASlowLink", End::ConsoleStop, kSlowLink, 2, kLargePage, 4, 6.0, 0, 2},
                      RunEnd{"StepsAgentTermAtFullSpeed", End::AgentTerm, 0, 0, kSmallPage, 4, 6.0, 0, 2},
                      RunEnd{"StepsAgentTermOverASlowLink", End::AgentTerm, kSlowLink, 2, kLargePage, 4, 6.0, 0, 2},
                      RunEnd{"StepsAgentKilledAtFullSpeed", End::AgentKill, 0, 0, kSmallPage, 4, 6.0, 0, 2},
                      RunEnd{"StepsAgentKilledOverASlowLink", End::AgentKill, kSlowLink, 2, kLargePage, 4, 6.0, 0, 2}),
    [](const ::testing::TestParamInfo<RunEnd>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
