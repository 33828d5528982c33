// The agent's wait for its console: a peer on the console's port that is
// no console, or an address where no peer answers, never takes it, with or
// without -s, and the wait ends in time whatever the address does; a stop
// signal ends it within a second; and a console paused longer than the
// agent's send time-out loses its agent, which the next console on its port
// gets. (A console stopped while it hands a test over: HandOverStopTest.cpp.)
#include "E2EProcess.h"
#include "E2ESession.h"
#include "LoopbackTcp.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace e2e {
namespace {

using json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

const char kConnected[] = "Connected to the console";
const char kWaitBegins[] = "Connecting to the console at ";

// ---- Peers that are no console

// Listens on a free port of 127.0.0.1 and, on every connection, sends what
// it says, then keeps the connection open or closes it.
class NoConsole {
public:
    NoConsole(std::string says, bool closes) : m_Says(std::move(says)), m_bCloses(closes)
    {
        m_Listen.Reset(kxtest::ListenOnLoopback(m_nPort));
        if (m_Listen.Get() < 0)
            ADD_FAILURE() << "the peer could not listen";
        m_Thread = std::thread([this] { Serve(); });
    }
    ~NoConsole()
    {
        m_bQuit = true;
        m_Thread.join();
    }
    NoConsole(const NoConsole&) = delete;
    NoConsole& operator=(const NoConsole&) = delete;

    int Port() const { return m_nPort; }
    int Accepted() const { return m_nAccepted.load(); }

private:
    void Serve()
    {
        while (!m_bQuit) {
            pollfd p{m_Listen.Get(), POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            Fd connection(::accept(m_Listen.Get(), nullptr, nullptr));
            if (connection.Get() < 0)
                continue;
            ++m_nAccepted;
            if (!m_Says.empty() && ::send(connection.Get(), m_Says.data(), m_Says.size(), MSG_NOSIGNAL) < 0)
                ADD_FAILURE() << "the peer could not send";
            if (!m_bCloses)
                m_Open.push_back(std::move(connection));
        }
    }

    const std::string m_Says;
    const bool m_bCloses;
    int m_nPort = 0;
    Fd m_Listen;
    std::vector<Fd> m_Open;
    std::atomic<int> m_nAccepted{0};
    std::atomic<bool> m_bQuit{false};
    std::thread m_Thread;
};

// Where the agent is sent: a peer of the test's own (NoConsole), or an
// address where it finds no peer at all.
struct Peer {
    enum Kind {
        Listens,   // NoConsole, saying says
        Drops,     // connection requests go unanswered
        Refuses,   // a port nothing listens on
        Unknown,   // a host name no resolver knows
    };
    const char* name;
    Kind kind;
    const char* says;
    bool closes;
    int attempts[2];   // the fewest and most connections the agent makes in its wait (Listens)
};

struct PeerCase {
    Peer peer;
    bool autoShutdown;
};

void PrintTo(const PeerCase& c, std::ostream* os) { *os << c.peer.name << (c.autoShutdown ? " -s" : ""); }

// The agent's wait of 5 s.
const int kWait = 5;

// The peer of a case, while it lives, and the agent's way to it.
class PeerOfCase {
public:
    explicit PeerOfCase(const Peer& peer) : m_Peer(peer)
    {
        if (peer.kind == Peer::Listens) {
            m_Listening.reset(new NoConsole(peer.says, peer.closes));
            m_Port = std::to_string(m_Listening->Port());
        } else if (peer.kind == Peer::Drops) {
            m_Dropping.reset(new kxtest::DroppingPort);
            EXPECT_TRUE(m_Dropping->Ok());
            m_Port = std::to_string(m_Dropping->Port());
        } else {
            m_Port = std::to_string(FreePort());
        }
    }
    std::string Host() const { return m_Peer.kind == Peer::Unknown ? "no-such-console.invalid" : "127.0.0.1"; }
    const std::string& Port() const { return m_Port; }
    // Connections the peer took; -1 for no peer of the test's.
    int Accepted() const { return m_Listening ? m_Listening->Accepted() : -1; }

private:
    const Peer m_Peer;
    std::unique_ptr<NoConsole> m_Listening;
    std::unique_ptr<kxtest::DroppingPort> m_Dropping;
    std::string m_Port;
};

class AgentAndNoConsole : public ::testing::TestWithParam<PeerCase> {};

TEST_P(AgentAndNoConsole, TheAgentEndsWith1WhenItsWaitRunsOutAndIsNeverConnected)
{
    const PeerCase& c = GetParam();
    TempDir dir;
    PeerOfCase peer(c.peer);
    WriteAgentConfig(dir / "home", kWait);
    std::unique_ptr<Process> agent = StartAgent(dir, peer.Port(), c.autoShutdown, Shell(), peer.Host());
    // The wait counts from its beginning, once the agent has started.
    ASSERT_TRUE(WaitFor([&] { return agent->Stderr().find(kWaitBegins) != std::string::npos; }, 60000))
        << Tail(agent->Stderr());
    const Clock::time_point start = Clock::now();
    const int status = agent->Wait(200000);
    const double seconds = SecondsSince(start);
    const std::string log = agent->Stderr();
    std::cout << "[ FIGURES  ] " << c.peer.name << (c.autoShutdown ? " -s" : "") << ": exit " << status << " after "
              << seconds << " s, " << peer.Accepted() << " connections, " << Count(log, kConnected)
              << " times connected" << std::endl;

    EXPECT_EQ(status, 1) << Tail(log);
    // The wait runs out, and no more: its last attempt begins within its
    // last second, and ends with the wait. A host no one knows ends it at
    // once.
    if (c.peer.kind != Peer::Unknown) {
        EXPECT_GE(seconds, kWait - 1.5) << Tail(log);
    }
    EXPECT_LT(seconds, kWait + 1.5) << Tail(log);
    if (c.peer.kind == Peer::Listens) {
        EXPECT_GE(peer.Accepted(), c.peer.attempts[0]) << Tail(log);
        EXPECT_LE(peer.Accepted(), c.peer.attempts[1]) << Tail(log);
    }
    EXPECT_EQ(log.find(kConnected), std::string::npos) << Tail(log);
}

// A silent peer is one attempt, bounded by the wait; any other, one a
// second.
const Peer kPeers[] = {
    {"Silent", Peer::Listens, "", false, {1, 1}},
    {"Garbage", Peer::Listens, "\x16\x03\x01 garbage\n{\"type\": \"nonsense\"}\n[1, 2]\n", false, {3, 7}},
    {"WebServer", Peer::Listens, "HTTP/1.1 400 Bad Request\r\n", true, {3, 7}},
    {"ForwarderWithoutItsFarEnd", Peer::Listens, "", true, {3, 7}},
    {"DroppedRequests", Peer::Drops, "", false, {0, 0}},
    {"Refused", Peer::Refuses, "", false, {0, 0}},
    {"UnknownHost", Peer::Unknown, "", false, {0, 0}},
};

std::vector<PeerCase> PeerCases()
{
    std::vector<PeerCase> cases;
    for (const Peer& peer : kPeers)
        for (const bool autoShutdown : {false, true})
            cases.push_back({peer, autoShutdown});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Peers, AgentAndNoConsole, ::testing::ValuesIn(PeerCases()),
                         [](const ::testing::TestParamInfo<PeerCase>& info) {
                             return std::string(info.param.peer.name) +
                                    (info.param.autoShutdown ? "WithAutoShutdown" : "");
                         });

// A stop signal while the agent waits for its console, in an attempt's
// connect (a peer that drops the request) or in its wait for the console's
// word (a silent peer), ends the agent within a second: it gives up its
// wait, status 0.
class SignalDuringTheWait : public ::testing::TestWithParam<Peer> {};

TEST_P(SignalDuringTheWait, EndsTheAgentWithinASecond)
{
    TempDir dir;
    PeerOfCase peer(GetParam());
    WriteAgentConfig(dir / "home", 60);
    std::unique_ptr<Process> agent = StartAgent(dir, peer.Port(), true, Shell(), peer.Host());
    // Two seconds in, the first attempt is under way.
    ASSERT_TRUE(WaitFor([&] { return agent->Stderr().find(kWaitBegins) != std::string::npos; }, 60000))
        << Tail(agent->Stderr());
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const Clock::time_point signalled = Clock::now();
    agent->Signal(SIGTERM);
    const int status = agent->Wait(200000);
    const double seconds = SecondsSince(signalled);
    std::cout << "[ FIGURES  ] " << GetParam().name << ": exit " << status << " " << seconds
              << " s after SIGTERM" << std::endl;
    EXPECT_EQ(status, 0) << Tail(agent->Stderr());
    EXPECT_LT(seconds, 1.5) << Tail(agent->Stderr());
    EXPECT_NE(agent->Stderr().find("Interrupted while waiting for the console"), std::string::npos)
        << Tail(agent->Stderr());
}

INSTANTIATE_TEST_SUITE_P(Peers, SignalDuringTheWait,
                         ::testing::Values(Peer{"DroppedRequests", Peer::Drops, "", false, {0, 0}},
                                           Peer{"Silent", Peer::Listens, "", false, {1, 1}}),
                         [](const ::testing::TestParamInfo<Peer>& info) { return std::string(info.param.name); });

// ---- A console that loses its agent to the next one

// An agent (its home <dir>/home) and the consoles it meets.
class NextConsole : public ::testing::Test {
protected:
    TempDir dir;
    ConsoleRun console;
    std::unique_ptr<Process> agent;
};

// The connections waiting to be accepted on the port of 127.0.0.1.
int PendingConnections(int port)
{
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);
    char local[32];
    std::snprintf(local, sizeof local, "0100007F:%04X", port);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, address, remote, state, queues;
        fields >> slot >> address >> remote >> state >> queues;
        // A listening socket's receive queue is its accept queue.
        if (address == local && state == "0A")
            return static_cast<int>(std::stoul(queues.substr(queues.find(':') + 1), nullptr, 16));
    }
    return -1;
}

// Paused longer than the agent's send time-out while its test sends result
// pages, the console has lost its agent: on SIGCONT it ends as for an agent
// lost, turning nobody away as busy, and the agent, which kept waiting,
// gets the next console on the port.
TEST_F(NextConsole, AConsolePausedLongerThanTheSendTimeOutLosesItsAgentToTheNext)
{
    const json test{{"name", "pages"},
                    {"profile", PgPlainProfile()},
                    {"duration", 600},
                    {"output_results", true},
                    {"jobs",
                     {{{"class", "CSQLStatementXact"},
                       {"properties",
                        {{"NAME", "pages"}, {"SQL", "SELECT g, repeat('x', 200) FROM generate_series(1, 2000) g"}}}}}}};
    WriteFile(dir / "pages.json", test.dump());
    console = StartConsole(dir, dir / "pages.json");
    ASSERT_GT(console.port, 0) << console.process->Stderr();
    WriteAgentConfig(dir / "home", 20, "ConsoleSendTimeout=3\n");
    agent = StartAgent(dir, std::to_string(console.port), false);
    const std::regex executing("executions [1-9]");
    ASSERT_TRUE(WaitFor([&] { return std::regex_search(console.process->Stdout(), executing); }, 60000))
        << console.process->Stdout() << console.process->Stderr() << Tail(agent->Stderr());

    console.process->Signal(SIGSTOP);
    // The agent gives the paused console up and tries again: its listening
    // socket takes the connection.
    const bool retried = WaitFor([&] { return PendingConnections(console.port) > 0; }, 60000);
    console.process->Signal(SIGCONT);
    ASSERT_TRUE(retried) << Tail(agent->Stderr());
    const int exit = console.process->Wait(60000);
    const json summary = json::parse(ReadFile(ResultsFolder(dir) + "/summary.json"), nullptr, false);
    std::cout << "[ FIGURES  ] the paused console: exit " << exit << ", "
              << (summary.is_object() ? summary.value("status", "") : "no summary") << "; the agent "
              << (agent->Running() ? "runs" : "ended with " + std::to_string(agent->Wait(0))) << std::endl;
    EXPECT_EQ(exit, 1) << console.process->Stdout() << console.process->Stderr();
    EXPECT_NE(console.process->Stderr().find("lost"), std::string::npos) << console.process->Stderr();
    EXPECT_EQ(Tail(agent->Stderr()).find("busy"), std::string::npos) << Tail(agent->Stderr());
    ASSERT_TRUE(agent->Running()) << Tail(agent->Stderr());

    ASSERT_NO_FATAL_FAILURE(ExpectTheNextConsoleCompletes(dir, console.port, "next", *agent));
    EXPECT_EQ(agent->Wait(60000), 0) << Tail(agent->Stderr());
    EXPECT_EQ(agent->Stderr().find("busy"), std::string::npos) << Tail(agent->Stderr());
}

}  // namespace
}  // namespace e2e
