// The console's end of the agent connection.
#include "AgentLink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <thread>
#include <memory>
#include <utility>
#include <vector>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zrvconsole {
namespace {

void Write(int fd, const std::string& data) { ASSERT_EQ(::write(fd, data.data(), data.size()), (ssize_t)data.size()); }

// A connection given up by the agent may end in the middle of a line: what
// came whole is read, the cut line is not.
TEST(LineConnection, LinesAreReadWholeAndACutLastLineIsDropped)
{
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    LineConnection console(fds[0]);
    std::string line;
    Write(fds[1], "{\"type\":\"log\"}\r\n{\"a\":");
    ASSERT_EQ(console.ReadLine(line, 5000), LineConnection::Line);
    EXPECT_EQ(line, "{\"type\":\"log\"}");
    EXPECT_EQ(console.ReadLine(line, 50), LineConnection::Timeout);
    Write(fds[1], "1}\n{\"type\":\"finished\",\"status\":\"comp");
    ASSERT_EQ(console.ReadLine(line, 5000), LineConnection::Line);
    EXPECT_EQ(line, "{\"a\":1}");
    ::close(fds[1]);
    EXPECT_EQ(console.ReadLine(line, 5000), LineConnection::Closed);
    EXPECT_EQ(line, "{\"a\":1}");
    // No TCP, no round trip known.
    EXPECT_EQ(console.RoundTrip().count(), 0);
}

// Every byte the agent sends is a sign of life, a line whole or not; an
// agent that takes nothing of a line for the bound is given up.
TEST(LineConnection, ItKnowsWhenTheAgentLastSentAndGivesUpOneThatTakesNothing)
{
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    LineConnection console(fds[0]);
    std::string line;
    const auto connected = console.LastReceived();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(console.ReadLine(line, 20), LineConnection::Timeout);
    EXPECT_EQ(console.LastReceived(), connected);
    Write(fds[1], "{\"type\":");
    EXPECT_EQ(console.ReadLine(line, 100), LineConnection::Timeout);
    EXPECT_GT(console.LastReceived(), connected);

    // More than the buffers hold, to an agent that reads nothing.
    const std::string test(8u << 20, 'x');
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(console.Send(test, 300), LineConnection::Sent::Silent);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
    ::close(fds[1]);
}

// A send says why it ended, so a stop is never taken for a lost agent; the
// agent's lines that come meanwhile are handed over, those before the end
// of the connection too, and one the handler takes as a stop ends it.
TEST(LineConnection, ASendSaysWhyItEnded)
{
    struct Case {
        const char* what;
        size_t bytes;          // of the line
        const char* says;      // what the agent sends meanwhile
        bool closed;           // the agent closed its end
        int interrupts;        // stops asked
        LineConnection::Sent sent;
        const char* handed;    // the lines handed over, each ended by '|'
    };
    const Case cases[] = {
        {"a line the buffers hold", 100, "", false, 0, LineConnection::Sent::Whole, ""},
        {"a stop that comes while the agent takes nothing", 8u << 20, "", false, 1,
         LineConnection::Sent::Interrupted, ""},
        {"an agent that closed the connection", 8u << 20, "", true, 0, LineConnection::Sent::Closed, ""},
        {"a closed connection and a stop", 8u << 20, "", true, 1, LineConnection::Sent::Closed, ""},
        {"lines while the agent takes nothing, one a stop", 8u << 20, "log\nstop\nafter\n", false, 0,
         LineConnection::Sent::Interrupted, "log|stop|"},
        {"lines and then the end", 8u << 20, "log\ncut", true, 0, LineConnection::Sent::Closed, "log|"},
        {"a stop among the lines before the end", 8u << 20, "stop\n", true, 0, LineConnection::Sent::Interrupted,
         "stop|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int fds[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        LineConnection console(fds[0]);
        Write(fds[1], c.says);
        if (c.closed)
            ::close(fds[1]);
        const volatile std::sig_atomic_t interrupts = c.interrupts;
        std::string handed;
        const auto onLine = [&](const std::string& line) {
            handed += line + "|";
            return line != "stop";
        };
        // The bound is far: none of the cases waits for it.
        EXPECT_EQ(console.Send(std::string(c.bytes, 'x'), 30000, &interrupts, onLine), c.sent);
        EXPECT_EQ(handed, c.handed);
        if (!c.closed)
            ::close(fds[1]);
    }
}

// A stop heard before the agent said it started: what came is handed
// over until the handler says stop, and the end of the connection once the
// lines before it were.
TEST(LineConnection, WhatArrivedIsHeardWithoutWaiting)
{
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    LineConnection console(fds[0], "first\nsec");
    Write(fds[1], "ond\nstop\nafter\ncut");
    std::string handed;
    const auto onLine = [&](const std::string& line) {
        handed += line + "|";
        return line != "stop";
    };
    EXPECT_EQ(console.HearArrived(onLine), LineConnection::Sent::Interrupted);
    EXPECT_EQ(handed, "first|second|stop|");
    EXPECT_EQ(console.HearArrived(onLine), LineConnection::Sent::Whole);
    EXPECT_EQ(handed, "first|second|stop|after|");
    ::close(fds[1]);
    EXPECT_EQ(console.HearArrived(onLine), LineConnection::Sent::Closed);
    EXPECT_EQ(handed, "first|second|stop|after|");
}

// Waits up to 5 s until ready() holds.
bool WaitFor(const std::function<bool()>& ready)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!ready()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// A connection in a loopback's both ends: the console's and the agent's.
struct TcpPair {
    OwnedFd console, agent;
};

sockaddr_in Loopback(int port);

TcpPair Connected()
{
    TcpPair pair;
    OwnedFd listening(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof address;
    if (::bind(listening.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listening.Get(), 1) != 0 ||
        ::getsockname(listening.Get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return pair;
    pair.agent.Reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (::connect(pair.agent.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
        pair.console.Reset(::accept4(listening.Get(), nullptr, nullptr, SOCK_CLOEXEC));
    return pair;
}

// What the agent's end has not acknowledged is known: none once it has a
// line whole, much while it takes nothing. A test taken back: what the
// system still held of it never reaches the agent, which finds its
// connection reset instead of a test cut off.
TEST(LineConnection, AnAbortedConnectionDeliversNothingMore)
{
    TcpPair pair = Connected();
    ASSERT_GE(pair.console.Get(), 0);
    const size_t bytes = size_t(32) << 20;
    {
        LineConnection console(pair.console.Release());
        ASSERT_EQ(console.Send("{\"type\":\"welcome\"}\n", 300), LineConnection::Sent::Whole);
        EXPECT_TRUE(WaitFor([&] { return console.Unacknowledged() == 0; }));
        // TCP measured the welcome's round trip: a loopback's is short.
        EXPECT_GT(console.RoundTrip().count(), 0);
        EXPECT_LT(console.RoundTrip(), std::chrono::seconds(1));
        char welcome[64];
        EXPECT_EQ(::recv(pair.agent.Get(), welcome, sizeof welcome, 0), 19);
        EXPECT_EQ(console.Send(std::string(bytes, 'x'), 300), LineConnection::Sent::Silent);
        EXPECT_GT(console.Unacknowledged(), 0u);
        console.Abort();
    }
    size_t received = 0;
    int error = 0;
    char buffer[65536];
    for (;;) {
        pollfd p{pair.agent.Get(), POLLIN, 0};
        ASSERT_EQ(::poll(&p, 1, 10000), 1);
        const ssize_t n = ::recv(pair.agent.Get(), buffer, sizeof buffer, 0);
        if (n <= 0) {
            error = n < 0 ? errno : 0;
            break;
        }
        received += static_cast<size_t>(n);
    }
    EXPECT_EQ(error, ECONNRESET);
    EXPECT_LT(received, bytes);
}

// How a stop during a hand-over judges the test's delivery: the counts of
// unacknowledged bytes it sees, at their times from the stop, on a link of
// the round trip.
struct Settling {
    const char* name;
    long long rttUs;   // 0: unknown
    std::vector<std::pair<int, size_t>> looks;   // ms after the stop, bytes unacknowledged
    HandOverSettle::Verdict verdict;
    int decidedMs;     // the look that decided
};

void PrintTo(const Settling& c, std::ostream* os) { *os << c.name; }

class Settle : public ::testing::TestWithParam<Settling> {};

// Every look before the deciding one is unsettled; those after it are not
// taken.
TEST_P(Settle, TheVerdictComesWhenTheCountIsZeroOrTheSettleIsOver)
{
    const Settling& c = GetParam();
    const HandOverSettle::Clock::time_point stop{std::chrono::hours(1)};
    const HandOverSettle settle(stop, std::chrono::microseconds(c.rttUs));
    HandOverSettle::Verdict verdict = HandOverSettle::Verdict::Unsettled;
    int at = -1;
    for (const auto& look : c.looks) {
        at = look.first;
        verdict = settle.Look(stop + std::chrono::milliseconds(look.first), look.second);
        if (verdict != HandOverSettle::Verdict::Unsettled)
            break;
    }
    EXPECT_EQ(verdict, c.verdict);
    EXPECT_EQ(at, c.decidedMs);
}

const HandOverSettle::Verdict kDelivered = HandOverSettle::Verdict::Delivered;
const HandOverSettle::Verdict kNotDelivered = HandOverSettle::Verdict::NotDelivered;

// 3 MB on its way at 100 KB per 50 ms.
std::vector<std::pair<int, size_t>> Falling()
{
    std::vector<std::pair<int, size_t>> looks;
    for (int ms = 0; ms <= 1000; ms += 50)
        looks.push_back({ms, size_t(3000000) - size_t(ms) * 2000});
    return looks;
}

INSTANTIATE_TEST_SUITE_P(
    HandOver, Settle,
    ::testing::Values(
        Settling{"AllAcknowledgedAtOnce", 40, {{0, 0}}, kDelivered, 0},
        Settling{"TheLastAcknowledgementWithinTheSettle", 80000, {{0, 900}, {150, 900}, {310, 0}}, kDelivered, 310},
        // Four round trips of 80 ms: 320 ms.
        Settling{"TheLastAcknowledgementJustAfterIt", 80000, {{0, 900}, {319, 900}, {320, 900}, {321, 0}},
                 kNotDelivered, 320},
        Settling{"ACountStillFallingThroughALargeTransfer", 20000, Falling(), kNotDelivered, 300},
        // The floor: a delayed acknowledgement counts.
        Settling{"AnUnknownRoundTripAndADelayedAcknowledgement", 0, {{0, 900}, {240, 0}}, kDelivered, 240},
        Settling{"AnUnknownRoundTripAndNoAcknowledgement", 0, {{0, 900}, {299, 900}, {300, 900}}, kNotDelivered,
                 300},
        Settling{"ALongLinkGetsFourRoundTrips", 400000, {{0, 900}, {1000, 900}, {1550, 0}}, kDelivered, 1550},
        Settling{"AHugeRoundTripAgainstTheCap", 30000000, {{0, 900}, {1999, 900}, {2000, 900}}, kNotDelivered,
                 2000}),
    [](const ::testing::TestParamInfo<Settling>& info) { return info.param.name; });

bool NotOwn(const std::string&) { return false; }

// The test's peers say "alive", a hello or anything else.
Listener::Said Judge(const std::string& line)
{
    if (line == "alive")
        return Listener::Said::Alive;
    return line.rfind("{\"type\":\"hello\"", 0) == 0 ? Listener::Said::Hello : Listener::Said::Other;
}

sockaddr_in Loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    return address;
}

// A further agent is answered and let go while the console's own agent's
// connection is open; once it is gone, none is taken nor answered (the next
// to connect may be that agent coming back); and the own agent coming back
// before the end of its old connection got through is let go without a
// word.
TEST(Listener, AFurtherAgentIsAnsweredAndLetGoOnlyWhileTheConsolesOwnIsThere)
{
    struct Case {
        const char* what;
        bool ownOpen;
        bool own;            // the newcomer's hello is the own agent's
        int taken;
        const char* said;    // null: the connection is neither taken nor ended
    };
    const Case cases[] = {
        {"another agent", true, false, 1, "{\"type\":\"busy\"}\n"},
        {"the own agent's connection is gone", false, false, 0, nullptr},
        {"the own agent coming back", true, true, 1, ""},
    };
    const std::string hello = "{\"type\":\"hello\",\"host\":\"h\",\"pid\":7}";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Listener listener;
        std::string error;
        ASSERT_TRUE(listener.Listen("127.0.0.1", 0, error)) << error;
        const int agent = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = Loopback(listener.Port());
        ASSERT_EQ(::connect(agent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        Write(agent, hello + "\n");

        std::string heard;
        const auto own = [&](const std::string& line) {
            heard = line;
            return c.own;
        };
        EXPECT_EQ(listener.TurnAway("{\"type\":\"busy\"}\n", [&] { return c.ownOpen; }, Judge, own), c.taken);
        std::string received;
        char buffer[256];
        for (;;) {
            pollfd p{agent, POLLIN, 0};
            const int ready = ::poll(&p, 1, c.said ? 10000 : 300);
            if (!c.said) {
                EXPECT_EQ(ready, 0) << "the console answered or closed the connection";
                break;
            }
            ASSERT_EQ(ready, 1);
            const ssize_t n = ::recv(agent, buffer, sizeof buffer, 0);
            ASSERT_GE(n, 0) << "the connection was reset";
            if (n == 0)
                break;
            received.append(buffer, static_cast<size_t>(n));
        }
        EXPECT_EQ(received, c.said ? c.said : "");
        EXPECT_EQ(heard, c.taken ? hello : "");
        ::close(agent);
    }
}

// Clients that connect again and again keep connections waiting all the
// time: each pass answers a few of them and goes back to the agent.
TEST(Listener, ClientsThatKeepConnectingGetAFewAnswersAPass)
{
    Listener listener;
    std::string error;
    ASSERT_TRUE(listener.Listen("127.0.0.1", 0, error)) << error;
    std::atomic<bool> quit{false};
    std::atomic<long> connected{0};
    std::vector<std::thread> clients;
    for (int i = 0; i < 64; ++i)
        clients.emplace_back([&] {
            const sockaddr_in address = Loopback(listener.Port());
            while (!quit.load()) {
                // Not blocking: a connection the full backlog drops is
                // given up at once, and another one tried.
                const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
                ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
                pollfd p{fd, POLLOUT, 0};
                int error = 0;
                socklen_t length = sizeof error;
                if (::poll(&p, 1, 20) == 1 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 &&
                    error == 0)
                    ++connected;
                ::close(fd);
            }
        });
    long taken = 0;
    for (int pass = 0; pass < 1000; ++pass) {
        const int n = listener.TurnAway("{\"type\":\"busy\"}\n", [] { return true; }, Judge, NotOwn);
        EXPECT_LE(n, Listener::kTurnAwayPerPass);
        taken += n;
    }
    quit.store(true);
    for (std::thread& client : clients)
        client.join();
    EXPECT_GT(connected.load(), 0);
    EXPECT_GT(taken, 0);
}

// A local address as the console names a peer.
std::string AddressOf(int fd)
{
    sockaddr_in local{};
    socklen_t length = sizeof local;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
    return "127.0.0.1:" + std::to_string(ntohs(local.sin_port));
}

OwnedFd ConnectTo(int port)
{
    OwnedFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const sockaddr_in address = Loopback(port);
    if (::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        fd.Reset();
    return fd;
}

// Whether the console closed the peer's connection (it reads nothing).
bool ClosedByConsole(int fd)
{
    char byte;
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 1000) == 1 && ::recv(fd, &byte, 1, MSG_DONTWAIT) <= 0;
}

// Calls AwaitAgent for up to ms; the agent's connection when one came.
std::unique_ptr<LineConnection> Await(Listener& listener, int ms, int helloMs,
                                      std::vector<std::pair<std::string, Listener::Stray>>& strays, std::string& hello)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    const auto onStray = [&](Listener::Stray why, const std::string& peer) { strays.push_back({peer, why}); };
    while (std::chrono::steady_clock::now() < end) {
        std::string error;
        std::unique_ptr<LineConnection> agent =
            listener.AwaitAgent(50, helloMs, end + std::chrono::hours(1), Judge, onStray, hello, error);
        EXPECT_EQ(error, "");
        if (agent)
            return agent;
    }
    return nullptr;
}

// While the console waits for its agent, a connection is the agent only
// once its hello came (signs of life before it are skipped): one that
// closes, sends anything else or more than a hello takes without a line
// end, or nothing in its time, is closed and said with its address. What
// the agent sent behind its hello is its first lines.
TEST(Listener, ANewcomerIsTheAgentOnlyOnceItsHelloCame)
{
    Listener listener;
    std::string error;
    ASSERT_TRUE(listener.Listen("127.0.0.1", 0, error)) << error;
    struct Peer {
        const char* says;
        bool closes;
        Listener::Stray why;
    };
    const Peer peers[] = {
        {"", true, Listener::Stray::Closed},
        {"GET / HTTP/1.1\r\n", false, Listener::Stray::NoHello},
        {"alive\n{\"type\":\"welcome\"}\n", false, Listener::Stray::NoHello},
        {nullptr, false, Listener::Stray::Overlong},
        {"", false, Listener::Stray::Silent},
    };
    std::vector<OwnedFd> open;
    std::vector<std::pair<std::string, Listener::Stray>> expected;
    for (const Peer& peer : peers) {
        OwnedFd fd = ConnectTo(listener.Port());
        ASSERT_GE(fd.Get(), 0);
        Write(fd.Get(), peer.says ? peer.says : std::string(Listener::kMaxHello, 'x'));
        expected.push_back({AddressOf(fd.Get()), peer.why});
        if (!peer.closes)
            open.push_back(std::move(fd));
    }
    std::vector<std::pair<std::string, Listener::Stray>> strays;
    std::string hello;
    EXPECT_EQ(Await(listener, 600, 300, strays, hello), nullptr);
    std::sort(strays.begin(), strays.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(strays, expected);
    for (const OwnedFd& fd : open)
        EXPECT_TRUE(ClosedByConsole(fd.Get()));

    OwnedFd agent = ConnectTo(listener.Port());
    const std::string helloLine = "{\"type\":\"hello\",\"pid\":7}";
    Write(agent.Get(), "alive\r\n" + helloLine + "\r\n{\"type\":\"log\"}\n{\"a\"");
    strays.clear();
    std::unique_ptr<LineConnection> taken = Await(listener, 5000, 300, strays, hello);
    ASSERT_NE(taken, nullptr);
    EXPECT_TRUE(strays.empty());
    EXPECT_EQ(hello, helloLine);
    std::string line;
    ASSERT_EQ(taken->ReadLine(line, 1000), LineConnection::Line);
    EXPECT_EQ(line, "{\"type\":\"log\"}");
    Write(agent.Get(), ":1}\n");
    ASSERT_EQ(taken->ReadLine(line, 1000), LineConnection::Line);
    EXPECT_EQ(line, "{\"a\":1}");
}

// Peers that connect in numbers are held up to the bound: the oldest silent
// ones give way to newer ones (one that sent something stays), and the
// agent that comes after them is taken.
TEST(Listener, NewcomersBeyondTheBoundGiveWayOldestSilentFirst)
{
    Listener listener;
    std::string error;
    ASSERT_TRUE(listener.Listen("127.0.0.1", 0, error)) << error;
    OwnedFd talking = ConnectTo(listener.Port());
    Write(talking.Get(), "{");
    std::vector<OwnedFd> silent;
    const size_t beyond = 6;
    for (size_t i = 0; i < Listener::kMaxNewcomers + beyond; ++i) {
        silent.push_back(ConnectTo(listener.Port()));
        ASSERT_GE(silent.back().Get(), 0);
    }
    std::vector<std::pair<std::string, Listener::Stray>> strays;
    std::string hello;
    EXPECT_EQ(Await(listener, 500, 60000, strays, hello), nullptr);
    OwnedFd agent = ConnectTo(listener.Port());
    Write(agent.Get(), "{\"type\":\"hello\"}\n");
    EXPECT_NE(Await(listener, 5000, 60000, strays, hello), nullptr);

    // The talking one and the agent are both newer than one more that
    // gives way for the agent.
    ASSERT_EQ(strays.size(), beyond + 2);
    for (size_t i = 0; i < strays.size(); ++i) {
        EXPECT_EQ(strays[i].first, AddressOf(silent[i].Get()));
        EXPECT_EQ(strays[i].second, Listener::Stray::Crowded);
        EXPECT_TRUE(ClosedByConsole(silent[i].Get()));
    }
    pollfd p{talking.Get(), POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 0), 0) << "the one that sent something was closed";
}

}  // namespace
}  // namespace zrvconsole
