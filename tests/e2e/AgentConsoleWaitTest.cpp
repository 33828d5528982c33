// The agent's wait for its console: a peer on the console's port that is
// no console, an address where no peer answers, or a resolver that does not
// find the console's host, never takes it, with or without -s, and the wait
// ends in time whatever the address or the resolver does; a stop signal
// ends it within a second; the agent reaches its console at whatever
// address it listens, IPv6 included, and one that comes within the wait's
// last second; and a console paused longer than the agent's send time-out
// loses its agent, which the next console on its port gets. (A console
// stopped while it hands a test over: HandOverStopTest.cpp.)
#include "E2EProcess.h"
#include "E2ESession.h"
#include "LoopbackTcp.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace e2e {
namespace {

using json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

const char kConnected[] = "Connected to the console";
const char kWaitBegins[] = "Connecting to the console at ";

// ---- The resolver the agent meets

// A name server of the test's own on port 53 of an address of 127.53.0.0/16
// that no other test's server has (root only): it answers every query with
// a failure or with "no such name", or never, and counts the queries.
class NameServer {
public:
    enum class Answers { Never, Failure, NoSuchName };

    explicit NameServer(Answers answers) : m_Answers(answers)
    {
        for (unsigned i = 0; i < 64 && m_Socket.Get() < 0; ++i) {
            const unsigned n = (static_cast<unsigned>(::getpid()) * 64 + i) & 0xffff;
            m_Address = "127.53." + std::to_string(n >> 8) + "." + std::to_string(n & 0xff);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(53);
            ::inet_pton(AF_INET, m_Address.c_str(), &address.sin_addr);
            Fd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
            if (::bind(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
                m_Socket = std::move(fd);
        }
        if (m_Socket.Get() < 0) {
            ADD_FAILURE() << "the name server could not listen: " << std::strerror(errno);
            return;
        }
        m_Thread = std::thread([this] { Serve(); });
    }
    // Why this system lets the test have no name server of its own; empty
    // when it does.
    static std::string Unavailable()
    {
        static const std::string why = [] {
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(53);
            ::inet_pton(AF_INET, "127.53.255.254", &address.sin_addr);
            const Fd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
            if (::bind(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 || errno == EADDRINUSE)
                return std::string();
            return "needs root: the test's own name server listens on port 53 (" + std::string(std::strerror(errno)) +
                   ")";
        }();
        return why;
    }
    ~NameServer()
    {
        m_bQuit = true;
        if (m_Thread.joinable())
            m_Thread.join();
    }
    NameServer(const NameServer&) = delete;
    NameServer& operator=(const NameServer&) = delete;

    const std::string& Address() const { return m_Address; }
    int Queries() const { return m_nQueries.load(); }

private:
    void Serve()
    {
        unsigned char query[512];
        while (!m_bQuit) {
            pollfd p{m_Socket.Get(), POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            sockaddr_storage from{};
            socklen_t size = sizeof from;
            const ssize_t n =
                ::recvfrom(m_Socket.Get(), query, sizeof query, 0, reinterpret_cast<sockaddr*>(&from), &size);
            if (n < 12)
                continue;
            ++m_nQueries;
            if (m_Answers == Answers::Never)
                continue;
            const std::string answer = Answer(query, static_cast<size_t>(n));
            ::sendto(m_Socket.Get(), answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from), size);
        }
    }

    // The query's header and question as an answer without records: the
    // server failed (SERVFAIL), or no such name (NXDOMAIN).
    std::string Answer(const unsigned char* query, size_t size) const
    {
        size_t end = 12;
        while (end < size && query[end] != 0)
            end += query[end] + 1u;
        // The root label, the type and the class.
        std::string answer(reinterpret_cast<const char*>(query), std::min(end + 5, size));
        // An answer, with the query's kind and its wish for recursion.
        answer[2] = static_cast<char>(0x80 | (query[2] & 0x79));
        answer[3] = static_cast<char>(0x80 | (m_Answers == Answers::Failure ? 2 : 3));
        const char counts[8] = {0, 1, 0, 0, 0, 0, 0, 0};
        answer.replace(4, 8, counts, 8);
        return answer;
    }

    const Answers m_Answers;
    std::string m_Address;
    Fd m_Socket;
    std::atomic<int> m_nQueries{0};
    std::atomic<bool> m_bQuit{false};
    std::thread m_Thread;
};

// /etc/hosts as Debian makes it.
const char kDebianHosts[] = "127.0.0.1\tlocalhost\n::1\t\tlocalhost ip6-localhost ip6-loopback\n";
// A name in no hosts file: only the name server may know it.
const char kConsoleName[] = "zrv-console.test";

// Starts a program that sees the system's names as the test gives them:
// /etc/hosts with the lines, and then the name server at the address, if
// any (glibc's files, bound over the system's in a mount namespace of its
// own: root's, or a user namespace's where the system allows them).
Shell OwnNames(const TempDir& dir, const std::string& hosts, const std::string& nameServer = "")
{
    WriteFile(dir / "hosts", hosts);
    WriteFile(dir / "resolv.conf", nameServer.empty() ? std::string()
                                                      : "nameserver " + nameServer + "\noptions timeout:30 attempts:1\n");
    WriteFile(dir / "nsswitch.conf",
              std::string("passwd: files\ngroup: files\nhosts: files") + (nameServer.empty() ? "" : " dns") + "\n");
    Shell shell;
    shell.launcher = {"/usr/bin/unshare"};
    if (::geteuid() != 0)
        shell.launcher.insert(shell.launcher.end(), {"--user", "--map-root-user"});
    shell.launcher.insert(shell.launcher.end(),
                          {"--mount", "/bin/sh", "-c",
                           "for f in hosts resolv.conf nsswitch.conf; do mount --bind \"$0/$f\" \"/etc/$f\" || exit "
                           "125; done; exec \"$@\"",
                           dir.Path()});
    return shell;
}

// Why this system lets the test give a program no names of its own; empty
// when it does.
std::string OwnNamesUnavailable()
{
    static const std::string why = [] {
        TempDir dir;
        Process probe({"/bin/true"}, {}, dir.Path(), "probe", OwnNames(dir, kDebianHosts));
        if (probe.Wait(30000) == 0)
            return std::string();
        return "needs root or user namespaces: the program's /etc/hosts is bound over the system's in a mount "
               "namespace of its own (unshare --mount): " +
               Tail(probe.Stderr());
    }();
    return why;
}

// What a case that sees the names as the test gives them needs, when this
// system lacks it; empty when it has it.
std::string NamesUnavailable(bool nameServer)
{
    const std::string server = nameServer ? NameServer::Unavailable() : std::string();
    return !server.empty() ? server : OwnNamesUnavailable();
}

// ---- Peers that are no console

// Listens on a free port of 127.0.0.1 (or the socket it is given) and, on
// every connection, sends what it says, then keeps the connection open or
// closes it.
class NoConsole {
public:
    NoConsole(std::string says, bool closes) : m_Says(std::move(says)), m_bCloses(closes)
    {
        m_Listen.Reset(kxtest::ListenOnLoopback(m_nPort));
        if (m_Listen.Get() < 0)
            ADD_FAILURE() << "the peer could not listen";
        m_Thread = std::thread([this] { Serve(); });
    }
    // The same on a socket that listens already.
    NoConsole(std::string says, bool closes, Fd listening)
        : m_Says(std::move(says)), m_bCloses(closes), m_Listen(std::move(listening))
    {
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

// Where the agent is sent: a peer of the test's own (NoConsole), an
// address where it finds no peer at all, or a host name the name server of
// the test's own does not find.
struct Peer {
    enum Kind {
        Listens,          // NoConsole, saying says
        Drops,            // connection requests go unanswered
        Refuses,          // a port nothing listens on
        Unknown,          // in no hosts file, and no name server is asked
        ResolverFails,    // the name server fails
        ResolverSilent,   // the name server never answers
    };
    const char* name;
    Kind kind;
    const char* says;
    bool closes;
    int taken[2];      // the fewest and most connections (or queries) the peer takes in the wait; -1: not counted
    const char* end;   // the agent's last words
};

struct PeerCase {
    Peer peer;
    bool autoShutdown;
};

void PrintTo(const Peer& p, std::ostream* os) { *os << p.name; }
void PrintTo(const PeerCase& c, std::ostream* os) { *os << c.peer.name << (c.autoShutdown ? " -s" : ""); }

// The agent's wait of 5 s.
const int kWait = 5;

// The peer of a case, while it lives, and the agent's way to it.
class PeerOfCase {
public:
    PeerOfCase(const Peer& peer, const TempDir& dir) : m_Peer(peer)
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
        if (peer.kind == Peer::Unknown)
            m_Shell = OwnNames(dir, kDebianHosts);
        if (Asked()) {
            m_Names.reset(new NameServer(peer.kind == Peer::ResolverFails ? NameServer::Answers::Failure
                                                                          : NameServer::Answers::Never));
            m_Shell = OwnNames(dir, kDebianHosts, m_Names->Address());
        }
    }
    // What the peer needs of this system, when it lacks it; empty when it
    // has it.
    static std::string Unavailable(const Peer& peer)
    {
        return peer.kind >= Peer::Unknown ? NamesUnavailable(peer.kind != Peer::Unknown) : std::string();
    }
    std::string Host() const { return m_Peer.kind >= Peer::Unknown ? kConsoleName : "127.0.0.1"; }
    const std::string& Port() const { return m_Port; }
    // How the agent is started.
    const Shell& AgentShell() const { return m_Shell; }
    // Connections or queries the peer took; -1 for no peer of the test's.
    int Taken() const
    {
        return m_Listening ? m_Listening->Accepted() : m_Names ? m_Names->Queries() : -1;
    }

private:
    // A name server of the test's own is asked.
    bool Asked() const { return m_Peer.kind > Peer::Unknown; }

    const Peer m_Peer;
    std::unique_ptr<NoConsole> m_Listening;
    std::unique_ptr<kxtest::DroppingPort> m_Dropping;
    std::unique_ptr<NameServer> m_Names;
    Shell m_Shell;
    std::string m_Port;
};

class AgentAndNoConsole : public ::testing::TestWithParam<PeerCase> {};

TEST_P(AgentAndNoConsole, TheAgentEndsWith1WhenItsWaitRunsOutAndIsNeverConnected)
{
    const PeerCase& c = GetParam();
    const std::string unavailable = PeerOfCase::Unavailable(c.peer);
    if (!unavailable.empty())
        GTEST_SKIP() << unavailable;
    TempDir dir;
    PeerOfCase peer(c.peer, dir);
    WriteAgentConfig(dir / "home", kWait);
    std::unique_ptr<Process> agent = StartAgent(dir, peer.Port(), c.autoShutdown, peer.AgentShell(), peer.Host());
    // The wait counts from its beginning, once the agent has started.
    ASSERT_TRUE(WaitFor([&] { return agent->Stderr().find(kWaitBegins) != std::string::npos; }, 60000))
        << Tail(agent->Stderr());
    const Clock::time_point start = Clock::now();
    const int status = agent->Wait(200000);
    const double seconds = SecondsSince(start);
    const std::string log = agent->Stderr();
    std::cout << "[ FIGURES  ] " << c.peer.name << (c.autoShutdown ? " -s" : "") << ": exit " << status << " after "
              << seconds << " s, " << peer.Taken() << " connections or queries, " << Count(log, kConnected)
              << " times connected" << std::endl;

    EXPECT_EQ(status, 1) << Tail(log);
    // The wait runs out, and no more: its last attempt falls at its end. A
    // host that does not exist ends it at once.
    if (c.peer.kind != Peer::Unknown) {
        EXPECT_GE(seconds, kWait - 0.7) << Tail(log);
    }
    EXPECT_LT(seconds, kWait + 1.5) << Tail(log);
    if (c.peer.taken[0] >= 0) {
        EXPECT_GE(peer.Taken(), c.peer.taken[0]) << Tail(log);
        EXPECT_LE(peer.Taken(), c.peer.taken[1]) << Tail(log);
    }
    EXPECT_EQ(log.find(kConnected), std::string::npos) << Tail(log);
    EXPECT_NE(log.find(std::string("Fatal Error: ") + c.peer.end), std::string::npos) << Tail(log);
}

const char kUnreached[] = "Unable to connect to the console at 127.0.0.1:";

// A silent peer is one attempt, bounded by the wait; any other, one a
// second and the last at the wait's end. A name server that fails is asked
// again a second apart; one that does not answer is waited for, not asked
// anew.
const Peer kPeers[] = {
    {"Silent", Peer::Listens, "", false, {1, 1}, kUnreached},
    {"Garbage", Peer::Listens, "\x16\x03\x01 garbage\n{\"type\": \"nonsense\"}\n[1, 2]\n", false, {4, 7},
     kUnreached},
    {"WebServer", Peer::Listens, "HTTP/1.1 400 Bad Request\r\n", true, {4, 7}, kUnreached},
    {"ForwarderWithoutItsFarEnd", Peer::Listens, "", true, {4, 7}, kUnreached},
    {"DroppedRequests", Peer::Drops, "", false, {-1, -1}, kUnreached},
    {"Refused", Peer::Refuses, "", false, {-1, -1}, kUnreached},
    {"UnknownHost", Peer::Unknown, "", false, {-1, -1}, "The console host 'zrv-console.test' is not known."},
    {"FailingResolver", Peer::ResolverFails, "", false, {4, 40},
     "The console host 'zrv-console.test' was not looked up: the resolver failed (Temporary failure in name "
     "resolution); it was tried a second apart until the wait for the console ran out."},
    {"SilentResolver", Peer::ResolverSilent, "", false, {1, 4},
     "The console host 'zrv-console.test' was not looked up: the resolver did not answer within the wait for the "
     "console."},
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

Peer PeerNamed(const std::string& name)
{
    return *std::find_if(std::begin(kPeers), std::end(kPeers), [&](const Peer& p) { return p.name == name; });
}

// A stop signal while the agent waits for its console, in an attempt's
// connect (a peer that drops the request), in its wait for the console's
// word (a silent peer) or in the look-up of the console's host (a name
// server that does not answer), ends the agent within a second: it gives up
// its wait, status 0.
class SignalDuringTheWait : public ::testing::TestWithParam<Peer> {};

TEST_P(SignalDuringTheWait, EndsTheAgentWithinASecond)
{
    const std::string unavailable = PeerOfCase::Unavailable(GetParam());
    if (!unavailable.empty())
        GTEST_SKIP() << unavailable;
    TempDir dir;
    PeerOfCase peer(GetParam(), dir);
    WriteAgentConfig(dir / "home", 60);
    std::unique_ptr<Process> agent = StartAgent(dir, peer.Port(), true, peer.AgentShell(), peer.Host());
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
                         ::testing::Values(PeerNamed("Silent"), PeerNamed("DroppedRequests"),
                                           PeerNamed("SilentResolver")),
                         [](const ::testing::TestParamInfo<Peer>& info) { return std::string(info.param.name); });

// ---- Where the console listens

// A socket listening on [::1] at the port, IPv6 only; invalid when that
// failed.
Fd ListenOnIPv6Loopback(int port)
{
    Fd fd(::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const int on = 1;
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    address.sin6_port = htons(static_cast<uint16_t>(port));
    if (fd.Get() < 0 || ::setsockopt(fd.Get(), IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on) != 0 ||
        ::setsockopt(fd.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        ::bind(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd.Get(), 64) != 0)
        return Fd();
    return fd;
}

// What else listens at the console's port, on [::1]: nothing, or a peer
// that is no console (a forwarder whose far end is down, a silent one, a
// web server).
enum class OnIPv6 { Nothing, Closes, Silent, WebServer };

struct Address {
    const char* name;
    const char* listen;   // the console's --listen
    const char* host;     // the agent's -c
    const char* shown;    // the console's host in the agent's log
    bool debianHosts;     // the agent sees Debian's /etc/hosts
    OnIPv6 impostor;
};

void PrintTo(const Address& c, std::ostream* os) { *os << c.name; }

class ConsoleAddress : public ::testing::TestWithParam<Address> {};

TEST_P(ConsoleAddress, TheAgentReachesItsConsoleWhereverItListens)
{
    const Address& c = GetParam();
    const std::string unavailable = c.debianHosts ? NamesUnavailable(false) : std::string();
    if (!unavailable.empty())
        GTEST_SKIP() << unavailable;
    TempDir dir;
    WriteFile(dir / "test.json", FewSelectsTest("served").dump());
    ConsoleRun console = StartConsole(dir, dir / "test.json", Shell(), 0, "console", {}, 30, c.listen);
    ASSERT_GT(console.port, 0) << console.process->Stdout() << console.process->Stderr();
    std::unique_ptr<NoConsole> impostor;
    if (c.impostor != OnIPv6::Nothing) {
        Fd listening = ListenOnIPv6Loopback(console.port);
        ASSERT_GE(listening.Get(), 0) << "[::1]:" << console.port << ": " << std::strerror(errno);
        impostor.reset(new NoConsole(c.impostor == OnIPv6::WebServer ? "HTTP/1.1 400 Bad Request\r\n\r\n" : "",
                                     c.impostor != OnIPv6::Silent, std::move(listening)));
    }
    WriteAgentConfig(dir / "home", 30);
    const Shell shell = c.debianHosts ? OwnNames(dir, kDebianHosts) : Shell();
    const Clock::time_point start = Clock::now();
    std::unique_ptr<Process> agent = StartAgent(dir, std::to_string(console.port), true, shell, c.host);

    const bool reached = WaitFor([&] { return agent->Stderr().find(kConnected) != std::string::npos; }, 30000);
    const double seconds = SecondsSince(start);
    const int exit = console.process->Wait(60000);
    const int agentExit = agent->Wait(30000);
    const json summary = json::parse(ReadFile(ResultsFolder(dir) + "/summary.json"), nullptr, false);
    std::cout << "[ FIGURES  ] console on " << c.listen << ", agent -c " << c.host << ": "
              << (impostor ? std::to_string(impostor->Accepted()) + " connections to [::1] first, " : "")
              << (reached ? "reached after " + std::to_string(seconds) + " s" : "never reached") << "; console exit "
              << exit << ", agent exit " << agentExit << std::endl;
    EXPECT_TRUE(reached) << Tail(agent->Stderr());
    EXPECT_EQ(exit, 0) << console.process->Stdout() << console.process->Stderr() << Tail(agent->Stderr());
    EXPECT_EQ(agentExit, 0) << Tail(agent->Stderr());
    EXPECT_TRUE(summary.is_object() && summary.value("status", "") == "completed") << summary.dump(2);
    const std::string where = std::string(c.shown) + ":" + std::to_string(console.port);
    EXPECT_NE(agent->Stderr().find(kWaitBegins + where + " (waiting at most 30 s)"), std::string::npos)
        << Tail(agent->Stderr());
    EXPECT_NE(agent->Stderr().find(std::string(kConnected) + " at " + where + "."), std::string::npos)
        << Tail(agent->Stderr());
    if (impostor) {
        // The peer on [::1] had the first connection, and is said as what
        // failed.
        EXPECT_GE(impostor->Accepted(), 1);
        EXPECT_NE(agent->Stderr().find("The peer at " + where + " ([::1]:" + std::to_string(console.port) +
                                       ") did not take the agent as its console would"),
                  std::string::npos)
            << Tail(agent->Stderr());
    }
}

// With Debian's hosts, localhost is ::1 first: the console on 127.0.0.1
// is its second address, behind a peer on [::1] that is no console.
const Address kAddresses[] = {
    {"IPv6Address", "::1", "::1", "[::1]", false, OnIPv6::Nothing},
    {"IPv6AddressInBrackets", "::1", "[::1]", "[::1]", false, OnIPv6::Nothing},
    {"NameOfTheIPv6Loopback", "::1", "ip6-localhost", "ip6-localhost", true, OnIPv6::Nothing},
    {"LocalhostWithTheConsoleOnIPv4", "127.0.0.1", "localhost", "localhost", true, OnIPv6::Nothing},
    {"LocalhostBehindAPeerOnIPv6ThatCloses", "127.0.0.1", "localhost", "localhost", true, OnIPv6::Closes},
    {"LocalhostBehindASilentPeerOnIPv6", "127.0.0.1", "localhost", "localhost", true, OnIPv6::Silent},
    {"LocalhostBehindAWebServerOnIPv6", "127.0.0.1", "localhost", "localhost", true, OnIPv6::WebServer},
};

INSTANTIATE_TEST_SUITE_P(Addresses, ConsoleAddress, ::testing::ValuesIn(kAddresses),
                         [](const ::testing::TestParamInfo<Address>& info) { return std::string(info.param.name); });

// An address no attempt can reach, whatever listens: the agent ends at
// once with status 1 and says why.
TEST(ConsoleAddressRefused, TheAgentEndsAtOnceAndSaysWhy)
{
    struct Row {
        const char* host;   // the agent's -c; PORT: the port given with -p
        const char* says;
    };
    const Row rows[] = {
        // Link-local without its interface: connect says EINVAL at once.
        {"fe80::1", "Fatal Error: The console at [fe80::1]:PORT cannot be connected to: Invalid argument (a "
                    "link-local address needs its interface, as in fe80::1%eth0)."},
        {"[::1]:PORT", "Fatal Error: The console host '[::1]:PORT' is not known: the port goes in -p (-c [::1] -p "
                       "PORT)."},
        {"localhost:PORT", "Fatal Error: The console host 'localhost:PORT' is not known: the port goes in -p (-c "
                           "localhost -p PORT)."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.host);
        TempDir dir;
        const std::string port = std::to_string(FreePort());
        const auto withPort = [&](std::string text) {
            for (size_t at; (at = text.find("PORT")) != std::string::npos;)
                text.replace(at, 4, port);
            return text;
        };
        WriteAgentConfig(dir / "home", 30);
        const Clock::time_point start = Clock::now();
        std::unique_ptr<Process> agent = StartAgent(dir, port, true, Shell(), withPort(row.host));
        const int exit = agent->Wait(60000);
        const double seconds = SecondsSince(start);
        std::cout << "[ FIGURES  ] -c " << withPort(row.host) << ": exit " << exit << " after " << seconds << " s"
                  << std::endl;
        EXPECT_EQ(exit, 1) << Tail(agent->Stderr());
        EXPECT_LT(seconds, 10.0) << Tail(agent->Stderr());
        EXPECT_NE(agent->Stderr().find(withPort(row.says)), std::string::npos) << Tail(agent->Stderr());
    }
}

// A name server that fails while the console's name is in no hosts file:
// the agent asks again a second apart, and once the name is there it
// reaches its console.
TEST(AgentResolver, ANameNotFoundAtFirstIsLookedUpAgainAndItsConsoleReached)
{
    const std::string unavailable = NamesUnavailable(true);
    if (!unavailable.empty())
        GTEST_SKIP() << unavailable;
    TempDir dir;
    NameServer names(NameServer::Answers::Failure);
    WriteFile(dir / "test.json", FewSelectsTest("served").dump());
    ConsoleRun console = StartConsole(dir, dir / "test.json", Shell(), 0, "console", {}, 30, "::1");
    ASSERT_GT(console.port, 0) << console.process->Stdout() << console.process->Stderr();
    WriteAgentConfig(dir / "home", 30);
    std::unique_ptr<Process> agent = StartAgent(dir, std::to_string(console.port), true,
                                                OwnNames(dir, kDebianHosts, names.Address()), kConsoleName);
    ASSERT_TRUE(WaitFor([&] { return agent->Stderr().find(kWaitBegins) != std::string::npos; }, 60000))
        << Tail(agent->Stderr());
    const Clock::time_point begun = Clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const int failed = names.Queries();
    // Written in place: the agent's view of /etc/hosts is this file.
    WriteFile(dir / "hosts", std::string(kDebianHosts) + "::1\t" + kConsoleName + "\n");

    ASSERT_TRUE(WaitFor([&] { return agent->Stderr().find(kConnected) != std::string::npos; }, 30000))
        << Tail(agent->Stderr());
    const double reached = SecondsSince(begun);
    const int exit = console.process->Wait(60000);
    const int agentExit = agent->Wait(30000);
    const std::string log = agent->Stderr();
    std::cout << "[ FIGURES  ] " << failed << " queries failed in 1.5 s; the console reached " << reached
              << " s into the wait; console exit " << exit << ", agent exit " << agentExit << std::endl;
    EXPECT_GE(failed, 2) << Tail(log);
    EXPECT_LT(reached, 10.0) << Tail(log);
    EXPECT_EQ(exit, 0) << console.process->Stdout() << console.process->Stderr() << Tail(log);
    EXPECT_EQ(agentExit, 0) << Tail(log);
    EXPECT_EQ(Count(log, "The console host 'zrv-console.test' was not looked up: Temporary failure in name "
                         "resolution. Trying again a second apart."),
              1)
        << Tail(log);
}

// ---- The wait's last attempt

struct LateConsole {
    const char* name;
    int waitSeconds;
    int startsAfterMs;   // the console starts that long into the agent's wait
};

void PrintTo(const LateConsole& c, std::ostream* os) { *os << c.name; }

class LastAttempt : public ::testing::TestWithParam<LateConsole> {};

// A console that starts after the wait's last attempt a second apart, and
// before its end, is reached by the attempt at its end.
TEST_P(LastAttempt, AConsoleThatStartsInTheWaitsLastSecondIsReached)
{
    const LateConsole& c = GetParam();
    TempDir dir;
    WriteFile(dir / "test.json", FewSelectsTest("served").dump());
    const int port = FreePort();
    WriteAgentConfig(dir / "home", c.waitSeconds);
    std::unique_ptr<Process> agent = StartAgent(dir, std::to_string(port), true);
    ASSERT_TRUE(WaitFor([&] { return agent->Stderr().find(kWaitBegins) != std::string::npos; }, 60000))
        << Tail(agent->Stderr());
    const Clock::time_point begun = Clock::now();
    std::this_thread::sleep_until(begun + std::chrono::milliseconds(c.startsAfterMs));
    ConsoleRun console = StartConsole(dir, dir / "test.json", Shell(), port, "console", {}, 30);
    const double listening = SecondsSince(begun);
    ASSERT_EQ(console.port, port) << console.process->Stdout() << console.process->Stderr();

    const int exit = console.process->Wait(60000);
    const int agentExit = agent->Wait(30000);
    const json summary = json::parse(ReadFile(ResultsFolder(dir) + "/summary.json"), nullptr, false);
    std::cout << "[ FIGURES  ] the console listened " << listening << " s into the agent's wait of "
              << c.waitSeconds << " s; console exit " << exit << ", agent exit " << agentExit << std::endl;
    EXPECT_EQ(agentExit, 0) << Tail(agent->Stderr());
    EXPECT_EQ(exit, 0) << console.process->Stdout() << console.process->Stderr() << Tail(agent->Stderr());
    EXPECT_TRUE(summary.is_object() && summary.value("status", "") == "completed") << summary.dump(2);
}

INSTANTIATE_TEST_SUITE_P(Waits, LastAttempt,
                         ::testing::Values(LateConsole{"TwoSeconds", 2, 1300}, LateConsole{"ThreeSeconds", 3, 2300}),
                         [](const ::testing::TestParamInfo<LateConsole>& info) {
                             return std::string(info.param.name);
                         });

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
