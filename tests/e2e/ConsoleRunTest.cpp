// The console with a real agent on the PostgreSQL test server: the results
// of a run in steps, an agent lost midway, a second agent while the console
// is busy, and the agent coming back to a console paused longer than it
// waits. (A stop of either side while a test is on its way:
// HandOverStopTest.cpp.)
#include "E2EFakeAgent.h"
#include "E2EProcess.h"
#include "E2ESession.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <iostream>
#include <map>
#include <cstdio>
#include <regex>
#include <signal.h>
#include <sstream>

namespace e2e {
namespace {

using json = nlohmann::ordered_json;

json Profile()
{
    return json{{"driver", 21},
                {"settings",
                 {{"SERVER", "${KX_PG_HOST}"},
                  {"PORT", "${KX_PG_PORT}"},
                  {"DATABASE", "${KX_PG_DATABASE}"},
                  {"USER", "${KX_PG_USER}"},
                  {"PASSWORD", "${KX_PG_PASSWORD}"}}}};
}

json SelectJob(const std::string& name)
{
    return json{{"class", "CSQLStatementXact"}, {"properties", {{"NAME", name}, {"SQL", "SELECT 1"}}}};
}

// The executions of timings.csv's rows, by step and job.
std::map<std::pair<int, std::string>, long long> TimingCounts(const std::string& results)
{
    std::map<std::pair<int, std::string>, long long> counts;
    std::istringstream rows(ReadFile(results + "/timings.csv"));
    std::string row;
    std::getline(rows, row);
    EXPECT_EQ(row.rfind("step,end_s,job,count,failures,", 0), 0u) << row;
    while (std::getline(rows, row)) {
        std::istringstream fields(row);
        std::string step, end, job, count;
        std::getline(fields, step, ',');
        std::getline(fields, end, ',');
        std::getline(fields, job, ',');
        std::getline(fields, count, ',');
        counts[{std::stoi(step), job}] += std::stoll(count);
    }
    return counts;
}

// A job used in two steps is told apart in every file, and the files agree
// on every figure.
TEST(ConsoleRun, TheResultFilesAgreeStepByStepWhenTwoStepsRunOneJobName)
{
    TempDir dir;
    const json file{{"name", "twice"},
                    {"profile", Profile()},
                    {"per_minute", {"n"}},
                    {"jobs", {SelectJob("n")}},
                    {"steps",
                     {{{"name", "first"}, {"users", 2}, {"iterations", 40}},
                      {{"name", "second"}, {"users", 1}, {"iterations", 15}}}}};
    WriteFile(dir / "twice.json", file.dump(2));
    const Session s = RunConsole(dir, dir / "twice.json", {});
    ASSERT_EQ(s.console, 0) << s.out << s.err;
    const std::string results = ResultsFolder(dir);
    const std::string text = ReadFile(results + "/summary.txt");
    const auto timings = TimingCounts(results);

    ASSERT_EQ(s.summary["steps"].size(), 2u) << s.summary.dump(2);
    EXPECT_FALSE(s.summary.contains("per_minute")) << "a figure of no step";
    const long long expected[] = {80, 15};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i + 1);
        const json& step = s.summary["steps"][i];
        ASSERT_EQ(step["jobs"].size(), 1u);
        const json& job = step["jobs"][0];
        EXPECT_EQ(job["count"], expected[i]);
        EXPECT_EQ(timings.at({i + 1, "n"}), expected[i]);

        // summary.txt: the step's block, its row of the job and its rate.
        const std::string title = "Step '" + step["name"].get<std::string>() + "' completed\n";
        const size_t at = text.find(title);
        ASSERT_NE(at, std::string::npos) << text;
        const size_t next = text.find("Step '", at + 1);
        const std::string block = text.substr(at, next == std::string::npos ? std::string::npos : next - at);
        std::smatch row;
        ASSERT_TRUE(std::regex_search(block, row, std::regex("\nn +([0-9]+) +0 +")));
        EXPECT_EQ(std::stoll(row[1]), expected[i]) << block;
        const double perMinute = step["per_minute"]["n"].get<double>();
        EXPECT_DOUBLE_EQ(perMinute, job["tps"].get<double>() * 60.0);
        char line[64];
        std::snprintf(line, sizeof line, "n per minute: %.1f\n", perMinute);
        EXPECT_NE(block.find(line), std::string::npos) << block;
    }
}

// Each step's test goes out as soon as the last step's outcome came, while
// the agent's thread of that test may still be handing the outcome on: the
// agent takes every one. Many short steps give that moment many chances.
TEST(ConsoleRun, EveryStepSentOnceTheLastOutcomeCameIsTaken)
{
    const size_t kSteps = 40;
    json steps = json::array();
    for (size_t i = 1; i <= kSteps; ++i)
        steps.push_back({{"name", "s" + std::to_string(i)}});
    TempDir dir;
    const json file{{"name", "many"},   {"profile", Profile()},     {"users", 1},
                    {"iterations", 1},  {"jobs", {SelectJob("n")}}, {"steps", steps}};
    WriteFile(dir / "many.json", file.dump(2));
    const Session s = RunConsole(dir, dir / "many.json", {});
    EXPECT_EQ(s.console, 0) << s.out << s.err;
    EXPECT_EQ(s.agent, 0) << s.err;
    EXPECT_EQ((s.out + s.err).find("refused"), std::string::npos) << s.out << s.err;
    ASSERT_EQ(s.summary["steps"].size(), kSteps) << s.summary.dump(2);
    for (const json& step : s.summary["steps"])
        EXPECT_EQ(step["totals"]["executions"], 1) << step.dump(2);
}

// Killed in the first step, or frozen there (the agent stopped by SIGSTOP,
// a network that drops everything without closing): the console
// summarises what arrived and fails the test for the lost agent, as in any
// later step; a frozen agent is lost once it sent nothing for 30 seconds.
TEST(ConsoleRun, AnAgentKilledOrFrozenInTheFirstStepFailsTheTestWithASummary)
{
    struct Case {
        int signal;
        const char* said;       // on the screen
        const char* why;        // in the summary's reason
        int withinSeconds;      // of the signal, the console ends
    };
    for (const Case& c : {Case{SIGKILL, "was lost before the test ended", "it closed the connection", 30},
                          Case{SIGSTOP, "is lost: it sent nothing for 30 seconds", "it sent nothing for 30 seconds", 45}}) {
        SCOPED_TRACE(c.why);
        TempDir dir;
        const json file{{"name", "lost"},
                        {"profile", Profile()},
                        {"jobs", {SelectJob("n")}},
                        {"steps",
                         {{{"name", "long"}, {"users", 2}, {"duration", 120}}, {{"name", "never"}, {"iterations", 1}}}}};
        WriteFile(dir / "lost.json", file.dump(2));
        ConsoleRun console = StartConsole(dir, dir / "lost.json");
        ASSERT_GT(console.port, 0) << console.process->Stderr();
        WriteAgentConfig(dir / "home", 10);
        Process agent({BinDir() + "/zrvagent", "-s", "-p", std::to_string(console.port)}, {{"HOME", dir / "home"}},
                      dir.Path(), "agent");
        // Timings of the step have arrived.
        ASSERT_TRUE(WaitFor(
            [&] {
                const std::string folder = ResultsFolder(dir);
                return !folder.empty() && ReadFile(folder + "/timings.csv").find("\n1,") != std::string::npos;
            },
            60000))
            << console.process->Stdout() << agent.Stderr();
        agent.Signal(c.signal);
        EXPECT_EQ(console.process->Wait(c.withinSeconds * 1000), 1)
            << console.process->Stdout() << console.process->Stderr();
        EXPECT_NE(console.process->Stderr().find(c.said), std::string::npos)
            << console.process->Stderr() << agent.Stderr();

        const std::string results = ResultsFolder(dir);
        const json summary = json::parse(ReadFile(results + "/summary.json"), nullptr, false);
        ASSERT_TRUE(summary.is_object()) << results;
        EXPECT_EQ(summary["status"], "failed");
        EXPECT_NE(summary.value("reason", "").find(std::string("was lost before the test ended: ") + c.why),
                  std::string::npos)
            << summary.dump(2);
        ASSERT_EQ(summary["steps"].size(), 1u) << summary.dump(2);
        const json& step = summary["steps"][0];
        EXPECT_EQ(step["status"], "failed");
        const long long count = step["jobs"][0]["count"].get<long long>();
        EXPECT_GT(count, 0);
        const auto timings = TimingCounts(results);
        EXPECT_EQ(count, timings.at({1, "n"}));
        // The totals are of the same moment as the jobs' figures.
        EXPECT_EQ(step["totals"]["executions"], count) << summary.dump(2);
        EXPECT_NE(ReadFile(results + "/summary.txt").find("Test 'lost' failed\n"), std::string::npos);
    }
}

// An agent whose test says nothing for longer than the console's bound (a
// setup statement of 32 seconds: no timings, no progress) is alive all the
// same: it tells the console so, and the console says nothing of it.
TEST(ConsoleRun, AnAgentBusyLongerThanTheSilenceBoundIsNotLost)
{
    TempDir dir;
    const json file{{"name", "slow setup"},
                    {"profile", Profile()},
                    {"iterations", 1},
                    {"setup",
                     {{{"class", "CSQLStatementXact"},
                       {"properties", {{"NAME", "wait"}, {"SQL", "SELECT pg_sleep(32)"}}}}}},
                    {"jobs", {SelectJob("n")}}};
    WriteFile(dir / "slow.json", file.dump(2));
    const Session s = RunConsole(dir, dir / "slow.json", {});
    EXPECT_EQ(s.console, 0) << s.out << s.err;
    EXPECT_EQ(s.agent, 0) << s.err;
    EXPECT_EQ(s.summary.value("status", ""), "completed") << s.summary.dump(2);
    EXPECT_EQ((s.out + s.err).find("lost"), std::string::npos) << s.out << s.err;
    EXPECT_EQ(ReadFile(ResultsFolder(dir) + "/log.txt").find("alive"), std::string::npos);
}

// Connections waiting to be taken by the socket that listens on
// 127.0.0.1:port, as the system shows them.
int WaitingConnections(int port)
{
    char local[32];
    std::snprintf(local, sizeof local, "0100007F:%04X", port);
    std::istringstream lines(ReadFile("/proc/net/tcp"));
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        // sl local_address rem_address st tx_queue:rx_queue ...
        std::istringstream fields(line);
        std::string slot, address, remote, state, queues;
        fields >> slot >> address >> remote >> state >> queues;
        if (address == local && state == "0A")
            return std::stoi(queues.substr(queues.find(':') + 1), nullptr, 16);
    }
    return 0;
}

// A console paused (SIGSTOP) longer than the agent's ConsoleSendTimeout:
// the agent gives it up and tries again, into the paused console's listen
// queue. Resumed, the console finds its agent lost (exit status 1) and
// never tells the agent coming back that it is busy: the agent goes on
// waiting for a console.
TEST(ConsoleRun, AConsolePausedLongerThanTheAgentWaitsNeverTellsItsAgentItIsBusy)
{
    TempDir dir;
    // Pages of 100 KB: the console's side of the connection fills at once.
    const json file{{"name", "paused"},
                    {"profile", Profile()},
                    {"duration", 600},
                    {"output_results", true},
                    {"jobs",
                     {{{"class", "CSQLStatementXact"},
                       {"properties", {{"NAME", "page"}, {"SQL", "SELECT repeat('x', 100000)"}}}}}}};
    WriteFile(dir / "paused.json", file.dump(2));
    ConsoleRun console = StartConsole(dir, dir / "paused.json");
    ASSERT_GT(console.port, 0) << console.process->Stderr();
    WriteAgentConfig(dir / "home", 60, "ConsoleSendTimeout=2\n");
    Process agent({BinDir() + "/zrvagent", "-p", std::to_string(console.port)}, {{"HOME", dir / "home"}},
                  dir.Path(), "agent");
    ASSERT_TRUE(WaitFor([&] { return !Files(ResultsFolder(dir) + "/pages").empty(); }, 60000))
        << console.process->Stdout() << console.process->Stderr() << agent.Stderr();
    console.process->Signal(SIGSTOP);
    ASSERT_TRUE(WaitStopped(console.process->Pid(), 10000));
    // The agent gave the console up and came back: its new connection
    // waits in the listen queue.
    const bool cameBack = WaitFor([&] { return WaitingConnections(console.port) > 0; }, 60000);
    console.process->Signal(SIGCONT);
    ASSERT_TRUE(cameBack) << agent.Stderr();

    const int exit = console.process->Wait(30000);
    const std::string err = console.process->Stderr();
    const bool waiting = agent.Running();
    std::cout << "[ FIGURES  ] console exit " << exit << "; the agent " << (waiting ? "still waits" : "ended")
              << ", said: " << agent.Stderr() << std::endl;
    EXPECT_EQ(exit, 1) << console.process->Stdout() << err;
    EXPECT_NE(err.find("was lost before the test ended"), std::string::npos) << err;
    EXPECT_TRUE(waiting);
    agent.Signal(SIGTERM);
    agent.Wait(30000);
    EXPECT_EQ(agent.Stderr().find("busy"), std::string::npos) << agent.Stderr();
    const json summary = json::parse(ReadFile(ResultsFolder(dir) + "/summary.json"), nullptr, false);
    ASSERT_TRUE(summary.is_object());
    EXPECT_EQ(summary["status"], "failed");
    EXPECT_NE(summary.value("reason", "").find("was lost before the test ended: it closed the connection."),
              std::string::npos)
        << summary.dump(2);
}

// A second agent is told the console is busy and let go; the first one's
// test runs on undisturbed until the console stops it.
TEST(ConsoleRun, ASecondAgentIsToldTheConsoleIsBusy)
{
    TempDir dir;
    const json file{{"name", "busy"}, {"profile", Profile()}, {"duration", 300}, {"jobs", {SelectJob("n")}}};
    WriteFile(dir / "busy.json", file.dump(2));
    ConsoleRun console = StartConsole(dir, dir / "busy.json");
    ASSERT_GT(console.port, 0) << console.process->Stderr();
    WriteAgentConfig(dir / "home", 10);
    Process agent({BinDir() + "/zrvagent", "-s", "-p", std::to_string(console.port)}, {{"HOME", dir / "home"}},
                  dir.Path(), "agent");
    ASSERT_TRUE(WaitFor([&] { return console.process->Stdout().find("started with") != std::string::npos; }, 60000))
        << console.process->Stdout() << agent.Stderr();

    FakeAgent second;
    ASSERT_TRUE(second.Connect(console.port));
    nlohmann::json message;
    ASSERT_TRUE(second.Read(message, 30000)) << "the console said nothing to a second agent";
    EXPECT_EQ(message.value("type", ""), "busy") << message.dump();
    EXPECT_FALSE(message.value("text", "").empty()) << message.dump();
    bool closed = false;
    EXPECT_FALSE(second.Read(message, 30000, &closed));
    EXPECT_TRUE(closed);

    // An agent turned away says so and fails, with or without -s.
    WriteAgentConfig(dir / "home2", 10);
    Process turnedAway({BinDir() + "/zrvagent", "-p", std::to_string(console.port)}, {{"HOME", dir / "home2"}},
                       dir.Path(), "turned-away agent");
    EXPECT_EQ(turnedAway.Wait(60000), 1) << turnedAway.Stderr();
    EXPECT_NE(turnedAway.Stderr().find("The console is busy"), std::string::npos) << turnedAway.Stderr();

    // The run goes on.
    const std::regex executing("executions [1-9]");
    EXPECT_TRUE(WaitFor([&] { return std::regex_search(console.process->Stdout(), executing); }, 60000))
        << console.process->Stdout();
    console.process->Signal(SIGINT);
    EXPECT_EQ(console.process->Wait(60000), 3) << console.process->Stdout() << console.process->Stderr();
    EXPECT_EQ(agent.Wait(30000), 0) << agent.Stderr();
    const json summary = json::parse(ReadFile(ResultsFolder(dir) + "/summary.json"), nullptr, false);
    ASSERT_TRUE(summary.is_object());
    EXPECT_EQ(summary["status"], "stopped");
    EXPECT_EQ(summary.value("reason", ""), "");
    EXPECT_GT(summary["jobs"][0]["count"].get<long long>(), 0);
}

}  // namespace
}  // namespace e2e
