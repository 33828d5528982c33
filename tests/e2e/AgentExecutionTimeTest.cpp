// The time a run reports for an execution is what the user waited, through
// the console and the agent on PostgreSQL and MariaDB: a statement whose
// preparation waits for a lock another session holds, and a think time
// that ends at the run's deadline.
#include "E2EMaria.h"
#include "E2EPg.h"
#include "E2EProcess.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iostream>
#include <sstream>
#include <thread>

#include <unistd.h>

namespace e2e {
namespace {

using json = nlohmann::ordered_json;

// A session of the test process that can hold a lock on a table.
struct LockContext {
    std::string name;
    int driver;
    std::string prefix;       // of the server's settings in the environment
    std::string hostKey;      // the profile's key of the host
    // Runs a statement in the holding session; counts in the watching one.
    std::function<void(const std::string&)> execute;
    std::function<long(const std::string&)> count;
    std::function<std::vector<std::string>(const std::string& table)> lock, unlock;
    // Counts the sessions that wait for the table's lock.
    std::function<std::string(const std::string& table)> waiting;
};

void PrintTo(const LockContext& context, std::ostream* os) { *os << context.name; }

json Profile(const LockContext& c)
{
    json settings;
    for (const char* name : {"HOST", "PORT", "DATABASE", "USER", "PASSWORD"})
        settings[name == std::string("HOST") ? c.hostKey : name] = "${" + c.prefix + "_" + name + "}";
    return {{"driver", c.driver}, {"settings", settings}};
}

LockContext PostgreSQL()
{
    static std::unique_ptr<Pg> holder, watcher;
    LockContext c;
    c.name = "PostgreSQL";
    c.driver = 21;
    c.prefix = "KX_PG";
    c.hostKey = "SERVER";
    c.execute = [](const std::string& sql) {
        if (!holder)
            holder.reset(new Pg);
        holder->Value(sql);
    };
    c.count = [](const std::string& sql) {
        if (!watcher)
            watcher.reset(new Pg);
        return watcher->Count(sql);
    };
    c.lock = [](const std::string& table) {
        return std::vector<std::string>{"BEGIN", "LOCK TABLE " + table + " IN ACCESS EXCLUSIVE MODE"};
    };
    c.unlock = [](const std::string&) { return std::vector<std::string>{"COMMIT"}; };
    c.waiting = [](const std::string& table) {
        return "SELECT count(*) FROM pg_locks l JOIN pg_class c ON c.oid = l.relation WHERE NOT l.granted AND "
               "c.relname = '" + table + "'";
    };
    return c;
}

LockContext MariaDB()
{
    static std::unique_ptr<Maria> holder, watcher;
    LockContext c;
    c.name = "MySQL";
    c.driver = 20;
    c.prefix = "KX_MYSQL";
    c.hostKey = "HOST";
    c.execute = [](const std::string& sql) {
        if (!holder)
            holder.reset(new Maria);
        holder->Execute(sql);
    };
    c.count = [](const std::string& sql) {
        if (!watcher)
            watcher.reset(new Maria);
        return watcher->Count(sql);
    };
    c.lock = [](const std::string& table) { return std::vector<std::string>{"LOCK TABLES " + table + " WRITE"}; };
    c.unlock = [](const std::string&) { return std::vector<std::string>{"UNLOCK TABLES"}; };
    c.waiting = [](const std::string& table) {
        return "SELECT count(*) FROM information_schema.PROCESSLIST WHERE STATE LIKE 'Waiting for table metadata "
               "lock%' AND INFO LIKE '%" + table + "%'";
    };
    return c;
}

// The figures of one job in the run's files.
struct JobFigures {
    long long count = -1, failures = -1;
    double avgMs = -1, p95Ms = -1, maxMs = -1, ownMs = -1;
};

JobFigures Figures(const TempDir& dir)
{
    JobFigures f;
    const std::string results = ResultsFolder(dir);
    const std::string summary = ReadFile(results + "/summary.json");
    if (summary.empty())
        return f;
    const json job = json::parse(summary)["jobs"][0];
    f.count = job["count"].get<long long>();
    f.failures = job["failures"].get<long long>();
    f.avgMs = job["avg_ms"].get<double>();
    f.p95Ms = job["p95_ms"].get<double>();
    // The row of the second the execution ended in (those before it count
    // none); its columns by the header's names.
    const auto rows = CsvRows(ReadFile(results + "/timings.csv"));
    if (rows.empty())
        return f;
    const std::vector<std::string>& names = rows[0];
    std::vector<std::string> values;
    for (size_t r = 1; r < rows.size() && values.empty(); ++r)
        if (rows[r].size() > 3 && rows[r][3] != "0")
            values = rows[r];
    const auto column = [&](const std::string& name) {
        const auto at = std::find(names.begin(), names.end(), name);
        const size_t i = static_cast<size_t>(at - names.begin());
        return at != names.end() && i < values.size() ? std::stod(values[i]) : -1.0;
    };
    f.maxMs = column("max_ms");
    f.ownMs = column("avg_response_ms");
    return f;
}

class AgentExecutionTime : public ::testing::TestWithParam<LockContext> {};

// The statement's preparation waits for the lock; the time reported for the
// execution is the whole wait, on every driver.
TEST_P(AgentExecutionTime, APreparationThatWaitsForALockCountsInTheExecutionsTime)
{
    const LockContext& c = GetParam();
    const std::string table = "kx_e2e_prepare_lock_" + std::to_string(::getpid());
    c.execute("DROP TABLE IF EXISTS " + table);
    c.execute("CREATE TABLE " + table + " (id int)");
    for (const std::string& sql : c.lock(table))
        c.execute(sql);

    const json job{{"class", "CSQLStatementXact"},
                   {"properties", {{"NAME", "count"}, {"SQL", "SELECT count(*) FROM " + table}}}};
    const json test{{"name", "prepare"}, {"profile", Profile(c)}, {"users", 1}, {"iterations", 1}, {"jobs", {job}}};
    TempDir dir;
    WriteFile(dir / "prepare.json", test.dump(2));
    ConsoleRun console = StartConsole(dir, dir / "prepare.json");
    ASSERT_GT(console.port, 0) << console.process->Stderr();
    WriteAgentConfig(dir / "home", 10);
    Process agent({BinDir() + "/zrvagent", "-s", "-p", std::to_string(console.port)}, {{"HOME", dir / "home"}},
                  dir.Path(), "agent");
    const bool waited = WaitFor([&] { return c.count(c.waiting(table)) == 1; }, 60000);
    const auto seen = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const double held = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - seen).count();
    for (const std::string& sql : c.unlock(table))
        c.execute(sql);
    const int status = console.process->Wait(120000);
    agent.Wait(30000);
    c.execute("DROP TABLE " + table);
    ASSERT_TRUE(waited) << "the agent's preparation did not wait for the lock\n" << agent.Stderr();
    ASSERT_EQ(status, 0) << console.process->Stdout() << console.process->Stderr();

    const JobFigures f = Figures(dir);
    std::cout << c.name << ": the lock was held " << held << " ms after the preparation waited for it; reported avg "
              << f.avgMs << " ms, p95 " << f.p95Ms << " ms, max " << f.maxMs << " ms, the job's own timer "
              << f.ownMs << " ms\n";
    EXPECT_EQ(f.count, 1);
    EXPECT_EQ(f.failures, 0);
    for (double ms : {f.avgMs, f.p95Ms, f.maxMs}) {
        EXPECT_GE(ms, 1500.0) << "the wait for the lock is left out";
        EXPECT_LT(ms, 60000.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Drivers, AgentExecutionTime, ::testing::Values(PostgreSQL(), MariaDB()),
                         [](const ::testing::TestParamInfo<LockContext>& info) { return info.param.name; });

// A think time longer than what is left of the run ends at its deadline:
// the run lasts its duration and its rate is the executions over it.
TEST(AgentThinkTime, AThinkTimeEndsAtTheRunsDeadline)
{
    const int kDuration = 3;
    const json job{{"class", "CSQLStatementXact"}, {"properties", {{"NAME", "one"}, {"SQL", "SELECT 1"}}}};
    const json test{{"name", "think"},     {"profile", Profile(PostgreSQL())}, {"users", 2},
                    {"duration", kDuration}, {"think_time", 20000},            {"jobs", {job}}};
    TempDir dir;
    WriteFile(dir / "think.json", test.dump(2));
    ConsoleRun console = StartConsole(dir, dir / "think.json");
    ASSERT_GT(console.port, 0) << console.process->Stderr();
    WriteAgentConfig(dir / "home", 10);
    Process agent({BinDir() + "/zrvagent", "-s", "-p", std::to_string(console.port)}, {{"HOME", dir / "home"}},
                  dir.Path(), "agent");
    ASSERT_EQ(console.process->Wait(120000), 0) << console.process->Stdout() << console.process->Stderr();
    EXPECT_EQ(agent.Wait(30000), 0) << agent.Stderr();

    const json summary = json::parse(ReadFile(ResultsFolder(dir) + "/summary.json"));
    const double elapsed = summary["totals"]["elapsed_s"].get<double>();
    EXPECT_GE(elapsed, kDuration);
    EXPECT_LT(elapsed, kDuration + 5) << "the think time ran past the deadline";
    const json& one = summary["jobs"][0];
    EXPECT_EQ(one["count"], 2);
    EXPECT_NEAR(one["tps"].get<double>(), 2 / elapsed, 0.01);
}

}  // namespace
}  // namespace e2e
