// How the agent ends and stops through its console: a signal to the agent,
// a console that closes between steps, a console that is busy, and a
// console that reads slowly while a stop is under way.
#include "E2ESession.h"
#include "SlowRelay.h"
#include "TestServices.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <map>
#include <iostream>
#include <thread>

namespace e2e {
namespace {

using json = nlohmann::ordered_json;

json PgReferences()
{
    return {{"driver", 21},
            {"settings",
             {{"SERVER", "${KX_PG_HOST}"},
              {"PORT", "${KX_PG_PORT}"},
              {"DATABASE", "${KX_PG_DATABASE}"},
              {"USER", "${KX_PG_USER}"},
              {"PASSWORD", "${KX_PG_PASSWORD}"}}}};
}

json Statement(const std::string& name, const std::string& sql)
{
    return {{"class", "CSQLStatementXact"}, {"properties", {{"NAME", name}, {"SQL", sql}}}};
}

// A progress line of the console counts executions.
bool ShowsExecutions(const Process& console)
{
    const std::string out = console.Stdout();
    const std::string label = "executions ";
    for (size_t at = out.find(label); at != std::string::npos; at = out.find(label, at + 1))
        if (at + label.size() < out.size() && out[at + label.size()] >= '1' && out[at + label.size()] <= '9')
            return true;
    return false;
}

TEST(AgentLifecycle, ASignalToTheAgentStopsItsTestAndTheConsoleGetsTheOutcome)
{
    for (const int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(::strsignal(sig));
        TempDir dir;
        const json test{{"name", "long"},
                        {"profile", PgReferences()},
                        {"users", 2},
                        {"duration", 600},
                        {"jobs", {Statement("nap", "SELECT pg_sleep(0.01)")}}};
        WriteFile(dir / "long.json", test.dump(2));
        ConsoleRun console = StartConsole(dir, dir / "long.json");
        ASSERT_GT(console.port, 0) << console.process->Stderr();
        WriteAgentConfig(dir / "home", 10);
        Process agent({BinDir() + "/zrvagent", "-s", "-p", std::to_string(console.port)}, {{"HOME", dir / "home"}},
                      dir.Path(), "agent");
        ASSERT_TRUE(WaitFor([&] { return ShowsExecutions(*console.process); }, 60000))
            << console.process->Stdout() << agent.Stderr();

        agent.Signal(sig);
        EXPECT_EQ(agent.Wait(60000), 0) << agent.Stderr();
        EXPECT_EQ(console.process->Wait(60000), 3) << console.process->Stdout() << console.process->Stderr();
        EXPECT_NE(agent.Stderr().find("Interrupted: the test is stopped"), std::string::npos) << agent.Stderr();
        const json summary = json::parse(ReadFile(ResultsFolder(dir) + "/summary.json"));
        EXPECT_EQ(summary["status"], "stopped") << summary.dump(2);
        EXPECT_GT(summary["totals"]["executions"], 0) << summary.dump(2);
        EXPECT_EQ(summary["totals"]["failures"], 0) << summary.dump(2);
        EXPECT_EQ(summary["totals"]["errors"], 0) << summary.dump(2);
        EXPECT_EQ(summary["totals"]["users_running"], 0) << summary.dump(2);
    }
}

// The signals are the agent's own from its start: one still ends an agent
// that waits for its console.
TEST(AgentLifecycle, ASignalEndsAnAgentThatWaitsForItsConsole)
{
    TempDir dir;
    WriteAgentConfig(dir / "home", 300);
    Process agent({BinDir() + "/zrvagent", "-c", "127.0.0.1", "-p", std::to_string(FreePort())},
                  {{"HOME", dir / "home"}}, dir.Path(), "agent");
    ASSERT_TRUE(WaitFor([&] { return agent.Stderr().find("Waiting for the console") != std::string::npos; }, 30000))
        << agent.Stderr();
    agent.Signal(SIGINT);
    EXPECT_EQ(agent.Wait(30000), 0) << agent.Stderr();
    EXPECT_NE(agent.Stderr().find("Interrupted while waiting for the console"), std::string::npos) << agent.Stderr();
}

// The console completes a step that announced another, then closes (a stop
// asked of it while the step ended keeps it from starting the next one).
TEST(AgentLifecycle, AnAutoShutdownAgentEndsWhenItsConsoleClosesBetweenSteps)
{
    TempDir dir;
    const json file{{"name", "pair"},
                    {"profile", PgReferences()},
                    {"users", 1},
                    {"jobs", {Statement("nap", "SELECT pg_sleep(0.01)")}},
                    {"steps", {{{"name", "first"}, {"duration", 3}}, {{"name", "second"}, {"iterations", 1}}}}};
    WriteFile(dir / "pair.json", file.dump(2));
    ConsoleRun console = StartConsole(dir, dir / "pair.json");
    ASSERT_GT(console.port, 0) << console.process->Stderr();
    // An agent that waited for its console to come back would wait 300 s.
    WriteAgentConfig(dir / "home", 300);
    Process agent({BinDir() + "/zrvagent", "-s", "-p", std::to_string(console.port)}, {{"HOME", dir / "home"}},
                  dir.Path(), "agent");
    ASSERT_TRUE(WaitFor([&] { return console.process->Stdout().find("started with") != std::string::npos; }, 60000))
        << console.process->Stdout() << agent.Stderr();
    // The console sees its stop only once the agent has completed the step.
    console.process->Signal(SIGSTOP);
    console.process->Signal(SIGINT);
    const bool completed =
        WaitFor([&] { return agent.Stderr().find("The test ended: completed.") != std::string::npos; }, 60000);
    console.process->Signal(SIGCONT);
    ASSERT_TRUE(completed) << agent.Stderr();
    EXPECT_EQ(console.process->Wait(60000), 3) << console.process->Stdout() << console.process->Stderr();
    EXPECT_EQ(agent.Wait(30000), 0) << agent.Stderr();
    EXPECT_EQ(agent.Stderr().find("Waiting for the console"), std::string::npos) << agent.Stderr();
}

// A console that serves another agent says so and closes the connection:
// the agent ends with status 1, without waiting for the console again.
TEST(AgentLifecycle, AnAgentTurnedAwayByABusyConsoleEndsSayingSo)
{
    for (const bool autoShutdown : {true, false}) {
        SCOPED_TRACE(autoShutdown ? "with -s" : "without -s");
        TempDir dir;
        FakeConsole console;
        WriteAgentConfig(dir / "home", 300);
        std::vector<std::string> argv{BinDir() + "/zrvagent", "-c", "127.0.0.1", "-p", std::to_string(console.Port())};
        if (autoShutdown)
            argv.push_back("-s");
        Process agent(argv, {{"HOME", dir / "home"}}, dir.Path(), "agent");
        ASSERT_TRUE(console.Accept(30000)) << agent.Stderr();
        ASSERT_TRUE(console.Send("{\"type\":\"busy\",\"text\":\"another agent runs the test 'tpcc'\"}\n"));
        console.Drop();
        EXPECT_EQ(agent.Wait(30000), 1) << agent.Stderr();
        EXPECT_NE(agent.Stderr().find("The console is busy: another agent runs the test 'tpcc'"), std::string::npos)
            << agent.Stderr();
    }
}

// What a console of the test's own read of a test, up to its outcome.
struct Received {
    json finished;
    std::string logs;               // the log texts, a line each
    long long pages = 0;            // the result texts received whole, a page each
    long long cut = 0;              // result texts the agent cut short
    std::map<int, long long> pagesOf;    // by job
    long long successes = 0;        // of the job, by the timings
    long long executions = 0;       // of every job, by the timings
    json open;                      // the first message of a text still coming
    std::string text;               // that text so far
};

// Reads the lines, every one of them whole, joining the texts that come in
// pieces, until done says so after one of them; false on a time-out or a
// line that is no message.
bool ReadUntil(FakeConsole& console, int job, Received& received, const std::function<bool(const json&)>& done)
{
    // A log message or result text has come whole, or cut short.
    const auto ended = [&](const json& head, const std::string& text, bool cut) {
        if (head.value("type", "") == "log") {
            received.logs += text + "\n";
        } else if (cut) {
            ++received.cut;
        } else {
            ++received.pages;
            ++received.pagesOf[head.value("job", -1)];
        }
    };
    std::string line;
    while (console.ReadLine(line, 60000)) {
        const json m = json::parse(line, nullptr, false);
        if (!m.is_object())
            return false;
        const std::string type = m.value("type", "");
        if (type == "finished")
            received.finished = m;
        if (type == "log" || type == "result") {
            // Between the pieces of a text only reports come: the agent's own
            // log messages among them.
            if (type == "result" || m.value("more", false)) {
                EXPECT_TRUE(received.open.is_null()) << "a text began inside another";
            }
            if (m.value("more", false)) {
                received.open = m;
                received.text = m.value("text", "");
            } else {
                ended(m, m.value("text", ""), m.value("cut", false));
            }
        }
        if (type == "text") {
            EXPECT_FALSE(received.open.is_null()) << "a piece of no text";
            received.text += m.value("text", "");
            if (!m.value("more", false)) {
                ended(received.open, received.text, m.value("cut", false));
                received.open = json();
            }
        }
        if (type == "timings")
            for (const json& entry : m["jobs"]) {
                received.executions += entry.value("count", 0LL);
                if (entry.value("job", -1) == job)
                    received.successes += entry.value("count", 0LL) - entry.value("failures", 0LL);
            }
        if (done(m))
            return true;
    }
    return false;
}

// Reads the lines up to the finished message.
bool ReadToOutcome(FakeConsole& console, int job, Received& received)
{
    return ReadUntil(console, job, received, [](const json& m) { return m.value("type", "") == "finished"; });
}

// A failing job fills the agent's queue for a console that reads 2 KB a
// second; once the stop is under way, the outcome does not wait behind the
// log messages and result pages queued before it: those are left out,
// counted apart, and the pages lost are in the outcome.
TEST(AgentLifecycle, ASlowConsoleLearnsTheOutcomeOfAStopWithinSeconds)
{
    TempDir dir;
    FakeConsole console(4096);
    WriteAgentConfig(dir / "home", 30);
    Process agent({BinDir() + "/zrvagent", "-c", "127.0.0.1", "-p", std::to_string(console.Port())},
                  {{"HOME", dir / "home"}}, dir.Path(), "agent");
    ASSERT_TRUE(console.Accept(30000)) << agent.Stderr();
    const json test{{"name", "failing"},
                    {"profile", PgPlainProfile()},
                    {"users", 2},
                    {"duration", 600},
                    {"output_results", true},
                    // Every message differs, so none is counted as a repeat.
                    {"jobs",
                     {Statement("missing", "SELECT * FROM kx_no_such_table_$KXRandRange(1, 1000000000)"),
                      Statement("rows", "SELECT g, repeat('x', 20) AS pad FROM generate_series(1, 300) g")}}};
    ASSERT_TRUE(console.Send(json{{"type", "test"}, {"test", test}}.dump() + "\n"));
    std::string started;
    ASSERT_TRUE(console.WaitFor("started", started, 60000)) << agent.Stderr();
    // Megabytes of error messages and pages a second fill the queue meanwhile.
    ASSERT_TRUE(console.ReadSlowlyUntil("relation \\\"kx_no_such_table_", 512, 250, 60000));
    std::this_thread::sleep_for(std::chrono::seconds(5));

    ASSERT_TRUE(console.Send("{\"type\":\"stop\"}\n"));
    // 4 MiB behind the stop would take more than half an hour.
    EXPECT_TRUE(console.ReadSlowlyUntil("\"type\":\"finished\"", 512, 250, 120000)) << "no outcome in 120 s";
    Received received;
    ASSERT_TRUE(ReadToOutcome(console, 1, received)) << agent.Stderr();
    EXPECT_EQ(received.finished.value("status", ""), "stopped") << received.finished.dump();
    const std::string tail = received.logs.substr(received.logs.size() > 2000 ? received.logs.size() - 2000 : 0);
    EXPECT_NE(received.logs.find(" of the stopping test were not sent: the console had not taken them within 4 "
                                 "seconds of the stop"),
              std::string::npos)
        << tail;
    EXPECT_NE(received.logs.find("The log messages are in the agent's log; the result pages are lost."),
              std::string::npos)
        << tail;
    // Every page of a successful execution arrived or is counted as lost
    // (the failing job's executions write pages too).
    const long long lost = received.finished.value("result_pages_lost", -1LL);
    std::cout << "[ FIGURES  ] " << received.successes << " successes of the rows, " << received.pagesOf[0]
              << " pages of the failing job, " << received.pagesOf[1] << " of the rows, " << lost << " lost"
              << std::endl;
    EXPECT_GT(lost, 0) << received.finished.dump();
    EXPECT_EQ(received.pages + lost, received.successes) << received.finished.dump();
}

// A console that reads steadily at 200 KB a second learns the outcome of a
// stop within seconds, however long the result pages: what it has not taken
// within 4 seconds of the stop is left out, a page begun is cut, and each
// is counted. The pages flow before the stop, or the first ones are made
// after it, when the console had taken every byte sent so far: their rows
// come over a link of 256 KB a second, slow enough for a loaded machine to
// keep up with, and the stop comes when a tenth of a second of them is left.
TEST(AgentLifecycle, AConsoleThatReadsSlowlyLearnsTheOutcomeOfAStopWithinSecondsWhateverThePages)
{
    struct Case {
        const char* what;
        size_t link;   // bytes a second of the database's answers; 0: loopback at full speed
        int rows;      // of about 1 KB each: a page takes the console 4 seconds and more
    };
    const std::vector<Case> cases = {
        {"pages flow before the stop", 0, 3000},
        {"the pages are made after the stop", 256u << 10, 1500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        // What the console's host takes unread counts as taken: a buffer of
        // its own size keeps that to a fraction of a second of reading.
        FakeConsole console(65536);
        WriteAgentConfig(dir / "home", 30);
        Process agent({BinDir() + "/zrvagent", "-c", "127.0.0.1", "-p", std::to_string(console.Port())},
                      {{"HOME", dir / "home"}}, dir.Path(), "agent");
        ASSERT_TRUE(console.Accept(30000)) << agent.Stderr();
        const int users = 2;
        // About 1 KB a row; the SQL text holds markup, which counts nothing.
        const std::string sql = "SELECT g, repeat('x', 1000) AS pad, '<html>' AS tag FROM generate_series(1, " +
                                std::to_string(c.rows) + ") g";
        const kxtest::ServerSettings server = kxtest::PostgreSQL();
        std::unique_ptr<kxtest::SlowRelay> relay;
        if (c.link > 0)
            relay.reset(new kxtest::SlowRelay(server.host, server.port, c.link, 16384));
        const json profile = relay ? PgProfileThrough(relay->Port()) : PgPlainProfile();
        const json test{{"name", "pages"},     {"profile", profile},        {"users", users},
                        {"duration", 600},      {"output_results", true},    {"jobs", {Statement("rows", sql)}}};
        ASSERT_TRUE(console.Send(json{{"type", "test"}, {"test", test}}.dump() + "\n"));
        std::string started;
        ASSERT_TRUE(console.WaitFor("started", started, 60000)) << agent.Stderr();
        // 4 KB every 20 ms.
        console.ReadSlowly(4096, 20);
        if (relay) {
            // Each row of a user's first result is 1,025 bytes and its
            // number on the link: a tenth of a second of each is left, so
            // that a loaded machine still ends them well within the 2
            // seconds a command has after the stop.
            const long long result = 1025LL * c.rows, left = static_cast<long long>(c.link / 10);
            ASSERT_TRUE(WaitFor([&] { return relay->RelayedOnEachOf(users) >= result - left; }, 120000))
                << agent.Stderr();
        } else {
            std::this_thread::sleep_for(std::chrono::seconds(8));
        }
        console.ReadAtFullSpeed();

        ASSERT_TRUE(console.Send("{\"type\":\"stop\"}\n"));
        const auto stop = std::chrono::steady_clock::now();
        ASSERT_TRUE(console.ReadSlowlyUntil("\"type\":\"finished\"", 4096, 20, 120000)) << "no outcome in 120 s";
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - stop).count();
        Received received;
        ASSERT_TRUE(ReadToOutcome(console, 0, received)) << agent.Stderr();
        const long long lost = received.finished.value("result_pages_lost", -1LL);
        std::cout << "[ FIGURES  ] " << c.what << ": the outcome " << seconds << " s after the stop; "
                  << received.successes << " successes, " << received.pages << " pages received, " << received.cut
                  << " cut, " << lost << " lost" << std::endl;
        EXPECT_LT(seconds, 12.0) << "the outcome waited behind what the console had not taken";
        EXPECT_EQ(received.finished.value("status", ""), "stopped") << received.finished.dump();
        EXPECT_GT(lost, 0) << received.finished.dump();
        // A page cut short is one of those lost. Every success's page came or
        // is counted, and no other execution has one.
        EXPECT_LE(received.cut, lost);
        EXPECT_EQ(received.pages + lost, received.successes) << received.finished.dump();
    }
}

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

// A test runs from its acceptance until its outcome is out: a console that
// reads 32 KB a second, sending a second test once the users of the first
// have ended and a stop just behind it, has the second test refused and the
// first one stopped within seconds, its pages still on their way; the agent
// reads its console all the while, and ends after the test.
TEST(AgentLifecycle, ATestThatComesWhileTheLastOnesPagesAreOnTheirWayIsRefusedAndAStopActsAtOnce)
{
    TempDir dir;
    FakeConsole console(4096);
    WriteAgentConfig(dir / "home", 30);
    Process agent({BinDir() + "/zrvagent", "-s", "-c", "127.0.0.1", "-p", std::to_string(console.Port())},
                  {{"HOME", dir / "home"}}, dir.Path(), "agent");
    ASSERT_TRUE(console.Accept(30000)) << agent.Stderr();
    // Two pages of about 1.5 MB: 50 s of reading.
    const json test{{"name", "pages"},
                    {"profile", PgPlainProfile()},
                    {"users", 2},
                    {"iterations", 1},
                    {"output_results", true},
                    {"jobs", {Statement("rows", "SELECT g, repeat('x', 500) AS pad FROM generate_series(1, 3000) g")}}};
    ASSERT_TRUE(console.Send(json{{"type", "test"}, {"test", test}}.dump() + "\n"));
    ASSERT_TRUE(console.ReadSlowlyUntil("\"users_running\":0", 3200, 100, 60000)) << agent.Stderr();

    json second = test;
    second["name"] = "second";
    ASSERT_TRUE(console.Send(json{{"type", "test"}, {"test", second}}.dump() + "\n"));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(console.Send("{\"type\":\"stop\"}\n"));
    const auto stop = std::chrono::steady_clock::now();
    ASSERT_TRUE(console.ReadSlowlyUntil("\"type\":\"finished\"", 3200, 100, 120000)) << "no outcome in 120 s";
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - stop).count();
    Received received;
    ASSERT_TRUE(ReadToOutcome(console, 0, received)) << agent.Stderr();
    const long long lost = received.finished.value("result_pages_lost", -1LL);
    std::cout << "[ FIGURES  ] the outcome " << seconds << " s after the stop: "
              << received.finished.value("status", "") << ", " << received.pages << " pages received, " << lost
              << " lost" << std::endl;
    EXPECT_LT(seconds, 10.0) << "the stop waited for the pages";
    EXPECT_EQ(received.finished.value("status", ""), "stopped") << received.finished.dump();
    EXPECT_EQ(received.pages + lost, 2) << received.finished.dump();
    EXPECT_NE(received.logs.find("A test is already running; the new test is refused."), std::string::npos)
        << received.logs;
    // The agent ends after the test; the second one never ran.
    const auto finished = std::chrono::steady_clock::now();
    EXPECT_TRUE(console.WaitClosed(30000));
    EXPECT_EQ(agent.Wait(30000), 0) << agent.Stderr();
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - finished).count(), 10.0);
    EXPECT_EQ(agent.Stderr().find("Running the test 'second'"), std::string::npos) << agent.Stderr();
}

}  // namespace
}  // namespace e2e
