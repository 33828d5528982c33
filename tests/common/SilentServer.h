// A loopback TCP server of the test's own for connections that hang: it
// accepts every connection and never answers it. Optionally it relays the
// first connections to a real server, so that a connection made through it
// works while the connections made later (a cancel request's, say) hang;
// Silence turns it into a server that goes silent mid-conversation.
#pragma once

#include "LoopbackTcp.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace kxtest {

class SilentServer {
public:
    // relayed: how many connections, from the first, go on to host:port.
    explicit SilentServer(int relayed = 0, const std::string& host = std::string(),
                          const std::string& port = std::string())
        : m_nRelayed(relayed), m_szHost(host), m_szPort(port), m_nAccepted(0)
    {
        m_nListen = ListenOnLoopback(m_nPort);
        if (m_nListen < 0 || ::pipe(m_Wake) != 0) {
            ADD_FAILURE() << "the silent server could not listen";
            return;
        }
        m_Thread = std::thread([this] { Serve(); });
    }
    ~SilentServer() { Close(); }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    std::string Port() const { return std::to_string(m_nPort); }
    // Connections accepted so far, relayed ones included.
    int Accepted() const { return m_nAccepted.load(); }

    // From now on nothing is relayed either way and every new connection is
    // held silent; the connections stay open.
    void Silence()
    {
        m_bSilent.store(true);
        Wake(kRepoll);
    }

    // Closes every connection and stops listening: a client that still
    // waits sees its connection end.
    void Close()
    {
        if (m_Thread.joinable()) {
            Wake(kEnd);
            m_Thread.join();
        }
        for (int fd : m_Open)
            ::close(fd);
        m_Open.clear();
        for (int* fd : {&m_nListen, &m_Wake[0], &m_Wake[1]})
            if (*fd >= 0) {
                ::close(*fd);
                *fd = -1;
            }
    }

private:
    static const char kEnd = 0, kRepoll = 1;

    void Wake(char why)
    {
        if (::write(m_Wake[1], &why, 1) != 1)
            ADD_FAILURE() << "the silent server could not be woken";
    }

    // Accepts, relays and holds connections until woken to end.
    void Serve()
    {
        std::vector<std::pair<int, int>> relays;     // client, server
        for (;;) {
            relays.erase(std::remove_if(relays.begin(), relays.end(), [](const auto& r) { return r.first < 0; }),
                         relays.end());
            if (m_bSilent.load())
                relays.clear();    // their sockets stay open in m_Open
            std::vector<pollfd> fds{{m_Wake[0], POLLIN, 0}, {m_nListen, POLLIN, 0}};
            for (const auto& relay : relays) {
                fds.push_back({relay.first, POLLIN, 0});
                fds.push_back({relay.second, POLLIN, 0});
            }
            if (::poll(fds.data(), fds.size(), -1) < 0)
                continue;
            if (fds[0].revents) {
                char why = kEnd;
                if (::read(m_Wake[0], &why, 1) != 1 || why == kEnd)
                    return;
                continue;
            }
            if (fds[1].revents & POLLIN)
                Accept(relays);
            for (size_t i = 2; i < fds.size(); ++i)
                if (fds[i].revents && relays[(i - 2) / 2].first >= 0)
                    Forward(fds[i].fd, relays[(i - 2) / 2]);
        }
    }

    void Accept(std::vector<std::pair<int, int>>& relays)
    {
        const int client = ::accept(m_nListen, nullptr, nullptr);
        if (client < 0)
            return;
        m_Open.push_back(client);
        if (m_nAccepted++ >= m_nRelayed || m_bSilent.load())
            return;    // held silent
        const int server = ConnectTcp(m_szHost, m_szPort);
        if (server < 0) {
            ADD_FAILURE() << "the silent server could not reach " << m_szHost << ":" << m_szPort;
            return;
        }
        m_Open.push_back(server);
        relays.emplace_back(client, server);
    }

    // Copies what arrived on from to the other end of its pair; when one
    // end closed, shuts both down and marks the pair dropped.
    void Forward(int from, std::pair<int, int>& relay)
    {
        const int to = from == relay.first ? relay.second : relay.first;
        char buffer[16384];
        const ssize_t n = ::read(from, buffer, sizeof buffer);
        for (ssize_t sent = 0; n > 0 && sent < n;) {
            const ssize_t w = ::write(to, buffer + sent, static_cast<size_t>(n - sent));
            if (w <= 0)
                break;
            sent += w;
        }
        if (n > 0)
            return;
        ::shutdown(relay.first, SHUT_RDWR);
        ::shutdown(relay.second, SHUT_RDWR);
        relay = std::make_pair(-1, -1);
    }

    int m_nRelayed;
    std::string m_szHost, m_szPort;
    int m_nListen = -1;
    int m_nPort = 0;
    int m_Wake[2] = {-1, -1};
    std::atomic<int> m_nAccepted;
    std::atomic<bool> m_bSilent{false};
    std::vector<int> m_Open;       // every accepted and upstream socket, closed by Close
    std::thread m_Thread;
};

}  // namespace kxtest
