#include "AgentLink.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zrvconsole {

namespace {

// A newcomer's time to say hello once the console has its agent.
const std::chrono::seconds kTurnAwayHello(2);
// How long a turned-away agent has to close its side.
const std::chrono::seconds kTurnedAwayClose(5);
// What one read of the agent's connection takes at most.
const size_t kReadBytes = 65536;

// The settle of a hand-over's count of unacknowledged bytes. Once the
// agent's end has every byte, the last acknowledgement is a round trip away,
// plus the time the agent's system holds it back: 40 to 200 ms as a rule
// (Linux holds one no longer than its own estimate of the round trip, at
// least 40 ms). Four round trips leave room for a smoothed round-trip time
// below the link's of the moment and for that delay on a long link; the
// floor covers the delay of 200 ms with the trip over a link of up to
// 100 ms, where four round trips are shorter. The cap bounds the stop on a
// link of a second or more: there the test is taken back rather than the
// stop held up longer.
const int kSettleRoundTrips = 4;
const std::chrono::milliseconds kSettleFloor(300);
const std::chrono::milliseconds kSettleCap(2000);

// Drops what a turned-away agent sent (a little at a time); whether it has
// closed its side or the connection failed.
bool PeerClosed(int fd)
{
    char buffer[4096];
    for (int reads = 0; reads < 16; ++reads) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n == 0)
            return true;
        if (n < 0)
            return errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
    }
    return false;
}

// "host:port" of a peer ("[host]:port" for IPv6).
std::string PeerAddress(const sockaddr_storage& peer, socklen_t length)
{
    char host[NI_MAXHOST], port[NI_MAXSERV];
    if (::getnameinfo(reinterpret_cast<const sockaddr*>(&peer), length, host, sizeof host, port, sizeof port,
                      NI_NUMERICHOST | NI_NUMERICSERV) != 0)
        return "an unknown address";
    return peer.ss_family == AF_INET6 ? "[" + std::string(host) + "]:" + port : std::string(host) + ":" + port;
}

// Milliseconds from now to when, rounded up; 0 when it has passed.
long long MillisecondsTo(std::chrono::steady_clock::time_point when)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(when - std::chrono::steady_clock::now());
    return std::max<long long>(left.count(), 0);
}

}  // namespace

OwnedFd& OwnedFd::operator=(OwnedFd&& other) noexcept
{
    if (this != &other)
        Reset(other.Release());
    return *this;
}

int OwnedFd::Release()
{
    const int fd = m_nFd;
    m_nFd = -1;
    return fd;
}

void OwnedFd::Reset(int fd)
{
    if (m_nFd >= 0)
        ::close(m_nFd);
    m_nFd = fd;
}

bool Listener::Listen(const std::string& address, int port, std::string& error)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (int rc = ::getaddrinfo(address.c_str(), service.c_str(), &hints, &found)) {
        error = "cannot resolve '" + address + "': " + ::gai_strerror(rc);
        return false;
    }
    for (addrinfo* a = found; a; a = a->ai_next) {
        OwnedFd fd(::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol));
        if (fd.Get() < 0)
            continue;
        const int on = 1;
        ::setsockopt(fd.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        // Peers that come together wait to be taken, however many.
        if (::bind(fd.Get(), a->ai_addr, a->ai_addrlen) == 0 && ::listen(fd.Get(), SOMAXCONN) == 0) {
            sockaddr_storage bound{};
            socklen_t len = sizeof bound;
            ::getsockname(fd.Get(), reinterpret_cast<sockaddr*>(&bound), &len);
            m_nPort = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                                        : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
            m_Fd = std::move(fd);
            ::freeaddrinfo(found);
            return true;
        }
        error = std::strerror(errno);
    }
    ::freeaddrinfo(found);
    error = "cannot listen on " + address + ":" + service + ": " + (error.empty() ? "no address" : error);
    return false;
}

std::unique_ptr<LineConnection> Listener::AwaitAgent(int timeoutMs, int helloMs, Clock::time_point until,
                                                     const Judge& judge, const StrayHandler& onStray,
                                                     std::string& hello, std::string& error)
{
    error.clear();
    int agent = Pass(helloMs, until, judge, onStray, error);
    if (agent < 0 && error.empty()) {
        AwaitNews(timeoutMs, helloMs, until);
        agent = Pass(helloMs, until, judge, onStray, error);
    }
    if (agent < 0)
        return nullptr;
    Newcomer& taken = m_Newcomers[static_cast<size_t>(agent)];
    hello = std::move(taken.hello);
    // What came behind the hello is the agent's next lines.
    std::unique_ptr<LineConnection> connection(new LineConnection(taken.fd.Release(), taken.input));
    m_Newcomers.erase(m_Newcomers.begin() + agent);
    return connection;
}

size_t Listener::CloseNewcomers()
{
    const size_t held = m_Newcomers.size();
    m_Newcomers.clear();
    return held;
}

int Listener::Pass(int helloMs, Clock::time_point until, const Judge& judge, const StrayHandler& onStray,
                   std::string& error)
{
    const auto now = Clock::now();
    const auto strayOf = [](Heard heard) {
        switch (heard) {
        case Heard::Closed: return Stray::Closed;
        case Heard::NoHello: return Stray::NoHello;
        case Heard::Overlong: return Stray::Overlong;
        default: return Stray::Silent;
        }
    };
    for (size_t i = 0; i < m_Newcomers.size();) {
        Newcomer& newcomer = m_Newcomers[i];
        const Heard heard = Hear(newcomer, judge);
        if (heard == Heard::Hello)
            return static_cast<int>(i);
        // One whose time the end of the wait cuts short is left to it.
        if (heard == Heard::Nothing && (now < newcomer.accepted + std::chrono::milliseconds(helloMs) || now >= until)) {
            ++i;
            continue;
        }
        onStray(strayOf(heard), newcomer.peer);
        m_Newcomers.erase(m_Newcomers.begin() + static_cast<long>(i));
    }
    // Each one taken is heard at once: a peer that came and went makes no
    // room for itself.
    for (size_t taken = 0; taken < kMaxNewcomers; ++taken) {
        if (m_Newcomers.size() >= kMaxNewcomers && !MakeRoom(now, onStray))
            break;
        Newcomer newcomer;
        if (!Take(newcomer, error))
            break;
        const Heard heard = Hear(newcomer, judge);
        if (heard != Heard::Nothing && heard != Heard::Hello) {
            onStray(strayOf(heard), newcomer.peer);
            continue;
        }
        m_Newcomers.push_back(std::move(newcomer));
        if (heard == Heard::Hello)
            return static_cast<int>(m_Newcomers.size() - 1);
    }
    return -1;
}

void Listener::AwaitNews(int timeoutMs, int helloMs, Clock::time_point until) const
{
    long long wait = timeoutMs;
    std::vector<pollfd> fds{{m_Fd.Get(), POLLIN, 0}};
    for (const Newcomer& newcomer : m_Newcomers) {
        fds.push_back({newcomer.fd.Get(), POLLIN, 0});
        wait = std::min(wait, MillisecondsTo(std::min(newcomer.accepted + std::chrono::milliseconds(helloMs), until)));
    }
    ::poll(fds.data(), fds.size(), static_cast<int>(wait));
}

bool Listener::MakeRoom(Clock::time_point since, const StrayHandler& onStray)
{
    auto oldest = m_Newcomers.end();
    for (auto n = m_Newcomers.begin(); n != m_Newcomers.end() && n->accepted < since; ++n)
        if (oldest == m_Newcomers.end() || (oldest->sent && !n->sent))
            oldest = n;
    if (oldest == m_Newcomers.end())
        return false;
    onStray(Stray::Crowded, oldest->peer);
    m_Newcomers.erase(oldest);
    return true;
}

bool Listener::Take(Newcomer& newcomer, std::string& error)
{
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    const int fd = ::accept4(m_Fd.Get(), reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
        // A peer that gave up before it was taken is none.
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && errno != ECONNABORTED)
            error = std::strerror(errno);
        return false;
    }
    newcomer.fd.Reset(fd);
    newcomer.peer = PeerAddress(peer, length);
    newcomer.accepted = Clock::now();
    return true;
}

Listener::Heard Listener::Hear(Newcomer& newcomer, const Judge& judge)
{
    // A hello is judged once: what follows it is the agent's next lines.
    if (!newcomer.hello.empty())
        return Heard::Hello;
    std::string& input = newcomer.input;
    for (int reads = 0;; ++reads) {
        // The lines that came are judged before more is read.
        for (size_t end = input.find('\n'); end != std::string::npos; end = input.find('\n')) {
            std::string line = input.substr(0, end);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            const Said said = judge(line);
            if (said == Said::Other)
                return Heard::NoHello;
            input.erase(0, end + 1);
            if (said == Said::Hello) {
                newcomer.hello = std::move(line);
                return Heard::Hello;
            }
        }
        if (input.size() >= kMaxHello)
            return Heard::Overlong;
        // A peer that sends skipped lines as fast as they are read is read
        // on in the next pass.
        if (reads == 16)
            return Heard::Nothing;
        char buffer[kMaxHello];
        const ssize_t n = ::recv(newcomer.fd.Get(), buffer, kMaxHello - input.size(), MSG_DONTWAIT);
        if (n > 0) {
            newcomer.sent = true;
            input.append(buffer, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            return Heard::Nothing;
        return Heard::Closed;
    }
}

int Listener::TurnAway(const std::string& line, const std::function<bool()>& ownOpen, const Judge& judge,
                       const Recognise& own)
{
    CloseTurnedAway();
    const auto now = Clock::now();
    int taken = 0;
    for (; taken < kTurnAwayPerPass && ownOpen(); ++taken) {
        Newcomer newcomer;
        std::string error;
        if (!Take(newcomer, error))
            break;
        if (m_Newcomers.size() < kMaxNewcomers)
            m_Newcomers.push_back(std::move(newcomer));
        else
            Answer(std::move(newcomer.fd), line);
    }
    for (size_t i = 0; i < m_Newcomers.size();) {
        Newcomer& newcomer = m_Newcomers[i];
        const Heard heard = Hear(newcomer, judge);
        if (heard == Heard::Nothing && now < newcomer.accepted + kTurnAwayHello) {
            ++i;
            continue;
        }
        const bool quiet = heard == Heard::Closed || !ownOpen() || (heard == Heard::Hello && own(newcomer.hello));
        OwnedFd fd = std::move(newcomer.fd);
        m_Newcomers.erase(m_Newcomers.begin() + static_cast<long>(i));
        if (!quiet)
            Answer(std::move(fd), line);
    }
    return taken;
}

void Listener::Answer(OwnedFd fd, const std::string& line)
{
    // The line fits an empty send buffer; the agent's side of the
    // connection is read until it closes, so it sees the line before the
    // end of the connection.
    (void)::send(fd.Get(), line.data(), line.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    ::shutdown(fd.Get(), SHUT_WR);
    if (m_TurnedAway.size() < kMaxTurnedAway)
        m_TurnedAway.push_back({std::move(fd), Clock::now() + kTurnedAwayClose});
}

void Listener::CloseTurnedAway()
{
    const auto now = Clock::now();
    for (size_t i = 0; i < m_TurnedAway.size();) {
        const TurnedAway& agent = m_TurnedAway[i];
        if (now >= agent.until || PeerClosed(agent.fd.Get()))
            m_TurnedAway.erase(m_TurnedAway.begin() + static_cast<long>(i));
        else
            ++i;
    }
}

LineConnection::LineConnection(int fd, const std::string& received) : m_nFd(fd), m_LastReceived(Clock::now())
{
    m_Input.Append(received.data(), received.size());
}

LineConnection::~LineConnection()
{
    if (m_nFd >= 0)
        ::close(m_nFd);
}

bool LineConnection::PeerClosed() const
{
    if (m_bEnded)
        return true;
    pollfd p{m_nFd, POLLRDHUP, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR));
}

LineConnection::Received LineConnection::Receive()
{
    if (m_bEnded)
        return Received::Ended;
    if (m_Input.Overflow())
        return Received::None;
    char buffer[kReadBytes];
    const ssize_t n = ::recv(m_nFd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n > 0) {
        m_LastReceived = Clock::now();
        m_Input.Append(buffer, static_cast<size_t>(n));
        return Received::Some;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return Received::None;
    m_bEnded = true;
    return Received::Ended;
}

bool LineConnection::HandLines(const LineHandler& onLine)
{
    std::string line;
    while (m_Input.Next(line))
        if (!onLine(line))
            return false;
    return true;
}

LineConnection::Sent LineConnection::Send(const std::string& line, int stallMs,
                                          const volatile std::sig_atomic_t* interrupts, const LineHandler& onLine)
{
    // Lines that came before the send are the agent's word too.
    if (onLine && !HandLines(onLine))
        return Sent::Interrupted;
    size_t sent = 0;
    auto taken = Clock::now();
    while (sent < line.size()) {
        // What the agent says is heard before each part of the line, also
        // while it takes the line as fast as it comes.
        if (onLine) {
            const Sent heard = Hear(onLine);
            if (heard != Sent::Whole)
                return heard;
        }
        const ssize_t n = ::send(m_nFd, line.data() + sent, line.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            taken = Clock::now();
            continue;
        }
        if (n < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
            // What the agent sent before the end may say why it ended.
            if (onLine) {
                while (Receive() == Received::Some) {
                }
                if (!HandLines(onLine))
                    return Sent::Interrupted;
            }
            return m_Input.Overflow() ? Sent::TooLong : Sent::Closed;
        }
        if (interrupts && *interrupts > 0)
            return Sent::Interrupted;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            taken + std::chrono::milliseconds(stallMs) - Clock::now());
        if (left.count() <= 0)
            return Sent::Silent;
        // Short waits: a signal that comes meanwhile is seen soon.
        pollfd p{m_nFd, static_cast<short>(POLLOUT | (onLine ? POLLIN : 0)), 0};
        ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 200)));
    }
    return Sent::Whole;
}

LineConnection::Sent LineConnection::Hear(const LineHandler& onLine)
{
    const Received received = Receive();
    if (!HandLines(onLine))
        return Sent::Interrupted;
    if (m_Input.Overflow())
        return Sent::TooLong;
    // The agent's last lines were handed over: its end is judged now.
    return received == Received::Ended ? Sent::Closed : Sent::Whole;
}

LineConnection::Sent LineConnection::HearArrived(const LineHandler& onLine)
{
    // What is there now, not what keeps coming.
    int queued = 0;
    if (::ioctl(m_nFd, FIONREAD, &queued) < 0)
        queued = 0;
    for (size_t part = 0; part <= static_cast<size_t>(queued) / kReadBytes; ++part) {
        const Sent heard = Hear(onLine);
        if (heard != Sent::Whole)
            return heard;
    }
    return Sent::Whole;
}

size_t LineConnection::Unacknowledged() const
{
    int held = 0;
    return ::ioctl(m_nFd, SIOCOUTQ, &held) == 0 && held > 0 ? static_cast<size_t>(held) : 0;
}

std::chrono::microseconds LineConnection::RoundTrip() const
{
    tcp_info info{};
    socklen_t size = sizeof info;
    if (::getsockopt(m_nFd, IPPROTO_TCP, TCP_INFO, &info, &size) != 0 ||
        size < offsetof(tcp_info, tcpi_rtt) + sizeof info.tcpi_rtt)
        return std::chrono::microseconds(0);
    return std::chrono::microseconds(info.tcpi_rtt);
}

void LineConnection::Abort()
{
    const linger reset{1, 0};
    ::setsockopt(m_nFd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
}

LineConnection::Status LineConnection::ReadLine(std::string& line, int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (m_Input.Next(line))
            return Line;
        if (m_Input.Overflow())
            return TooLong;
        if (m_bEnded)
            return Closed;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return Timeout;
        pollfd p{m_nFd, POLLIN, 0};
        const int rc = ::poll(&p, 1, static_cast<int>(left.count()));
        if (rc == 0 || (rc < 0 && errno == EINTR))
            return Timeout;
        if (rc < 0)
            return Closed;
        Receive();
    }
}

HandOverSettle::Clock::duration HandOverSettle::Bound(std::chrono::microseconds rtt)
{
    return std::clamp<Clock::duration>(rtt * kSettleRoundTrips, kSettleFloor, kSettleCap);
}

HandOverSettle::Verdict HandOverSettle::Look(Clock::time_point now, size_t unacknowledged) const
{
    if (unacknowledged == 0)
        return Verdict::Delivered;
    return now >= m_Until ? Verdict::NotDelivered : Verdict::Unsettled;
}

}  // namespace zrvconsole
