// Statements of every kind a user may write, run by zrvconsole and an agent
// on the PostgreSQL test server: each execution ends and counts as the
// server answered it (COPY out and in, an error after the row limit, a
// COMMIT of a failed transaction), freed statements leave nothing behind
// in failed transactions, notifications leave the agent's memory flat, and
// a stop during a COPY ends the test at once.
#include "E2EPg.h"
#include "E2ERun.h"
#include "E2ESession.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace e2e {
namespace {

using json = nlohmann::ordered_json;

json Job(const std::string& name, const std::string& sql, int maxRows = -1)
{
    json properties{{"NAME", name}, {"SQL", sql}};
    if (maxRows >= 0)
        properties["MAXROWCOUNT"] = maxRows;
    return {{"class", "CSQLStatementXact"}, {"properties", properties}};
}

// The figures of a job in the summary: count, failures.
struct JobFigures {
    long count = -1, failures = -1;
    bool operator==(const JobFigures& other) const { return count == other.count && failures == other.failures; }
};

std::ostream& operator<<(std::ostream& os, const JobFigures& f)
{
    return os << "count " << f.count << ", failures " << f.failures;
}

JobFigures FiguresOf(const nlohmann::ordered_json& summary, const std::string& name)
{
    for (const auto& job : summary.value("jobs", nlohmann::ordered_json::array()))
        if (job.value("name", "") == name)
            return {job.value("count", -1L), job.value("failures", -1L)};
    return {};
}

// The lines of the log at the level ("ERROR", "WARNING") holding the text.
long LogLines(const std::string& log, const std::string& level, const std::string& text = "")
{
    long found = 0;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
        found += line.compare(0, level.size() + 1, level + " ") == 0 && line.find(text) != std::string::npos;
    return found;
}

class AgentStatementKindsPg : public ::testing::Test {
protected:
    void SetUp() override { PgQuery(db.Name(), "CREATE TABLE kept (n int)"); }

    json Test(const std::vector<json>& jobs, int users, int iterations, bool pages) const
    {
        json profile = PgPlainProfile();
        profile["settings"]["DATABASE"] = db.Name();
        return {{"name", "kinds"},       {"profile", profile},   {"users", users},
                {"iterations", iterations}, {"output_results", pages}, {"jobs", json(jobs)}};
    }
    // Starts zrvconsole with a test of the jobs for the seconds, without
    // pages, and an agent that ends after it; then a session in the test's
    // database waits until the query counts the users.
    void StartTimed(const std::vector<json>& jobs, int users, int seconds, const std::string& countUsers)
    {
        json test = Test(jobs, users, 0, false);
        test.erase("iterations");
        test["duration"] = seconds;
        ASSERT_NO_FATAL_FAILURE(Start(test));
        session.reset(new Pg(db.Name()));
        ASSERT_TRUE(WaitFor([&] { return session->Count(countUsers) == users; }, 60000))
            << console.process->Stdout() << agent->Stderr();
    }

    static Session Run(const TempDir& in, const json& test)
    {
        WriteFile(in / "kinds.json", test.dump(2));
        return RunConsole(in, in / "kinds.json", {});
    }
    // Starts zrvconsole with the test and an agent that ends after it.
    void Start(const json& test)
    {
        WriteFile(dir / "kinds.json", test.dump(2));
        console = StartConsole(dir, dir / "kinds.json");
        ASSERT_GT(console.port, 0) << console.process->Stderr();
        WriteAgentConfig(dir / "home", 10);
        agent.reset(new Process({BinDir() + "/zrvagent", "-s", "-p", std::to_string(console.port)},
                                {{"HOME", dir / "home"}}, dir.Path(), "agent"));
    }

    static std::string Log(const TempDir& of) { return ReadFile(ResultsFolder(of) + "/log.txt"); }
    static std::vector<std::string> Pages(const TempDir& of) { return Files(ResultsFolder(of) + "/pages"); }
    nlohmann::json Summary() const { return nlohmann::json::parse(ReadFile(ResultsFolder(dir) + "/summary.json")); }
    long long Kept() const { return PgCount(db.Name(), "SELECT count(*) FROM kept"); }

    PgDatabase db{"kx_kinds_"};
    TempDir dir;
    ConsoleRun console;
    std::unique_ptr<Process> agent;
    std::unique_ptr<Pg> session;   // StartTimed's
};

// Each row: the jobs of one user's iteration, run twice; each job's count
// and failures, the failure's text in the log, and the rows kept.
TEST_F(AgentStatementKindsPg, EachKindEndsAndCountsAsTheServerAnswered)
{
    const std::string failsAtSix =
        "SELECT CASE WHEN g > 5 THEN 1 / (g - g) ELSE g END FROM generate_series(1, 10) g";
    const std::string rolledBack = "The transaction failed and was rolled back.";
    struct Expected {
        std::string job;
        JobFigures figures;
    };
    struct Case {
        const char* what;
        std::vector<json> jobs;
        std::vector<Expected> expected;
        std::string failure;   // in the log once per failure; empty: none
        long rows = -1;        // rows in the pages; -1: not looked at
    };
    const std::vector<Case> cases = {
        {"COPY out",
         {Job("copy out", "COPY (SELECT g FROM generate_series(1, 5) g) TO STDOUT")},
         {{"copy out", {2, 0}}},
         "",
         0},
        {"COPY in",
         {Job("copy in", "COPY kept FROM STDIN")},
         {{"copy in", {2, 2}}},
         "COPY from stdin failed: the driver sends no rows to COPY FROM STDIN",
         0},
        {"an error after the row limit",
         {Job("limited", failsAtSix, 3)},
         {{"limited", {2, 2}}},
         "division by zero",
         6},
        {"rows up to the row limit",
         {Job("limited", "SELECT g FROM generate_series(1, 10) g", 3)},
         {{"limited", {2, 0}}},
         "",
         6},
        {"an error after the row limit in a transaction",
         {Job("begin", "BEGIN"), Job("limited", failsAtSix, 3), Job("insert", "INSERT INTO kept VALUES (1)"),
          Job("commit", "COMMIT")},
         {{"begin", {2, 0}}, {"limited", {2, 2}}, {"insert", {2, 2}}, {"commit", {2, 2}}},
         "division by zero"},
        {"a COMMIT of a failed transaction",
         {Job("begin", "BEGIN"), Job("insert", "INSERT INTO kept VALUES (1 / 0)"), Job("commit", "COMMIT")},
         {{"begin", {2, 0}}, {"insert", {2, 2}}, {"commit", {2, 2}}},
         rolledBack},
        {"an END of a failed transaction",
         {Job("begin", "BEGIN"), Job("insert", "INSERT INTO kept VALUES (1 / 0)"), Job("end", "END")},
         {{"begin", {2, 0}}, {"insert", {2, 2}}, {"end", {2, 2}}},
         rolledBack},
        {"a COMMIT that commits",
         {Job("begin", "BEGIN"), Job("insert", "INSERT INTO kept VALUES (1)"), Job("commit", "COMMIT")},
         {{"begin", {2, 0}}, {"insert", {2, 0}}, {"commit", {2, 0}}},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PgQuery(db.Name(), "TRUNCATE kept");
        const TempDir in;
        const Session s = Run(in, Test(c.jobs, 1, 2, true));
        const std::string log = Log(in);
        const std::vector<std::string> pageFiles = Pages(in);
        const long pages = static_cast<long>(pageFiles.size());
        long rows = 0;
        for (const std::string& page : pageFiles)
            rows += Count(ReadFile(page), "<row>");
        std::cout << "[ FIGURES  ] " << c.what << ":";
        for (const Expected& e : c.expected)
            std::cout << " " << e.job << " (" << FiguresOf(s.summary, e.job) << ")";
        std::cout << ", pages " << pages << " with " << rows << " rows, rows kept " << Kept() << ", status " << s.summary.value("status", "")
                  << std::endl;
        long failures = 0;
        for (const Expected& e : c.expected) {
            EXPECT_EQ(FiguresOf(s.summary, e.job), e.figures) << e.job;
            failures += e.figures.failures;
        }
        EXPECT_EQ(s.console, failures ? 1 : 0) << s.out << s.err;
        EXPECT_EQ(s.agent, 0) << s.err;
        if (!c.failure.empty()) {
            EXPECT_EQ(LogLines(log, "ERROR", c.failure), 2) << log;
        }
        EXPECT_EQ(LogLines(log, "ERROR"), failures) << log;
        EXPECT_EQ(LogLines(log, "WARNING", "deallocate"), 0) << log;
        if (c.rows >= 0) {
            EXPECT_EQ(rows, c.rows);
        }
        EXPECT_EQ(Kept(), c.what == std::string("a COMMIT that commits") ? 2 : 0);
    }
}

// 2 users × 30 iterations of a transaction that fails and is rolled back:
// the statements freed while it had failed are deallocated once it ended,
// without a warning, and none piles up in the session.
TEST_F(AgentStatementKindsPg, FreedStatementsOfFailedTransactionsLeaveNothingBehind)
{
    const std::vector<json> jobs = {Job("begin", "BEGIN"), Job("fail", "SELECT 1 / 0"), Job("rollback", "ROLLBACK"),
                       Job("left", "SELECT count(*) AS prepared FROM pg_prepared_statements")};
    const Session s = Run(dir, Test(jobs, 2, 30, true));
    long most = -1;
    long counted = 0;
    for (const std::string& page : Pages(dir)) {
        const std::string text = ReadFile(page);
        const size_t at = text.find("<column name=\"prepared\">");
        if (at == std::string::npos)
            continue;
        ++counted;
        most = std::max(most, std::atol(text.c_str() + at + std::strlen("<column name=\"prepared\">")));
    }
    const std::string log = Log(dir);
    std::cout << "[ FIGURES  ] most prepared statements in a session " << most << ", warnings "
              << LogLines(log, "WARNING", "deallocate") << ", fail (" << FiguresOf(s.summary, "fail") << "), rollback ("
              << FiguresOf(s.summary, "rollback") << ")" << std::endl;
    EXPECT_EQ(FiguresOf(s.summary, "fail"), (JobFigures{60, 60}));
    EXPECT_EQ(FiguresOf(s.summary, "rollback"), (JobFigures{60, 0}));
    EXPECT_EQ(counted, 60);
    // Its own; the freed ones went with its preparation.
    EXPECT_LE(most, 2);
    EXPECT_EQ(LogLines(log, "WARNING", "deallocate"), 0) << log;
}

// The peak resident memory of the process in kB (VmHWM); -1 once it ended.
long PeakKilobytes(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.compare(0, 6, "VmHWM:") == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

// 4 users that listen on a channel while another session sends 20,000
// notifications of 7,000 bytes (140 MB for each user): the agent's memory
// stays flat.
TEST_F(AgentStatementKindsPg, NotificationsLeaveTheAgentsMemoryFlat)
{
    // Every user ran its LISTEN.
    ASSERT_NO_FATAL_FAILURE(StartTimed({Job("listen", "LISTEN kx_kinds"), Job("one", "SELECT 1")}, 4, 8,
                                       "SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() "
                                       "AND query IN ('LISTEN kx_kinds', 'SELECT 1') AND pid <> pg_backend_pid()"));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const long before = PeakKilobytes(agent->Pid());
    long peak = before;
    for (int batch = 0; batch < 40 && agent->Running(); ++batch) {
        session->Value("SELECT pg_notify('kx_kinds', g || repeat('x', 7000)) FROM generate_series(1, 500) g");
        peak = std::max(peak, PeakKilobytes(agent->Pid()));
    }
    while (agent->Running()) {
        peak = std::max(peak, PeakKilobytes(agent->Pid()));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(console.process->Wait(60000), 0) << console.process->Stdout() << console.process->Stderr();
    EXPECT_EQ(agent->Wait(30000), 0) << agent->Stderr();
    const nlohmann::json summary = Summary();
    std::cout << "[ FIGURES  ] agent peak memory " << before / 1024 << " MB before the notifications, " << peak / 1024
              << " MB at the end; executions " << summary["totals"]["executions"] << ", failures "
              << summary["totals"]["failures"] << std::endl;
    EXPECT_GT(before, 0);
    EXPECT_LT(peak, before + 100 * 1024) << "the notifications stayed in the agent";
    EXPECT_EQ(summary["totals"]["failures"], 0) << summary.dump();
}

// A stop while users read long COPY outputs ends the test within the
// stop's bound, as stopped, with nothing counted as a failure.
TEST_F(AgentStatementKindsPg, AStopDuringACopyEndsTheTest)
{
    const std::string copying = "SELECT count(*) FROM pg_stat_activity WHERE state = 'active' AND query LIKE 'COPY%' "
                                "AND datname = current_database()";
    ASSERT_NO_FATAL_FAILURE(StartTimed(
        {Job("copy", "COPY (SELECT g, repeat('x', 100) FROM generate_series(1, 50000000) g) TO STDOUT")}, 2, 600,
        copying));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const auto stop = std::chrono::steady_clock::now();
    console.process->Signal(SIGINT);
    const int status = console.process->Wait(60000);
    const double seconds = SecondsSince(stop);
    std::cout << "[ FIGURES  ] the console ended " << seconds << " s after the stop, exit " << status << std::endl;
    EXPECT_EQ(status, 3) << console.process->Stdout() << console.process->Stderr();
    EXPECT_LT(seconds, 8.0);
    EXPECT_EQ(agent->Wait(30000), 0) << agent->Stderr();
    const nlohmann::json summary = Summary();
    EXPECT_EQ(summary["status"], "stopped") << summary.dump();
    EXPECT_EQ(summary["totals"]["failures"], 0) << summary.dump();
    EXPECT_EQ(summary["totals"]["errors"], 0) << summary.dump();
    EXPECT_TRUE(WaitFor([&] { return session->Count(copying) == 0; }, 10000));
}

}  // namespace
}  // namespace e2e
