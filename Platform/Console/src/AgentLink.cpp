#include "AgentLink.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zrvconsole {

namespace {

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

}  // namespace

Listener::~Listener()
{
    CloseTurnedAway(true);
    for (const Newcomer& newcomer : m_Newcomers)
        ::close(newcomer.fd);
    if (m_nFd >= 0)
        ::close(m_nFd);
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
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0)
            continue;
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (::bind(fd, a->ai_addr, a->ai_addrlen) == 0 && ::listen(fd, 4) == 0) {
            sockaddr_storage bound{};
            socklen_t len = sizeof bound;
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len);
            m_nPort = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                                        : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
            m_nFd = fd;
            ::freeaddrinfo(found);
            return true;
        }
        error = std::strerror(errno);
        ::close(fd);
    }
    ::freeaddrinfo(found);
    error = "cannot listen on " + address + ":" + service + ": " + (error.empty() ? "no address" : error);
    return false;
}

int Listener::Accept(int timeoutMs, std::string& error)
{
    error.clear();
    pollfd p{m_nFd, POLLIN, 0};
    const int rc = ::poll(&p, 1, timeoutMs);
    if (rc <= 0) {
        if (rc < 0 && errno != EINTR)
            error = std::strerror(errno);
        return -1;
    }
    const int fd = ::accept4(m_nFd, nullptr, nullptr, SOCK_CLOEXEC);
    // An agent that gave up between the poll and the accept is none.
    if (fd < 0 && errno != EINTR && errno != EAGAIN && errno != ECONNABORTED)
        error = std::strerror(errno);
    return fd;
}

int Listener::TurnAway(const std::string& line, const std::function<bool()>& ownOpen, const Recognise& own)
{
    CloseTurnedAway(false);
    const auto now = std::chrono::steady_clock::now();
    int taken = 0;
    for (; taken < kTurnAwayPerPass && ownOpen(); ++taken) {
        pollfd p{m_nFd, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0)
            break;
        const int fd = ::accept4(m_nFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            break;
        if (m_Newcomers.size() < kMaxHeld)
            m_Newcomers.push_back({fd, std::string(), now + std::chrono::seconds(2)});
        else
            Answer(fd, line);
    }
    for (size_t i = 0; i < m_Newcomers.size();) {
        Newcomer& newcomer = m_Newcomers[i];
        bool gone = false;
        if (AwaitHello(newcomer, gone) && now < newcomer.until) {
            ++i;
            continue;
        }
        const int fd = newcomer.fd;
        const bool quiet = gone || !ownOpen() || own(newcomer.hello);
        m_Newcomers.erase(m_Newcomers.begin() + static_cast<long>(i));
        if (quiet)
            ::close(fd);
        else
            Answer(fd, line);
    }
    return taken;
}

bool Listener::AwaitHello(Newcomer& newcomer, bool& gone)
{
    const size_t kMaxHello = 4096;
    while (newcomer.hello.find('\n') == std::string::npos && newcomer.hello.size() < kMaxHello) {
        char buffer[kMaxHello];
        const ssize_t n = ::recv(newcomer.fd, buffer, kMaxHello - newcomer.hello.size(), MSG_DONTWAIT);
        if (n > 0) {
            newcomer.hello.append(buffer, static_cast<size_t>(n));
            continue;
        }
        gone = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
        return !gone;
    }
    newcomer.hello.erase(std::min(newcomer.hello.find('\n'), newcomer.hello.size()));
    return false;
}

void Listener::Answer(int fd, const std::string& line)
{
    // The line fits an empty send buffer; the agent's side of the
    // connection is read until it closes, so it sees the line before the
    // end of the connection.
    (void)::send(fd, line.data(), line.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    ::shutdown(fd, SHUT_WR);
    if (m_TurnedAway.size() >= kMaxHeld) {
        ::close(fd);
        return;
    }
    m_TurnedAway.push_back({fd, std::chrono::steady_clock::now() + std::chrono::seconds(5)});
}

void Listener::CloseTurnedAway(bool all)
{
    const auto now = std::chrono::steady_clock::now();
    for (size_t i = 0; i < m_TurnedAway.size();) {
        const TurnedAway& agent = m_TurnedAway[i];
        if (all || now >= agent.until || PeerClosed(agent.fd)) {
            ::close(agent.fd);
            m_TurnedAway.erase(m_TurnedAway.begin() + static_cast<long>(i));
        } else {
            ++i;
        }
    }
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
    char buffer[65536];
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

}  // namespace zrvconsole
