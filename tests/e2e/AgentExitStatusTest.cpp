// The agent's last word, as its user's shell sees it: the exit status says
// whether its test's outcome reached the console, whatever thread saw the
// end first; a signal ends it whatever its standard error's reader does;
// and a console that ends every connection at once is waited for at the pace of
// refused connects, within the connect time-out.
#include "E2EProcess.h"
#include "E2ERun.h"
#include "E2ESession.h"
#include "LoopbackTcp.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <future>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

namespace e2e {
namespace {

using json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

// The lines of the agent's log at the level ("ERROR", "CRITICAL").
std::string LevelLines(const std::string& log, const std::string& level)
{
    std::string found;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
        if (line.find(" " + level + " ") != std::string::npos && line.find(" [") != std::string::npos)
            found += line + "\n";
    return found;
}

// ---- The console goes while the test's outcome is not out

// About 150 KB a second from the agent to the console.
const size_t kSlowLink = 150000;
// Rows of a page of about 280 KB: 8 of them wait for a frozen console.
const int kPageRows = 900;

enum class Gone { ConsoleKilled, AgentFrozen };

struct ConsoleGone {
    const char* name;
    Gone how;
    size_t link;         // 0: loopback at full speed
    bool usersRunning;   // the end comes while the users run; else once they ended, their pages on their way
    int agentFrozenMs;   // ConsoleKilled: the agent is frozen this long over the kill
};

void PrintTo(const ConsoleGone& c, std::ostream* os) { *os << c.name; }

class AgentConsoleGone : public RunFixture, public ::testing::WithParamInterface<ConsoleGone> {
protected:
    void SetUp() override
    {
        WriteAgentConfig(dir / "home", 10);
        PgQuery(db.Name(), "CREATE TABLE written (id serial PRIMARY KEY)");
    }

    long long Rows() const { return PgCount(db.Name(), "SELECT count(*) FROM written"); }

    PgDatabase db{"kx_exit_status_"};
};

TEST_P(AgentConsoleGone, TheAgentEndsWithStatus1AndATestStoppedNeverCompleted)
{
    const ConsoleGone& c = GetParam();
    const int users = 2, iterations = 4;
    json test{{"name", "gone"}, {"profile", PgPlainProfile()}, {"users", users}, {"output_results", true}};
    test["profile"]["settings"]["DATABASE"] = db.Name();
    if (c.usersRunning) {
        test["duration"] = 600;
        test["think_time"] = 250;
    } else {
        test["iterations"] = iterations;
    }
    const std::string sql = "WITH ins AS (INSERT INTO written DEFAULT VALUES RETURNING id) "
                            "SELECT ins.id, g, repeat('x', 300) AS pad FROM ins, generate_series(1, " +
                            std::to_string(kPageRows) + ") g";
    test["jobs"] = json::array({{{"class", "CSQLStatementXact"}, {"properties", {{"NAME", "write"}, {"SQL", sql}}}}});
    ASSERT_NO_FATAL_FAILURE(StartOverLink(test, c.link));
    Process& console = *this->console.process;
    ASSERT_TRUE(WaitFor([&] { return console.Stdout().find("' started with ") != std::string::npos; }, 60000))
        << console.Stdout() << console.Stderr() << agent->Stderr();

    int consoleExit = 0;
    Clock::time_point gone;
    if (c.how == Gone::ConsoleKilled) {
        // The pages wait for the frozen console; it is killed once the
        // users have ended.
        console.Signal(SIGSTOP);
        ASSERT_TRUE(WaitFor([&] { return Rows() >= users * iterations; }, 60000)) << agent->Stderr();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        if (c.agentFrozenMs > 0)
            agent->Signal(SIGSTOP);
        console.Signal(SIGKILL);
        consoleExit = console.Wait(10000);
        gone = Clock::now();
        if (c.agentFrozenMs > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(c.agentFrozenMs));
            agent->Signal(SIGCONT);
        }
    } else {
        if (c.usersRunning)
            std::this_thread::sleep_for(std::chrono::seconds(2));
        else
            ASSERT_TRUE(WaitFor([&] { return Rows() >= users * iterations; }, 60000)) << agent->Stderr();
        // The console gives the silent agent up after 30 s.
        agent->Signal(SIGSTOP);
        consoleExit = console.Wait(90000);
        gone = Clock::now();
        agent->Signal(SIGCONT);
    }
    const int agentExit = agent->Wait(30000);
    const double seconds = SecondsSince(gone);
    const std::string log = agent->Stderr();
    std::cout << "[ FIGURES  ] " << c.name << ": console exit " << consoleExit << ", agent exit " << agentExit
              << " " << seconds << " s after the console went; "
              << (log.find("The test ended: completed.") != std::string::npos ? "completed, " : "")
              << (log.find("The test ended: stopped.") != std::string::npos ? "stopped, " : "")
              << Count(log, "cut short") << " times cut short" << std::endl;

    if (c.how == Gone::AgentFrozen) {
        EXPECT_EQ(consoleExit, 1) << console.Stdout() << console.Stderr();
        EXPECT_NE(console.Stderr().find("it sent nothing for 30 seconds"), std::string::npos) << console.Stderr();
    }
    EXPECT_EQ(agentExit, 1) << Tail(log);
    // Its console gone before the outcome, the test stopped.
    EXPECT_NE(log.find("The test ended: stopped."), std::string::npos) << Tail(log);
    EXPECT_EQ(log.find("The test ended: completed."), std::string::npos) << Tail(log);
    EXPECT_EQ(Count(log, "The test was cut short: its console is gone."), 1) << Tail(log);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, AgentConsoleGone,
    ::testing::Values(ConsoleGone{"ConsoleKilledWhilePagesWait", Gone::ConsoleKilled, 0, false, 0},
                      ConsoleGone{"ConsoleKilledWhilePagesWaitTheAgentFrozen", Gone::ConsoleKilled, 0, false, 2000},
                      ConsoleGone{"ConsoleKilledWhilePagesWaitOverASlowLink", Gone::ConsoleKilled, kSlowLink, false, 0},
                      ConsoleGone{"AgentFrozenWhileUsersRun", Gone::AgentFrozen, 0, true, 0},
                      ConsoleGone{"AgentFrozenWhilePagesDrain", Gone::AgentFrozen, kSlowLink, false, 0}),
    [](const ::testing::TestParamInfo<ConsoleGone>& info) { return std::string(info.param.name); });

// ---- A console that stopped the test, then went

// The agent reads its console's stop and the end of the connection together:
// the test was stopped by its console, not cut short by its going, and only
// its outcome was lost. The agent ends 1.
TEST(AgentConsoleStoppedThenGone, OnlyTheOutcomeIsLostTheTestWasNotCutShort)
{
    TempDir dir;
    FakeConsole console;
    WriteAgentConfig(dir / "home", 30);
    Process agent({BinDir() + "/zrvagent", "-s", "-c", "127.0.0.1", "-p", std::to_string(console.Port())},
                  {{"HOME", dir / "home"}}, dir.Path(), "agent");
    ASSERT_TRUE(console.Accept(30000)) << agent.Stderr();
    const json test{{"name", "stopped"},
                    {"profile", PgPlainProfile()},
                    {"users", 2},
                    {"duration", 600},
                    {"jobs",
                     {{{"class", "CSQLStatementXact"},
                       {"properties", {{"NAME", "nap"}, {"SQL", "SELECT pg_sleep(0.05)"}}}}}}};
    ASSERT_TRUE(console.Send(json{{"type", "test"}, {"test", test}}.dump() + "\n"));
    std::string started;
    ASSERT_TRUE(console.WaitFor("started", started, 60000)) << agent.Stderr();
    agent.Signal(SIGSTOP);
    ASSERT_TRUE(WaitStopped(agent.Pid(), 10000));
    ASSERT_TRUE(console.Send("{\"type\":\"stop\"}\n"));
    console.Drop();
    agent.Signal(SIGCONT);
    const int status = agent.Wait(30000);
    const std::string log = agent.Stderr();
    std::cout << "[ FIGURES  ] exit " << status << ", outcome lost said " << Count(log, "outcome did not reach")
              << " times, cut short said " << Count(log, "cut short: its console is gone") << " times" << std::endl;
    EXPECT_EQ(status, 1) << Tail(log);
    EXPECT_NE(log.find("The test ended: stopped."), std::string::npos) << Tail(log);
    EXPECT_EQ(Count(log, "The test's outcome did not reach its console."), 1) << Tail(log);
    EXPECT_EQ(Count(log, "cut short: its console is gone"), 0) << Tail(log);
}

// ---- A signal while nobody reads standard error

// A standard error that nobody reads, full of the warnings the agent writes
// for the unknown messages a console floods it with, holds up neither the
// reading of the console nor a signal: the agent reads and warns of every
// message (into its log file), and a SIGINT ends it within seconds, as
// interrupted. (A second signal ends it at once whatever the first one's
// handling waits for: StuckUsers.ASecondSignalEndsTheAgentAtOnce.)
TEST(AgentSignals, AStandardErrorNobodyReadsHoldsUpNeitherTheConsoleNorASignal)
{
    TempDir dir;
    FakeConsole console;
    WriteAgentConfig(dir / "home", 30);
    Shell shell;
    shell.out = shell.err = Shell::Output::Unread;
    Process agent({BinDir() + "/zrvagent", "-c", "127.0.0.1", "-p", std::to_string(console.Port())},
                  {{"HOME", dir / "home"}}, dir.Path(), "agent", shell);
    const std::string logFile = AgentLogFile(dir / "home");
    ASSERT_TRUE(console.Accept(30000)) << ReadFile(logFile);
    const int kMessages = 20000;
    std::string flood;
    for (int i = 0; i < kMessages; ++i)
        flood += "{\"type\":\"unknown " + std::to_string(i) + "\"}\n";
    std::future<bool> sending = std::async(std::launch::async, [&] { return console.Send(flood, 60000); });
    // The pipe takes 64 KiB, a few hundred of the warnings.
    EXPECT_TRUE(WaitFor([&] { return Count(ReadFile(logFile), "Unknown message") >= kMessages; }, 60000))
        << Tail(ReadFile(logFile));
    const int warnings = Count(ReadFile(logFile), "Unknown message");
    // The console takes what the agent has for it: its end waits for
    // nobody but its standard error's reader.
    EXPECT_TRUE(sending.get());
    console.ReadSlowly(1 << 16, 1);
    const Clock::time_point signalled = Clock::now();
    agent.Signal(SIGINT);
    const int status = agent.Wait(30000);
    const double ended = SecondsSince(signalled);
    std::cout << "[ FIGURES  ] " << warnings << " warnings of " << kMessages << " messages before the SIGINT; exit "
              << status << " " << ended << " s after it" << std::endl;
    EXPECT_EQ(status, 0) << Tail(ReadFile(logFile));
    EXPECT_LT(ended, 5.0) << "the signal waited for standard error";
    EXPECT_NE(ReadFile(logFile).find("Interrupted: the agent ends."), std::string::npos) << Tail(ReadFile(logFile));
}

// ---- A console that ends every connection at once

// Ends each connection it accepts at once, as a forwarder whose far end is
// down does; the first one it may serve first, with a test every agent
// fails at once, until its outcome came.
class ClosingConsole {
public:
    explicit ClosingConsole(bool serveFirst) : m_bServeFirst(serveFirst)
    {
        m_nListen = kxtest::ListenOnLoopback(m_nPort);
        m_Thread = std::thread([this] { Run(); });
    }
    ~ClosingConsole()
    {
        m_bQuit = true;
        m_Thread.join();
        ::close(m_nListen);
    }
    ClosingConsole(const ClosingConsole&) = delete;
    ClosingConsole& operator=(const ClosingConsole&) = delete;

    int Port() const { return m_nPort; }
    int Accepted() const { return m_nAccepted.load(); }
    // The first connection was served and ended; when.
    bool Served() const { return m_bServed.load(); }
    Clock::time_point ServedAt() const { return m_ServedAt; }

private:
    void Run()
    {
        while (!m_bQuit) {
            pollfd p{m_nListen, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            const int fd = ::accept(m_nListen, nullptr, nullptr);
            if (fd < 0)
                continue;
            if (m_nAccepted++ == 0 && m_bServeFirst)
                Serve(fd);
            ::close(fd);
        }
    }

    void Serve(int fd)
    {
        const std::string probe =
            R"({"type":"test","test":{"name":"probe","profile":{"driver":99},"iterations":1,"jobs":[{"class":"CSQLStatementXact"}]}})"
            "\n";
        if (::send(fd, probe.data(), probe.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(probe.size()))
            return;
        std::string input;
        char buffer[4096];
        for (ssize_t n; input.find("\"type\":\"finished\"") == std::string::npos &&
                        (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
            input.append(buffer, static_cast<size_t>(n));
        // The outcome's line whole.
        while (input.find('\n', input.find("\"type\":\"finished\"")) == std::string::npos) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                return;
            input.append(buffer, static_cast<size_t>(n));
        }
        m_ServedAt = Clock::now();
        m_bServed = true;
    }

    const bool m_bServeFirst;
    int m_nListen = -1;
    int m_nPort = 0;
    std::atomic<int> m_nAccepted{0};
    std::atomic<bool> m_bServed{false};
    std::atomic<bool> m_bQuit{false};
    Clock::time_point m_ServedAt;
    std::thread m_Thread;
};

// A connection that ends before a console took the agent is a failed
// attempt: attempts keep a second's pace, the connect time-out bounds the
// whole wait from its start or the loss, and the log says so once. An
// agent that no console took ends with status 1; one whose console closed
// after the outcome of its test, with 0 and no error.
TEST(AgentWaitsForItsConsole, AConnectionThatEndsBeforeAConsoleTookTheAgentIsAFailedAttempt)
{
    for (const bool servedFirst : {false, true}) {
        SCOPED_TRACE(servedFirst ? "after a test" : "from the start");
        TempDir dir;
        ClosingConsole console(servedFirst);
        WriteAgentConfig(dir / "home", 5);
        const Clock::time_point started = Clock::now();
        Process agent({BinDir() + "/zrvagent", "-c", "127.0.0.1", "-p", std::to_string(console.Port())},
                      {{"HOME", dir / "home"}}, dir.Path(), "agent");
        if (servedFirst) {
            ASSERT_TRUE(WaitFor([&] { return console.Served(); }, 30000)) << agent.Stderr();
        }
        const Clock::time_point from = servedFirst ? console.ServedAt() : started;
        const int status = agent.Wait(30000);
        const double seconds = SecondsSince(from);
        const std::string log = agent.Stderr();
        std::cout << "[ FIGURES  ] " << (servedFirst ? "after a test" : "from the start") << ": exit " << status
                  << " " << seconds << " s from the wait's start, " << console.Accepted() << " connections, "
                  << log.size() << " bytes of log" << std::endl;
        EXPECT_EQ(status, servedFirst ? 0 : 1) << log;
        EXPECT_LT(seconds, 12.0) << log;
        // About one attempt a second for 5 seconds, the served one beside.
        EXPECT_GE(console.Accepted(), 3) << log;
        EXPECT_LE(console.Accepted(), servedFirst ? 9 : 8) << log;
        EXPECT_EQ(Count(log, "ended the connection before it sent a message of the console's protocol"), 1) << log;
        EXPECT_LE(Count(log, "Connected to the console"), servedFirst ? 2 : 1) << log;
        EXPECT_NE(log.find("Unable to connect to the console"), std::string::npos) << log;
        if (servedFirst) {
            // The outcome went out before the console closed: nothing was cut.
            EXPECT_EQ(LevelLines(log, "ERROR"), "") << log;
            EXPECT_EQ(LevelLines(log, "CRITICAL"), "") << log;
        }
    }
}

}  // namespace
}  // namespace e2e
