// A loopback relay of the test's own that holds a server's answers as a slow
// network link does: what a client sends goes on to the server as it comes,
// and what the server sends comes back in small pieces at a set rate for
// each connection. The server's writes then wait as they would over such a
// link. It knows no protocol: every connection (a cancel request's too) is
// relayed the same way.
#pragma once

#include "LoopbackTcp.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace kxtest {

class SlowRelay {
public:
    // bytesPerSecond: the rate of the server's answers on each connection,
    // sent in pieces of at most chunk bytes.
    SlowRelay(const std::string& host, const std::string& port, size_t bytesPerSecond, size_t chunk = 1024)
        : m_szHost(host), m_szPort(port), m_nRate(std::max<size_t>(bytesPerSecond, 1)),
          m_nChunk(std::max<size_t>(chunk, 1))
    {
        m_Listen.fd = ListenOnLoopback(m_nPort);
        if (m_Listen.fd < 0 || ::pipe(m_Wake) != 0) {
            ADD_FAILURE() << "the slow relay could not listen";
            return;
        }
        m_Listener = std::thread([this] { Listen(); });
    }
    ~SlowRelay() { Close(); }
    SlowRelay(const SlowRelay&) = delete;
    SlowRelay& operator=(const SlowRelay&) = delete;

    std::string Port() const { return std::to_string(m_nPort); }
    // Connections accepted so far.
    int Accepted() const { return m_nAccepted.load(); }

    // Ends every connection and stops listening: a client that still waits
    // sees its connection end.
    void Close()
    {
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            m_bClosing = true;
            for (int fd : m_Open)
                ::shutdown(fd, SHUT_RDWR);
        }
        if (m_Listener.joinable()) {
            if (::write(m_Wake[1], "x", 1) != 1)
                ADD_FAILURE() << "the slow relay could not be woken";
            m_Listener.join();
        }
        for (std::thread& relay : m_Relays)
            relay.join();
        m_Relays.clear();
        for (int* fd : {&m_Wake[0], &m_Wake[1]})
            if (*fd >= 0) {
                ::close(*fd);
                *fd = -1;
            }
    }

private:
    typedef std::chrono::steady_clock Clock;

    struct Socket {
        int fd = -1;
        Socket() = default;
        explicit Socket(int f) : fd(f) {}
        ~Socket()
        {
            if (fd >= 0)
                ::close(fd);
        }
        Socket(const Socket&) = delete;
        Socket& operator=(const Socket&) = delete;
    };

    // A socket of a relay, where Close shuts it down while it lives.
    struct Tracked {
        Tracked(SlowRelay& relay, int fd) : owner(relay), socket(fd)
        {
            if (socket.fd >= 0)
                owner.Track(socket.fd);
        }
        ~Tracked()
        {
            if (socket.fd >= 0)
                owner.Untrack(socket.fd);
        }
        Tracked(const Tracked&) = delete;
        Tracked& operator=(const Tracked&) = delete;
        SlowRelay& owner;
        Socket socket;
    };

    // Accepts connections until woken, each relayed on a thread of its own.
    void Listen()
    {
        for (;;) {
            pollfd fds[2] = {{m_Wake[0], POLLIN, 0}, {m_Listen.fd, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0)
                continue;
            if (fds[0].revents)
                return;
            const int client = ::accept(m_Listen.fd, nullptr, nullptr);
            if (client >= 0) {
                ++m_nAccepted;
                m_Relays.emplace_back([this, client] { Relay(client); });
            }
        }
    }

    void Track(int fd)
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Open.insert(fd);
        if (m_bClosing)
            ::shutdown(fd, SHUT_RDWR);
    }
    void Untrack(int fd)
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Open.erase(fd);
    }

    // Relays one connection until either end closes it. The server's bytes
    // are read only as the rate allows, so that the rest waits in its
    // socket.
    void Relay(int fd)
    {
        const Tracked client(*this, fd);
        const Tracked server(*this, ConnectTcp(m_szHost, m_szPort));
        if (server.socket.fd < 0) {
            ADD_FAILURE() << "the slow relay could not reach " << m_szHost << ":" << m_szPort;
            return;
        }
        std::vector<char> buffer(std::max<size_t>(m_nChunk, 16384));
        Clock::time_point next = Clock::now();
        for (;;) {
            const Clock::time_point now = Clock::now();
            const bool due = now >= next;
            // A server not due is left out of the poll, its hang-up too.
            pollfd fds[2] = {{client.socket.fd, POLLIN, 0}, {due ? server.socket.fd : -1, POLLIN, 0}};
            const int wait =
                due ? -1
                    : static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count()) + 1;
            if (::poll(fds, 2, wait) < 0)
                continue;
            if (fds[0].revents && !Forward(client.socket.fd, server.socket.fd, buffer.data(), buffer.size()))
                return;
            if (fds[1].revents) {
                const ssize_t n = Forward(server.socket.fd, client.socket.fd, buffer.data(), m_nChunk);
                if (n <= 0)
                    return;
                // A piece sent a little late does not slow the rate down.
                if (now - next > std::chrono::milliseconds(50))
                    next = now;
                next += std::chrono::microseconds(static_cast<long long>(n) * 1000000 / static_cast<long long>(m_nRate));
            }
        }
    }

    // Reads up to size bytes from one socket and writes them to the other;
    // the bytes relayed, 0 or less when either end closed.
    static ssize_t Forward(int from, int to, char* buffer, size_t size)
    {
        const ssize_t n = ::read(from, buffer, size);
        for (ssize_t sent = 0; n > 0 && sent < n;) {
            const ssize_t w = ::send(to, buffer + sent, static_cast<size_t>(n - sent), MSG_NOSIGNAL);
            if (w <= 0)
                return -1;
            sent += w;
        }
        return n;
    }

    std::string m_szHost, m_szPort;
    size_t m_nRate, m_nChunk;
    Socket m_Listen;
    int m_nPort = 0;
    int m_Wake[2] = {-1, -1};
    std::atomic<int> m_nAccepted{0};
    std::mutex m_Lock;
    bool m_bClosing = false;
    std::set<int> m_Open;              // sockets of the relays, shut down by Close
    std::thread m_Listener;
    std::vector<std::thread> m_Relays;  // touched by the listener until it ends
};

}  // namespace kxtest
