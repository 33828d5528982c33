#include "AgentLink.h"

#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zrvconsole {

Listener::~Listener()
{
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
    pollfd p{m_nFd, POLLIN, 0};
    const int rc = ::poll(&p, 1, timeoutMs);
    if (rc <= 0) {
        error = rc == 0 ? "no agent connected in time" : std::strerror(errno);
        return -1;
    }
    const int fd = ::accept4(m_nFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
        error = std::strerror(errno);
    return fd;
}

LineConnection::~LineConnection()
{
    if (m_nFd >= 0)
        ::close(m_nFd);
}

bool LineConnection::Send(const std::string& line)
{
    size_t sent = 0;
    while (sent < line.size()) {
        const ssize_t n = ::send(m_nFd, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

LineConnection::Status LineConnection::ReadLine(std::string& line, int timeoutMs)
{
    for (;;) {
        const size_t end = m_Buffer.find('\n', m_nScanned);
        if (end != std::string::npos) {
            line.assign(m_Buffer, m_nStart, end - m_nStart);
            m_nStart = m_nScanned = end + 1;
            return Line;
        }
        m_nScanned = m_Buffer.size();
        // The lines handed out go once they are at least half of what is
        // held, so every byte is moved a bounded number of times.
        if (m_nStart > 0 && m_nStart >= m_Buffer.size() - m_nStart) {
            m_Buffer.erase(0, m_nStart);
            m_nScanned -= m_nStart;
            m_nStart = 0;
        }
        pollfd p{m_nFd, POLLIN, 0};
        const int rc = ::poll(&p, 1, timeoutMs);
        if (rc == 0 || (rc < 0 && errno == EINTR))
            return Timeout;
        if (rc < 0)
            return Closed;
        char buffer[65536];
        const ssize_t n = ::recv(m_nFd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            return Timeout;
        if (n <= 0)
            return Closed;
        m_Buffer.append(buffer, static_cast<size_t>(n));
    }
}

}  // namespace zrvconsole
