// Peers that are no agent connect to a console waiting for its agent: a
// port probe, an HTTP request, a line that is no hello, silent peers, a
// burst of probes at once. None ends the wait: each is closed and said once
// a kind, and the real agent that comes after them gets its test run. A
// wait that runs out with only such peers ends as one without an agent.
#include "E2EProcess.h"
#include "E2ESession.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace e2e {
namespace {

using json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

// Peers of the test's own that connect to 127.0.0.1:port all at once (none
// waits for another's connection to be taken), send what they say and
// close the connection or keep it open.
class Peers {
public:
    Peers(int port, int count, const std::string& says, bool closes)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        const Clock::time_point start = Clock::now();
        std::vector<Fd> connecting;
        for (int i = 0; i < count; ++i) {
            Fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
            if (::connect(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 ||
                errno == EINPROGRESS)
                connecting.push_back(std::move(fd));
        }
        // Each connection is made once it can be written to.
        while (!connecting.empty() && SecondsSince(start) < 10.0) {
            std::vector<pollfd> fds;
            for (const Fd& fd : connecting)
                fds.push_back({fd.Get(), POLLOUT, 0});
            ::poll(fds.data(), fds.size(), 100);
            for (size_t i = fds.size(); i-- > 0;) {
                if (!fds[i].revents)
                    continue;
                Fd fd = std::move(connecting[i]);
                connecting.erase(connecting.begin() + static_cast<long>(i));
                int error = 0;
                socklen_t length = sizeof error;
                if (::getsockopt(fd.Get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
                    continue;
                ++m_nConnected;
                m_dSlowest = SecondsSince(start);
                sockaddr_in local{};
                socklen_t size = sizeof local;
                ::getsockname(fd.Get(), reinterpret_cast<sockaddr*>(&local), &size);
                m_Address = "127.0.0.1:" + std::to_string(ntohs(local.sin_port));
                if (!says.empty() && ::send(fd.Get(), says.data(), says.size(), MSG_NOSIGNAL) != (ssize_t)says.size())
                    ADD_FAILURE() << "a peer could not send";
                if (!closes)
                    m_Open.push_back(std::move(fd));
            }
        }
    }

    int Connected() const { return m_nConnected; }
    // Seconds from the first connect until the last connection was made.
    double Slowest() const { return m_dSlowest; }
    // The address of a peer.
    const std::string& Address() const { return m_Address; }

private:
    std::vector<Fd> m_Open;
    int m_nConnected = 0;
    double m_dSlowest = 0.0;
    std::string m_Address;
};

struct Stray {
    const char* name;
    int count;             // peers at once
    const char* says;
    bool closes;
    int agentAfterMs;      // the agent starts that long after the peers
    const char* did;       // what the console says the peers did, once; null: nothing (the agent came first)
};

void PrintTo(const Stray& c, std::ostream* os) { *os << c.name; }

class StrayPeers : public ::testing::TestWithParam<Stray> {};

TEST_P(StrayPeers, TheAgentThatComesAfterThemIsServed)
{
    const Stray& c = GetParam();
    TempDir dir;
    WriteFile(dir / "test.json", FewSelectsTest("served").dump());
    ConsoleRun console = StartConsole(dir, dir / "test.json", Shell());
    ASSERT_GT(console.port, 0) << console.process->Stderr();
    const Peers peers(console.port, c.count, c.says, c.closes);
    std::this_thread::sleep_for(std::chrono::milliseconds(c.agentAfterMs));
    WriteAgentConfig(dir / "home", 30);
    std::unique_ptr<Process> agent = StartAgent(dir, std::to_string(console.port), true);

    const int exit = console.process->Wait(60000);
    const int agentExit = agent->Wait(30000);
    const std::string err = console.process->Stderr();
    const json summary = json::parse(ReadFile(ResultsFolder(dir) + "/summary.json"), nullptr, false);
    std::cout << "[ FIGURES  ] " << c.name << ": " << peers.Connected() << " of " << c.count
              << " peers connected, the slowest after " << peers.Slowest() << " s; console exit " << exit
              << ", agent exit " << agentExit << ", said: " << err << std::endl;
    EXPECT_EQ(peers.Connected(), c.count);
    // Connections that come together wait to be taken: none is dropped and
    // tried again a second later.
    EXPECT_LT(peers.Slowest(), 1.0);
    EXPECT_EQ(exit, 0) << console.process->Stdout() << err;
    EXPECT_EQ(agentExit, 0) << Tail(agent->Stderr());
    EXPECT_TRUE(summary.is_object() && summary.value("status", "") == "completed") << summary.dump(2);
    EXPECT_EQ(agent->Stderr().find("busy"), std::string::npos) << Tail(agent->Stderr());
    if (!c.did) {
        EXPECT_EQ(err.find("was no agent"), std::string::npos) << err;
        return;
    }
    EXPECT_EQ(Count(err, "was no agent"), 1) << err;
    EXPECT_EQ(Count(err, std::string("was no agent: it ") + c.did + "; waiting on for the agent\n"), 1) << err;
    if (c.count == 1) {
        EXPECT_NE(err.find("a connection from " + peers.Address() + " was no agent"), std::string::npos) << err;
    }
}

const char kClosed[] = "closed the connection without a hello";
const char kNoHello[] = "sent a line that is no hello";
const char kSilent[] = "sent no hello in time";

// A silent peer is judged once its 10 s to say hello are over: the agent
// that is to find it said comes after them. Thirty silent peers are still
// awaited when the agent comes.
const Stray kStrays[] = {
    {"PortProbe", 1, "", true, 1000, kClosed},
    {"HttpRequest", 1, "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", false, 1000, kNoHello},
    {"LineThatIsNoHello", 1, "{\"type\": \"welcome\"}\n", false, 1000, kNoHello},
    {"SilentPeer", 1, "", false, 11000, kSilent},
    {"ThirtySilentPeers", 30, "", false, 1000, nullptr},
    {"FiftyProbesAtOnce", 50, "", true, 1000, kClosed},
};

INSTANTIATE_TEST_SUITE_P(Peers, StrayPeers, ::testing::ValuesIn(kStrays),
                         [](const ::testing::TestParamInfo<Stray>& info) { return std::string(info.param.name); });

// A wait that runs out with only peers that are no agent ends as one that no
// agent came to (exit status 2, no results folder), no later, and says how
// many there were of each kind.
TEST(StrayPeersOnly, TheWaitRunsOutAsWithoutThem)
{
    const int wait = 3;
    TempDir dir;
    WriteFile(dir / "test.json", FewSelectsTest("served").dump());
    ConsoleRun console = StartConsole(dir, dir / "test.json", Shell(), 0, "console", {}, wait);
    const Clock::time_point start = Clock::now();
    ASSERT_GT(console.port, 0) << console.process->Stderr();
    const Peers probe(console.port, 1, "", true);
    const Peers http(console.port, 1, "GET / HTTP/1.1\r\n\r\n", false);
    const Peers silent(console.port, 2, "", false);
    const int exit = console.process->Wait(30000);
    const double seconds = SecondsSince(start);
    const std::string err = console.process->Stderr();
    std::cout << "[ FIGURES  ] console exit " << exit << " after " << seconds << " s of a wait of " << wait
              << " s, said: " << err << std::endl;
    EXPECT_EQ(exit, 2) << err;
    EXPECT_GE(seconds, wait - 0.5);
    EXPECT_LT(seconds, wait + 2.5);
    EXPECT_EQ(ResultsFolder(dir), "");
    EXPECT_NE(err.find("no agent connected within 3 s\n"), std::string::npos) << err;
    EXPECT_NE(err.find(std::string("4 connections were no agent: 1 ") + kClosed + ", 1 " + kNoHello + ", 2 " + kSilent +
                       "\n"),
              std::string::npos)
        << err;
}

}  // namespace
}  // namespace e2e
