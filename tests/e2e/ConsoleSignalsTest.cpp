// The console as a user's shell starts it: signals handed over as the shell
// leaves them (ignored by nohup or a script's trap, or not), a standard
// output whose reader goes (| head), standard streams closed. An agent of
// the test's own makes the order of events certain.
#include "E2EFakeAgent.h"
#include "E2EProcess.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <iostream>

#include <unistd.h>

namespace e2e {
namespace {

using json = nlohmann::json;

const json kTotals{{"users_running", 0}, {"users", 1},  {"iterations", 1}, {"executions", 1},
                   {"failures", 0},      {"errors", 0}, {"elapsed_s", 1.0}};
const char kWarning[] = "a warning of the run";
const char kFile[] = R"({"name":"t","profile":{"driver":21},"iterations":1,
                         "jobs":[{"class":"CSQLStatementXact","properties":{"NAME":"job"}}]})";

// The agent runs the test: it starts, warns (a line on standard error),
// reports its figures (lines on standard output); signal (0: none) goes to
// the console before the outcome, which says completed.
void RunTheTest(FakeAgent& agent, Process& console, int signal)
{
    json progress = kTotals;
    progress["type"] = "progress";
    agent.Send({{"type", "started"}, {"name", "t"}, {"jobs", {"job"}}, {"users", 1}});
    agent.Send({{"type", "log"}, {"level", 2}, {"text", kWarning}});
    agent.Send(progress);
    agent.Send(TimingsMessage(json::array({TimingEntry(0, 1)}), kTotals));
    // The console handles a signal sent now before it reads what follows.
    if (signal)
        console.Signal(signal);
    agent.Send({{"type", "finished"}, {"status", "completed"}, {"totals", kTotals}});
}

// Every file of the run is there and whole, and the summary says status.
void ExpectWholeResults(const std::string& folder, const std::string& status)
{
    ASSERT_FALSE(folder.empty());
    const json summary = json::parse(ReadFile(folder + "/summary.json"), nullptr, false);
    ASSERT_TRUE(summary.is_object()) << folder;
    EXPECT_EQ(summary["status"], status);
    EXPECT_EQ(summary["totals"], kTotals) << summary.dump(2);
    EXPECT_EQ(ReadFile(folder + "/summary.txt").rfind("Test 't' " + status + "\n", 0), 0u)
        << ReadFile(folder + "/summary.txt");
    EXPECT_EQ(ReadFile(folder + "/log.txt"), std::string("WARNING ") + kWarning + "\n");
    EXPECT_NE(ReadFile(folder + "/timings.csv").find("\n1,1.000,job,1,0,"), std::string::npos);
    EXPECT_TRUE(json::parse(ReadFile(folder + "/test.json"), nullptr, false).is_object());
}

TEST(ConsoleSignals, SignalsAndPipesAreTakenAsTheShellHandsThemOver)
{
    // bash runs the console as "$@"; a reader of its output that goes says
    // so in the file $READER_GONE.
    const std::string toReaderThatGoes =
        R"(| { head -n 1; exec 0<&-; : > "$READER_GONE"; }; exit ${PIPESTATUS[0]})";
    struct Case {
        const char* what;
        std::string script;
        int signal;           // 0: none
        int exit;
        const char* status;
    };
    const Case cases[] = {
        {"standard output into a reader that goes", "\"$@\" " + toReaderThatGoes, 0, 0, "completed"},
        {"both outputs into a reader that goes", "\"$@\" 2>&1 " + toReaderThatGoes, 0, 0, "completed"},
        {"SIGHUP", R"(exec "$@")", SIGHUP, 3, "stopped"},
        {"SIGINT", R"(exec "$@")", SIGINT, 3, "stopped"},
        {"SIGINT ignored at start", R"(trap '' INT; exec "$@")", SIGINT, 0, "completed"},
        {"SIGHUP ignored at start (nohup)", R"(exec /usr/bin/nohup "$@")", SIGHUP, 0, "completed"},
        {"SIGTERM ignored at start", R"(trap '' TERM; exec "$@")", SIGTERM, 3, "stopped"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        WriteFile(dir / "test.json", kFile);
        const std::string readerGone = dir / "reader-gone";
        ConsoleRun console =
            StartConsole(dir, dir / "test.json", {{"READER_GONE", readerGone}}, {"/bin/bash", "-c", c.script, "bash"});
        ASSERT_GT(console.port, 0) << console.process->Stdout() << console.process->Stderr();
        FakeAgent agent;
        ASSERT_TRUE(agent.Connect(console.port));
        json test;
        EXPECT_TRUE(agent.WaitFor("test", test, 30000)) << "the console ended before it sent the test";
        // Every line from now on meets a closed pipe.
        if (c.script.find("READER_GONE") != std::string::npos) {
            ASSERT_TRUE(WaitFor([&] { return ::access(readerGone.c_str(), F_OK) == 0; }, 30000));
        }
        RunTheTest(agent, *console.process, c.signal);

        const int exit = console.process->Wait(30000);
        const std::string folder = ResultsFolder(dir);
        std::cout << "[ FIGURES  ] " << c.what << ": console exit " << exit << ", summary "
                  << (ReadFile(folder + "/summary.json").empty() ? "none" : "written") << std::endl;
        EXPECT_EQ(exit, c.exit) << console.process->Stdout() << console.process->Stderr();
        ExpectWholeResults(folder, c.status);
    }
}

// Standard input, output and error closed by the shell (<&- >&- 2>&-): no
// file or connection of the console takes their numbers, so no line meant
// for the screen goes into the results or to the agent.
TEST(ConsoleSignals, ClosedStandardStreamsTakeNothingOfTheRun)
{
    TempDir dir;
    WriteFile(dir / "test.json", kFile);
    const int port = FreePort();
    Process console({"/bin/bash", "-c", R"(exec "$@" <&- >&- 2>&-)", "bash", BinDir() + "/zrvconsole", "--port",
                     std::to_string(port), "--results", dir / "results", dir / "test.json"},
                    {}, dir.Path(), "console");
    FakeAgent agent;
    ASSERT_TRUE(WaitFor(
        [&] {
            agent.Close();
            return agent.Connect(port);
        },
        30000));
    json test;
    ASSERT_TRUE(agent.WaitFor("test", test, 30000));
    RunTheTest(agent, console, 0);
    const int exit = console.Wait(30000);
    std::cout << "[ FIGURES  ] streams closed: console exit " << exit << ", log.txt "
              << json(ReadFile(ResultsFolder(dir) + "/log.txt")).dump() << std::endl;
    EXPECT_EQ(exit, 0);
    ExpectWholeResults(ResultsFolder(dir), "completed");
}

}  // namespace
}  // namespace e2e
