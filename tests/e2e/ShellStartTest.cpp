// The console and the agent as a user's shell starts them, in a real run
// (a small PostgreSQL test through both programs): under a file-size limit,
// with an output closed by `| head`, hung up, and with the signals a
// script's `cmd &` or nohup leaves ignored, and with its standard streams
// closed. Each case is one program under
// one condition. The console under a file-size limit that a result page
// exceeds is ConsoleResults/FileSizeLimit (ConsoleResultsTest.cpp).
#include "E2EProcess.h"
#include "E2ESession.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace e2e {
namespace {

using json = nlohmann::ordered_json;
using Output = Shell::Output;

// The agent's file-size limit, and the size of the file the test carries.
const long kAgentLimit = 102400;
const size_t kReceivedFile = 200 * 1024;

enum class Who { Console, Agent };
// What the case prepares beyond the shell.
enum class Given {
    Nothing,
    ReceivedFileOverLimit,   // the test carries a file over the agent's limit
    LogFileAtLimit,          // the agent's log file is already at its limit
};

struct Case {
    const char* name;
    Who who;                   // the program the shell starts so
    Shell shell;
    Given given;
    int signal;                // sent to it once the run executes; 0: none
    int consoleExit;
    const char* status;        // the summary's
    const char* reason;        // in the summary's reason
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

Shell Ignoring(std::vector<int> signals)
{
    Shell shell;
    shell.ignored = std::move(signals);
    return shell;
}

// A mask the parent left: the signals blocked at start.
Shell Blocking(std::vector<int> signals)
{
    Shell shell;
    shell.blocked = std::move(signals);
    return shell;
}

Shell Limited(long bytes)
{
    Shell shell;
    shell.launcher = {"/usr/bin/prlimit", "--fsize=" + std::to_string(bytes)};
    return shell;
}

Shell Head(int lines, bool withErrors)
{
    Shell shell;
    shell.out = Output::Head;
    shell.err = withErrors ? Output::Head : Output::File;
    shell.headLines = lines;
    return shell;
}

// Standard input, output and error closed at start (<&- >&- 2>&-).
Shell Closed()
{
    Shell shell;
    shell.out = shell.err = Output::Closed;
    shell.inputClosed = true;
    return shell;
}

// A progress line of the console counts executions.
bool ShowsExecutions(const Process& console)
{
    static const std::regex executing("executions [1-9]");
    return std::regex_search(console.Stdout(), executing);
}

// The lines of log.txt at the level that hold one of the texts.
int LogLines(const std::string& log, const std::string& level, const std::vector<std::string>& texts)
{
    int n = 0;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(level + " ", 0) != 0)
            continue;
        for (const std::string& text : texts)
            if (line.find(text) != std::string::npos) {
                ++n;
                break;
            }
    }
    return n;
}

class ShellStart : public ::testing::TestWithParam<Case> {
protected:
    // Two users that run a short statement for 6 seconds; the test carries
    // the file over the agent's limit when the case asks.
    std::string WriteTest(Given given) const
    {
        json test{{"name", "shell"},
                  {"profile", PgPlainProfile()},
                  {"users", 2},
                  {"duration", 6},
                  {"jobs",
                   {{{"class", "CSQLStatementXact"},
                     {"properties", {{"NAME", "nap"}, {"SQL", "SELECT pg_sleep(0.01)"}}}}}}};
        if (given == Given::ReceivedFileOverLimit) {
            std::string content;
            while (content.size() < kReceivedFile)
                content += std::string(99, 'x') + "\n";
            WriteFile(dir / "big.txt", content);
            test["files"] = {"big.txt"};
        }
        WriteFile(dir / "test.json", test.dump(2));
        return dir / "test.json";
    }

    TempDir dir;
};

TEST_P(ShellStart, TheRunEndsAsTheShellsWorldWants)
{
    const Case& c = GetParam();
    const std::string home = dir / "home";
    WriteAgentConfig(home, 10);
    if (c.given == Given::LogFileAtLimit)
        WriteFile(AgentLogFile(home), std::string(kAgentLimit - 1, '#') + "\n");

    ConsoleRun console = StartConsole(dir, WriteTest(c.given), c.who == Who::Console ? c.shell : Shell());
    ASSERT_GT(console.port, 0) << console.process->Stdout() << console.process->Stderr();
    std::unique_ptr<Process> agent = StartAgent(dir, std::to_string(console.port), true, c.who == Who::Agent ? c.shell : Shell());
    Process& target = c.who == Who::Console ? *console.process : *agent;
    bool signalled = false;
    if (c.signal != 0) {
        ASSERT_TRUE(WaitFor([&] { return ShowsExecutions(*console.process); }, 60000))
            << console.process->Stdout() << console.process->Stderr() << Tail(agent->Stderr());
        signalled = target.Running();
        target.Signal(c.signal);
    }

    const int consoleExit = console.process->Wait(90000);
    const int agentExit = agent->Wait(30000);
    const std::string folder = ResultsFolder(dir);
    const json summary = json::parse(ReadFile(folder + "/summary.json"), nullptr, false);
    const std::string status = summary.is_object() ? summary.value("status", "") : "no summary";
    const std::string reason = summary.is_object() ? summary.value("reason", "") : "";
    const std::string log = ReadFile(folder + "/log.txt");
    std::cout << "[ FIGURES  ] " << c.name << ": console exit " << consoleExit << ", agent exit " << agentExit
              << ", " << status << (reason.empty() ? "" : " (" + reason + ")") << std::endl;

    const std::string said = console.process->Stdout() + console.process->Stderr() + "\n--- agent:\n" +
                             Tail(agent->Stderr()) + "\n--- agent's log file:\n" + Tail(ReadFile(AgentLogFile(home)));
    if (c.signal != 0) {
        EXPECT_TRUE(signalled) << "the run had ended before the signal";
    }
    EXPECT_EQ(consoleExit, c.consoleExit) << said;
    // The agent is never killed by a signal; it ends 0 with its test's
    // outcome out.
    EXPECT_EQ(agentExit, 0) << said;
    EXPECT_EQ(status, c.status) << said;
    EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    if (std::string(c.status) == "completed") {
        // The results folder is whole.
        for (const char* file : {"test.json", "log.txt", "timings.csv", "summary.txt", "summary.json"})
            EXPECT_FALSE(ReadFile(folder + "/" + file).empty()) << file;
        EXPECT_GT(summary["totals"].value("executions", 0L), 0) << summary.dump();
        EXPECT_EQ(summary["totals"].value("failures", -1L), 0) << summary.dump();
        EXPECT_EQ(summary["totals"].value("errors", -1L), 0) << summary.dump();
    }
    if (std::string(c.status) == "stopped") {
        // Who stopped it says so: the console on its screen, the agent in
        // the run's log.
        if (c.who == Who::Console)
            EXPECT_NE(console.process->Stdout().find("stopping the test..."), std::string::npos) << said;
        else
            EXPECT_NE(log.find("Interrupted: the test is stopped"), std::string::npos) << log;
        EXPECT_NE(agent->Stderr().find("The test ended: stopped."), std::string::npos) << said;
    }
    if (c.shell.out == Output::Head) {
        EXPECT_TRUE(target.HeadClosed()) << "the program wrote fewer lines than head shows";
    }
    if (c.given == Given::ReceivedFileOverLimit) {
        for (const std::string& file : Files(AgentReceivedFolder(home)))
            EXPECT_EQ(file.find(".part"), std::string::npos) << file;
    }
    if (c.who == Who::Agent && c.shell.err == Output::Closed) {
        // No file of the agent took the number of its standard error: its
        // log holds each line once.
        EXPECT_EQ(Count(ReadFile(AgentLogFile(home)), "Initializing..."), 1) << ReadFile(AgentLogFile(home));
    }
    if (c.given == Given::LogFileAtLimit) {
        // Said once, on the console link.
        EXPECT_EQ(LogLines(log, "WARNING", {AgentLogFile(home), "log file"}), 1) << log;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Started, ShellStart,
    ::testing::Values(
        // `ulimit -f`: a received file beyond it fails the test, and a log
        // file already at it keeps nobody from running.
        Case{"AgentReceivedFileBeyondTheFileSizeLimit", Who::Agent, Limited(kAgentLimit), Given::ReceivedFileOverLimit, 0, 1,
             "failed", "File too large"},
        Case{"AgentLogFileAtTheFileSizeLimit", Who::Agent, Limited(kAgentLimit), Given::LogFileAtLimit, 0, 0, "completed", ""},
        // `| head -N`: only the lines not shown are lost.
        Case{"ConsoleStdoutClosedAfter3Lines", Who::Console, Head(3, false), Given::Nothing, 0, 0, "completed", ""},
        Case{"AgentOutputClosedAfter1Line", Who::Agent, Head(1, true), Given::Nothing, 0, 0, "completed", ""},
        // `<&- >&- 2>&-`: no file or connection takes the streams' numbers.
        Case{"AgentStreamsClosed", Who::Agent, Closed(), Given::Nothing, 0, 0, "completed", ""},
        // A hang-up stops the test.
        Case{"ConsoleHungUp", Who::Console, Shell(), Given::Nothing, SIGHUP, 3, "stopped", ""},
        Case{"AgentHungUp", Who::Agent, Shell(), Given::Nothing, SIGHUP, 3, "stopped", ""},
        // What the shell left ignored stays ignored, but SIGTERM.
        Case{"ConsoleStartedInTheBackgroundIgnoresSigint", Who::Console, Ignoring({SIGINT, SIGQUIT}), Given::Nothing,
             SIGINT, 0, "completed", ""},
        Case{"AgentStartedInTheBackgroundIgnoresSigint", Who::Agent, Ignoring({SIGINT, SIGQUIT}), Given::Nothing, SIGINT,
             0, "completed", ""},
        Case{"ConsoleUnderNohupIgnoresSighup", Who::Console, Ignoring({SIGHUP}), Given::Nothing, SIGHUP, 0, "completed",
             ""},
        Case{"AgentUnderNohupIgnoresSighup", Who::Agent, Ignoring({SIGHUP}), Given::Nothing, SIGHUP, 0, "completed", ""},
        Case{"ConsoleIgnoringSigtermStillStops", Who::Console, Ignoring({SIGTERM}), Given::Nothing, SIGTERM, 3, "stopped",
             ""},
        Case{"AgentIgnoringSigtermStillStops", Who::Agent, Ignoring({SIGTERM}), Given::Nothing, SIGTERM, 3, "stopped",
             ""},
        // What the parent left blocked is taken all the same.
        Case{"ConsoleStartedWithTheStopSignalsBlockedStops", Who::Console, Blocking({SIGTERM, SIGINT}), Given::Nothing,
             SIGTERM, 3, "stopped", ""},
        Case{"AgentStartedWithTheStopSignalsBlockedStops", Who::Agent, Blocking({SIGTERM, SIGINT}), Given::Nothing,
             SIGTERM, 3, "stopped", ""}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Either program waiting for its peer, started with SIGTERM and SIGINT
// blocked (a mask survives exec), ends within a second of either: the
// console with 3 (stopped), the agent with 0 (told to end).
TEST(ShellStartBlocked, EachProgramWaitingForItsPeerStopsOnASignalItWasStartedWithBlocked)
{
    struct Row {
        const char* what;
        Who who;
        int signal;
    };
    const Row rows[] = {
        {"console, SIGTERM", Who::Console, SIGTERM},
        {"console, SIGINT", Who::Console, SIGINT},
        {"agent, SIGTERM", Who::Agent, SIGTERM},
        {"agent, SIGINT", Who::Agent, SIGINT},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TempDir dir;
        const Shell shell = Blocking({SIGTERM, SIGINT});
        std::unique_ptr<Process> program;
        if (row.who == Who::Console) {
            WriteFile(dir / "test.json", FewSelectsTest("blocked").dump());
            ConsoleRun console = StartConsole(dir, dir / "test.json", shell);
            ASSERT_GT(console.port, 0) << console.process->Stdout() << console.process->Stderr();
            program = std::move(console.process);
        } else {
            WriteAgentConfig(dir / "home", 60);
            program = StartAgent(dir, std::to_string(FreePort()), true, shell);
            ASSERT_TRUE(WaitFor([&] { return program->Stderr().find("Connecting to the console") != std::string::npos; },
                                60000))
                << Tail(program->Stderr());
        }
        const auto signalled = std::chrono::steady_clock::now();
        program->Signal(row.signal);
        const int exit = program->Wait(10000);
        const double seconds = SecondsSince(signalled);
        std::cout << "[ FIGURES  ] " << row.what << " blocked at start: exit " << exit << " " << seconds
                  << " s after the signal" << std::endl;
        EXPECT_EQ(exit, row.who == Who::Console ? 3 : 0) << program->Stdout() << Tail(program->Stderr());
        EXPECT_LT(seconds, 1.5);
    }
}

// A user at its process limit: neither program can start a thread, so
// each writes its lines itself, as plain output is. With its output on a
// device whose writes fail (/dev/full), each ends as soon as it is done,
// with the status it decided.
struct AtLimit {
    const char* name;
    Who who;
    std::vector<std::string> args;
    const char* redirect;   // of the program's output, in sh
    int exit;
};

void PrintTo(const AtLimit& c, std::ostream* os) { *os << c.name; }

// Starts the program as a user at a process limit of one, its output
// redirected; root's tests run it as nobody, whose processes the limit
// counts.
Shell AtProcessLimit(const std::string& redirect)
{
    Shell shell;
    if (::geteuid() == 0)
        shell.launcher = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    shell.launcher.insert(shell.launcher.end(), {"/usr/bin/prlimit", "--nproc=1", "--", "/bin/sh", "-c",
                                                 "exec \"$@\" " + redirect, "sh"});
    return shell;
}

class ProcessLimit : public ::testing::TestWithParam<AtLimit> {};

TEST_P(ProcessLimit, AProgramWithoutThreadsWhoseOutputFailsEndsAtOnce)
{
    const AtLimit& c = GetParam();
    TempDir dir;
    // Nobody reaches the agent's home.
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    // The limit bites: the program can start nothing, a shell not even a
    // command.
    Process probe({"/bin/sh", "-c", "/bin/true & wait $!"}, {}, dir.Path(), "probe", AtProcessLimit(""));
    ASSERT_NE(probe.Wait(30000), 0) << "a process could be started at the limit";

    std::vector<std::string> argv = c.args;
    std::map<std::string, std::string> env;
    if (c.who == Who::Console) {
        argv.insert(argv.begin(), BinDir() + "/zrvconsole");
    } else {
        const std::string home = dir / "home";
        WriteAgentConfig(home, 1);
        if (::geteuid() == 0) {
            ASSERT_EQ(std::system(("chown -R 65534:65534 " + home).c_str()), 0);
        }
        env["HOME"] = home;
        argv.insert(argv.begin(), {BinDir() + "/zrvagent", "-s", "-p", std::to_string(FreePort())});
    }
    const auto started = std::chrono::steady_clock::now();
    Process program(argv, env, dir.Path(), "program", AtProcessLimit(c.redirect));
    const int exit = program.Wait(30000);
    std::cout << "[ FIGURES  ] " << c.name << ": exit " << exit << " after " << SecondsSince(started) << " s"
              << std::endl;
    EXPECT_EQ(exit, c.exit) << (exit < 0 ? "still running after 30 s" : Tail(program.Stderr()));
}

INSTANTIATE_TEST_SUITE_P(
    Output, ProcessLimit,
    ::testing::Values(AtLimit{"ConsoleHelp", Who::Console, {"--help"}, ">/dev/full", 0},
                      AtLimit{"ConsoleUnknownOption", Who::Console, {"--no-such-option"}, ">/dev/full 2>&1", 2},
                      AtLimit{"AgentWithoutConsole", Who::Agent, {}, ">/dev/full 2>&1", 1}),
    [](const ::testing::TestParamInfo<AtLimit>& info) { return info.param.name; });

}  // namespace
}  // namespace e2e
