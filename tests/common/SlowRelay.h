// A loopback relay of the test's own that holds one direction of its
// connections as a slow network link does: by default the server's answers
// (what a client sends goes on to the server as it comes, and what the
// server sends comes back in small pieces at a set rate for each
// connection), or else what the clients send. The slowed side's writes then
// wait as they would over such a link. It knows no protocol: every
// connection (a cancel request's too) is relayed the same way.
#pragma once

#include "LoopbackListener.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace kxtest {

class SlowRelay {
public:
    enum class Slowed {
        ServerToClient,   // the server's answers
        ClientToServer,   // what the clients send
    };

    // bytesPerSecond: the rate of the slowed direction on each connection,
    // sent in pieces of at most chunk bytes. A client whose sends are slowed
    // sees the link's rate at once: the relay's side of its connection holds
    // few of its bytes unread.
    SlowRelay(const std::string& host, const std::string& port, size_t bytesPerSecond, size_t chunk = 1024,
              Slowed slowed = Slowed::ServerToClient)
        : m_szHost(host), m_szPort(port), m_nRate(std::max<size_t>(bytesPerSecond, 1)),
          m_nChunk(std::max<size_t>(chunk, 1)), m_Slowed(slowed),
          m_Listener(
              "the slow relay", [this](LoopbackListener::Socket& client) { Relay(client); },
              slowed == Slowed::ClientToServer ? kClientReceiveBuffer : 0)
    {
    }
    ~SlowRelay() { Close(); }
    SlowRelay(const SlowRelay&) = delete;
    SlowRelay& operator=(const SlowRelay&) = delete;

    std::string Port() const { return m_Listener.Port(); }
    // Connections accepted so far.
    int Accepted() const { return m_Listener.Accepted(); }
    // Bytes of the slowed direction relayed so far, on all connections.
    long long Relayed() const
    {
        std::lock_guard<std::mutex> guard(m_EachLock);
        long long all = 0;
        for (const long long n : m_Each)
            all += n;
        return all;
    }
    // The bytes of the slowed direction relayed so far on each of the n
    // connections that relayed the most: the least of them (0 while fewer
    // than n connections came). A wait for each of a test's users to be
    // that far does not count one user's bytes for another's.
    long long RelayedOnEachOf(size_t n) const
    {
        std::vector<long long> each;
        {
            std::lock_guard<std::mutex> guard(m_EachLock);
            each = m_Each;
        }
        if (n == 0 || each.size() < n)
            return 0;
        std::nth_element(each.begin(), each.begin() + static_cast<long>(n - 1), each.end(), std::greater<long long>());
        return each[n - 1];
    }

    // Ends every connection and stops listening: a client that still waits
    // sees its connection end.
    void Close() { m_Listener.Close(); }

    // The first bytes of each connection's slowed direction go at full
    // speed, the rest at the rate: a test whose first exchange is large
    // waits only for what it slows. Set before connections come.
    void FullSpeedFor(long long bytes) { m_nFullSpeed = bytes; }

    // Each connection's slowed direction stops after that many bytes until
    // Release, which lets the rest go at full speed: a test has the last
    // part of an answer come at a moment of its choosing, whatever the
    // machine's speed. Set before connections come.
    void HoldAfter(long long bytes) { m_nHold = bytes; }
    void Release() { m_bReleased = true; }

    // From now on a connection the server does not take is closed at once,
    // as a forwarder whose far end is down does, instead of failing the
    // test: for a server that goes and comes back.
    void AllowServerDown() { m_bServerMayBeDown = true; }

private:
    typedef std::chrono::steady_clock Clock;

    // What the kernel holds unread of a client whose sends are slowed.
    static constexpr int kClientReceiveBuffer = 16384;

    // Relays one connection until either end closes it. The slowed side's
    // bytes are read only as the rate allows, so that the rest waits in its
    // socket.
    void Relay(LoopbackListener::Socket& client)
    {
        const LoopbackListener::Socket server(m_Listener, ConnectTcp(m_szHost, m_szPort));
        if (server.Fd() < 0) {
            if (!m_bServerMayBeDown)
                ADD_FAILURE() << "the slow relay could not reach " << m_szHost << ":" << m_szPort;
            return;
        }
        const bool answers = m_Slowed == Slowed::ServerToClient;
        const int slowFrom = answers ? server.Fd() : client.Fd(), slowTo = answers ? client.Fd() : server.Fd();
        size_t connection = 0;
        {
            std::lock_guard<std::mutex> guard(m_EachLock);
            connection = m_Each.size();
            m_Each.push_back(0);
        }
        std::vector<char> buffer(std::max<size_t>(m_nChunk, 16384));
        Clock::time_point next = Clock::now();
        for (;;) {
            const Clock::time_point now = Clock::now();
            const bool held = Held(Relayed(connection));
            const bool due = now >= next && !held;
            // A slowed side not due is left out of the poll, its hang-up too;
            // a held one is looked at again now and then for its release.
            pollfd fds[2] = {{slowTo, POLLIN, 0}, {due ? slowFrom : -1, POLLIN, 0}};
            const int wait =
                held  ? 10
                : due ? -1
                      : static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count()) + 1;
            if (::poll(fds, 2, wait) < 0)
                continue;
            if (fds[0].revents && Forward(slowTo, slowFrom, buffer.data(), buffer.size()) <= 0)
                return;
            if (fds[1].revents) {
                const long long relayed = Relayed(connection);
                const bool full = relayed < m_nFullSpeed || m_bReleased;
                size_t piece = m_bReleased ? buffer.size()
                               : full ? std::min<size_t>(buffer.size(), static_cast<size_t>(m_nFullSpeed - relayed))
                                      : m_nChunk;
                if (!m_bReleased && m_nHold > 0)
                    piece = std::min<size_t>(piece, static_cast<size_t>(m_nHold - relayed));
                const ssize_t n = Forward(slowFrom, slowTo, buffer.data(), piece);
                if (n <= 0)
                    return;
                {
                    std::lock_guard<std::mutex> guard(m_EachLock);
                    m_Each[connection] += n;
                }
                // A piece sent a little late does not slow the rate down.
                if (full || now - next > std::chrono::milliseconds(50))
                    next = now;
                if (!full)
                    next += std::chrono::microseconds(static_cast<long long>(n) * 1000000 /
                                                      static_cast<long long>(m_nRate));
            }
        }
    }

    long long Relayed(size_t connection) const
    {
        std::lock_guard<std::mutex> guard(m_EachLock);
        return m_Each[connection];
    }
    bool Held(long long relayed) const { return m_nHold > 0 && relayed >= m_nHold && !m_bReleased; }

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
    Slowed m_Slowed;
    mutable std::mutex m_EachLock;
    std::vector<long long> m_Each;   // relayed on each connection, in the order they came
    std::atomic<bool> m_bServerMayBeDown{false};
    std::atomic<long long> m_nFullSpeed{0};
    std::atomic<long long> m_nHold{0};      // 0: nothing held
    std::atomic<bool> m_bReleased{false};
    LoopbackListener m_Listener;    // last: its threads use the members above
};

}  // namespace kxtest
