// A reader of either program's output that pauses (a pager left unscrolled,
// Ctrl-S, a stalled tee): the program's standard output and error go into
// a pipe of one page that the test reads only once it resumes. A real run
// on the test server, whose users warn at every execution: the console
// shows the warnings, the agent writes them to its standard error. Whatever
// the reader does, the console reads its agent, the users run, and a signal
// acts at once; once the reader takes lines again it gets them, with the
// count of those that did not fit, and the console's summary last.
#include "E2EProcess.h"
#include "E2ESession.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

namespace e2e {
namespace {

using json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

// The agent's bound for a console that takes nothing, and how long the
// reader stays paused before the case acts: beyond that bound.
const int kSendTimeoutSeconds = 3;
const int kPauseSeconds = 5;
const int kUsers = 2;

// Whose standard output and error go into the paused pipe.
enum class Paused { Console, Agent };
enum class Act {
    Resume,         // the reader resumes: after the run (console), or during it (agent)
    StopConsole,    // SIGINT to the console while the reader is paused
    StopAgent,      // SIGTERM to the agent while the reader is paused
    SignalAtEnd,    // SIGTERM to the console while it waits for the reader to take the summary
};

struct Case {
    const char* name;
    Paused paused;
    Act act;
    int duration;   // of the test, in seconds
    int consoleExit;
    const char* status;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// The sum of the counts of the writer's notes ("N lines were not shown")
// in the text, and the text without them.
unsigned long long NotedLines(const std::string& text, const std::string& program, std::string& rest)
{
    const std::regex note(program + ": ([0-9]+) lines? (was|were) not shown;[^\n]*\n");
    unsigned long long noted = 0;
    for (std::sregex_iterator it(text.begin(), text.end(), note), end; it != end; ++it)
        noted += std::stoull((*it)[1].str());
    rest = std::regex_replace(text, note, "");
    return noted;
}

class PausedReader : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        // Each execution warns with a text of about 2 KB and writes a row.
        PgQuery(db.Name(), "CREATE TABLE written (id serial PRIMARY KEY, n int)");
        PgQuery(db.Name(), "CREATE FUNCTION warn(n int) RETURNS int LANGUAGE plpgsql AS $$ BEGIN "
                           "RAISE WARNING 'at % %', clock_timestamp(), repeat('w', n); RETURN n; END $$");
    }

    std::string WriteTest(int duration) const
    {
        json test{{"name", "paused"},
                  {"profile", PgPlainProfile()},
                  {"users", kUsers},
                  {"duration", duration},
                  {"think_time", 10},
                  {"jobs",
                   {{{"class", "CSQLStatementXact"},
                     {"properties", {{"NAME", "warn"}, {"SQL", "INSERT INTO written (n) VALUES (warn(2000))"}}}}}}};
        test["profile"]["settings"]["DATABASE"] = db.Name();
        WriteFile(dir / "test.json", test.dump(2));
        return dir / "test.json";
    }

    long long Rows() const { return PgCount(db.Name(), "SELECT count(*) FROM written"); }

    // Ends the process with the signal; the seconds it took to end.
    static double EndWith(Process& process, int signal, int& exit)
    {
        const Clock::time_point sent = Clock::now();
        process.Signal(signal);
        exit = process.Wait(60000);
        return SecondsSince(sent);
    }

    PgDatabase db{"kx_paused_reader_"};
    TempDir dir;
};

TEST_P(PausedReader, TheRunGoesOnAndTheReaderGetsItsLinesOnceItReads)
{
    const Case& c = GetParam();
    const std::string home = dir / "home";
    WriteAgentConfig(home, 20, "ConsoleSendTimeout=" + std::to_string(kSendTimeoutSeconds) + "\n");
    Shell paused;
    paused.out = paused.err = Shell::Output::Paused;
    // A console whose output is paused cannot say its port: it is given one.
    const int port = FreePort();
    Process console({BinDir() + "/zrvconsole", "--port", std::to_string(port), "--wait", "60", "--results",
                     ResultsRoot(dir), WriteTest(c.duration)},
                    {}, dir.Path(), "console", c.paused == Paused::Console ? paused : Shell());
    std::unique_ptr<Process> agent =
        StartAgent(dir, std::to_string(port), true, c.paused == Paused::Agent ? paused : Shell());
    Process& reading = c.paused == Paused::Console ? console : *agent;
    const auto said = [&] {
        return "--- console:\n" + Tail(console.Stdout() + console.Stderr()) + "\n--- agent:\n" + Tail(agent->Stderr()) +
               "\n--- agent's log file:\n" + Tail(ReadFile(AgentLogFile(home)));
    };

    // Three warnings of 2 KB have filled the pipe: from here on the reader
    // holds up whoever waits for it.
    EXPECT_TRUE(WaitFor([&] { return Rows() >= 3; }, 30000)) << said();
    const long long pauseBegan = Rows();
    std::this_thread::sleep_for(std::chrono::seconds(kPauseSeconds));
    const long long rowsInPause = Rows() - pauseBegan;

    int consoleExit = -1, agentExit = -1;
    double consoleEnded = 0.0, agentEnded = 0.0;   // seconds after the signal
    bool waitedForReader = false;
    // The run ends while the reader is paused: the console waits for it to
    // take the summary, which is in the folder already.
    const auto waitForReader = [&] {
        EXPECT_TRUE(WaitFor([&] { return !ReadFile(ResultsFolder(dir) + "/summary.json").empty(); }, 30000))
            << said();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        waitedForReader = console.Running();
    };
    switch (c.act) {
    case Act::Resume:
        if (c.paused == Paused::Console)
            waitForReader();
        reading.Resume();
        break;
    case Act::StopConsole:
        consoleEnded = EndWith(console, SIGINT, consoleExit);
        break;
    case Act::StopAgent:
        agentEnded = EndWith(*agent, SIGTERM, agentExit);
        break;
    case Act::SignalAtEnd:
        waitForReader();
        consoleEnded = EndWith(console, SIGTERM, consoleExit);
        break;
    }
    if (consoleExit < 0)
        consoleExit = console.Wait(90000);
    if (agentExit < 0)
        agentExit = agent->Wait(30000);
    // What the pipe held and what got through, once the programs ended.
    reading.Resume();
    const std::string marker = c.paused == Paused::Console ? "Results: " : "Exiting...";
    if (c.act == Act::Resume) {
        EXPECT_TRUE(WaitFor([&] { return reading.Stdout().find(marker) != std::string::npos; }, 30000)) << said();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    const std::string folder = ResultsFolder(dir);
    const nlohmann::json read = nlohmann::json::parse(ReadFile(folder + "/summary.json"), nullptr, false);
    const nlohmann::json summary = read.is_object() ? read : nlohmann::json{{"totals", nlohmann::json::object()}};
    const long long executions = summary["totals"].value("executions", -1LL);
    const long long successes = executions - summary["totals"].value("failures", 0LL);
    const long long rows = Rows();
    const std::string output = reading.Stdout();
    const std::string program = c.paused == Paused::Console ? "zrvconsole" : "zrvagent";
    std::string shown;
    const unsigned long long noted = NotedLines(output, program, shown);
    const std::string everything = console.Stdout() + console.Stderr() + agent->Stderr() +
                                   ReadFile(AgentLogFile(home)) + summary.value("reason", "");
    std::cout << "[ FIGURES  ] " << c.name << ": " << rowsInPause << " executions in the " << kPauseSeconds
              << " s pause; console exit " << consoleExit
              << (consoleEnded > 0 ? " " + std::to_string(consoleEnded) + " s after its signal" : std::string())
              << ", agent exit " << agentExit
              << (agentEnded > 0 ? " " + std::to_string(agentEnded) + " s after its signal" : std::string()) << ", "
              << summary.value("status", "") << ", " << successes << " successes and " << rows << " rows, "
              << noted << " lines said not shown, 'lost' said " << Count(everything, " lost") << " times"
              << std::endl;

    ASSERT_TRUE(read.is_object()) << said();
    EXPECT_GT(rowsInPause, 0) << "the users stood still while the reader paused\n" << said();
    EXPECT_EQ(consoleExit, c.consoleExit) << said();
    EXPECT_EQ(agentExit, 0) << said();
    EXPECT_EQ(summary.value("status", ""), c.status) << summary.dump(2);
    // Nobody counted the other lost for the reader's pause.
    EXPECT_EQ(Count(everything, " lost"), 0) << said();
    EXPECT_EQ(Count(everything, "read nothing"), 0) << said();
    // The results folder is whole, and its count is the server's.
    for (const char* file : {"test.json", "log.txt", "timings.csv", "summary.txt", "summary.json"})
        EXPECT_FALSE(ReadFile(folder + "/" + file).empty()) << file;
    if (std::string(c.status) == "completed") {
        EXPECT_EQ(successes, rows) << summary.dump(2);
    } else {
        // An execution the stop cut short may have written its row.
        EXPECT_LE(successes, rows) << summary.dump(2);
        EXPECT_LE(rows, successes + kUsers) << summary.dump(2);
    }
    if (c.act == Act::StopConsole) {
        EXPECT_LT(consoleEnded, 10.0) << "the stop waited for the reader";
    }
    if (c.act == Act::StopAgent) {
        EXPECT_LT(agentEnded, 5.0) << "the signal waited for the reader";
    }
    if (c.act == Act::SignalAtEnd || (c.act == Act::Resume && c.paused == Paused::Console)) {
        EXPECT_TRUE(waitedForReader) << "the console ended before its reader took the summary";
    }
    if (c.act == Act::SignalAtEnd) {
        EXPECT_LT(consoleEnded, 2.0) << "the signal waited for the reader";
    }
    if (c.act == Act::Resume && c.paused == Paused::Console) {
        // The reader got everything, the summary last.
        EXPECT_EQ(noted, 0u) << output;
        EXPECT_NE(output.find("executions"), std::string::npos) << output;
        EXPECT_NE(output.find("agent: WARNING"), std::string::npos) << output;
        const size_t at = output.rfind("\nTest 'paused' completed\n");
        ASSERT_NE(at, std::string::npos) << output;
        EXPECT_EQ(output.find('\n', output.find("Results: ", at)), output.size() - 1) << output;
    }
    if (c.act == Act::Resume && c.paused == Paused::Agent) {
        // Every line of the log file was shown or counted, and the count
        // names the log file.
        const std::string log = ReadFile(AgentLogFile(home));
        EXPECT_GT(noted, 0u) << "nothing was dropped: the case shows no count";
        EXPECT_EQ(static_cast<size_t>(Count(shown, "\n")) + noted, static_cast<size_t>(Count(log, "\n")))
            << Tail(output);
        EXPECT_NE(output.find("not shown; the log file '" + AgentLogFile(home) + "' has them"), std::string::npos)
            << Tail(output);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Output, PausedReader,
    ::testing::Values(
        // The console's output paused through the run, past the agent's
        // bound for a console that takes nothing.
        Case{"ConsoleResumedAfterTheRun", Paused::Console, Act::Resume, 8, 0, "completed"},
        Case{"ConsoleStoppedWhilePaused", Paused::Console, Act::StopConsole, 600, 3, "stopped"},
        Case{"ConsoleSignalledWhileWaitingForItsReader", Paused::Console, Act::SignalAtEnd, 8, 0, "completed"},
        // The agent's output (2>&1) paused while its users warn.
        Case{"AgentResumedDuringTheRun", Paused::Agent, Act::Resume, 14, 0, "completed"},
        Case{"AgentPausedConsoleStopped", Paused::Agent, Act::StopConsole, 600, 3, "stopped"},
        Case{"AgentPausedAndSignalled", Paused::Agent, Act::StopAgent, 600, 3, "stopped"}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
