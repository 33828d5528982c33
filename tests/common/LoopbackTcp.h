// Plain TCP sockets of the tests' own servers: one listening on loopback,
// and a connection to a server of the tests.
#pragma once

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace kxtest {

// A socket listening on a free port of 127.0.0.1, which port tells; -1 when
// that failed. backlog: the connections the system holds before they are
// accepted.
inline int ListenOnLoopback(int& port, int backlog = 64)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, backlog) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &len) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

// A socket connected to host:port over IPv4; -1 when that failed.
inline int ConnectTcp(const std::string& host, const std::string& port)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0)
        return -1;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const bool ok = fd >= 0 && ::connect(fd, found->ai_addr, found->ai_addrlen) == 0;
    ::freeaddrinfo(found);
    if (!ok && fd >= 0)
        ::close(fd);
    return ok ? fd : -1;
}

// A port of 127.0.0.1 whose connection requests go unanswered, as behind a
// firewall that drops them or at a server whose accept queue is full: it
// listens, accepts nothing, and its queue is filled at once, so the system
// drops every further request and the client's connect waits.
class DroppingPort {
public:
    DroppingPort()
    {
        m_nListen = ListenOnLoopback(m_nPort, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(m_nPort));
        // The first fills the queue; the others wait as any client would.
        for (int& fd : m_Fillers) {
            fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            if (fd >= 0)
                (void)::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        }
    }
    ~DroppingPort()
    {
        for (const int fd : m_Fillers)
            if (fd >= 0)
                ::close(fd);
        if (m_nListen >= 0)
            ::close(m_nListen);
    }
    DroppingPort(const DroppingPort&) = delete;
    DroppingPort& operator=(const DroppingPort&) = delete;

    int Port() const { return m_nPort; }
    bool Ok() const { return m_nListen >= 0; }

private:
    int m_nPort = 0;
    int m_nListen = -1;
    int m_Fillers[3] = {-1, -1, -1};
};

}  // namespace kxtest
