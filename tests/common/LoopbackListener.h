// The listening side of the tests' own relays (a TLS front, a slow link): a
// socket on a free port of 127.0.0.1 that serves each connection it accepts
// on a thread of its own. Close ends every connection, shutting down the
// sockets the connections' threads keep tracked, and joins the threads.
#pragma once

#include "LoopbackTcp.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace kxtest {

class LoopbackListener {
public:
    // A socket of a connection's thread: shut down by Close while it lives,
    // closed when it goes.
    class Socket {
    public:
        Socket(LoopbackListener& owner, int fd) : m_Owner(owner), m_nFd(fd)
        {
            if (m_nFd >= 0)
                m_Owner.Track(m_nFd);
        }
        ~Socket()
        {
            if (m_nFd < 0)
                return;
            m_Owner.Untrack(m_nFd);
            ::close(m_nFd);
        }
        Socket(const Socket&) = delete;
        Socket& operator=(const Socket&) = delete;
        int Fd() const { return m_nFd; }

    private:
        LoopbackListener& m_Owner;
        int m_nFd;
    };

    // serve runs for each connection, with SIGPIPE blocked (a write to a
    // client that went away fails instead of ending the test); what names
    // the server in failures. receiveBuffer: the bytes the kernel holds
    // unread of each connection, from its first byte on (0: the system's
    // default, which grows as the server reads).
    LoopbackListener(std::string what, std::function<void(Socket& client)> serve, int receiveBuffer = 0)
        : m_szWhat(std::move(what)), m_Serve(std::move(serve))
    {
        m_nListen = ListenOnLoopback(m_nPort);
        // Accepted connections take it from the listening socket, their
        // window scale too.
        if (m_nListen >= 0 && receiveBuffer > 0 &&
            ::setsockopt(m_nListen, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer) != 0)
            ADD_FAILURE() << m_szWhat << " could not set its receive buffer";
        if (m_nListen < 0 || ::pipe(m_Wake) != 0) {
            ADD_FAILURE() << m_szWhat << " could not listen";
            return;
        }
        m_Listener = std::thread([this] { Listen(); });
    }
    ~LoopbackListener() { Close(); }
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    std::string Port() const { return std::to_string(m_nPort); }
    // Connections accepted so far.
    int Accepted() const { return m_nAccepted.load(); }
    const std::string& What() const { return m_szWhat; }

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
                ADD_FAILURE() << m_szWhat << " could not be woken";
            m_Listener.join();
        }
        for (std::thread& connection : m_Connections)
            connection.join();
        m_Connections.clear();
        for (int* fd : {&m_nListen, &m_Wake[0], &m_Wake[1]})
            if (*fd >= 0) {
                ::close(*fd);
                *fd = -1;
            }
    }

private:
    // Accepts connections until woken, each served on a thread of its own.
    void Listen()
    {
        for (;;) {
            pollfd fds[2] = {{m_Wake[0], POLLIN, 0}, {m_nListen, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0)
                continue;
            if (fds[0].revents)
                return;
            const int client = ::accept(m_nListen, nullptr, nullptr);
            if (client >= 0) {
                ++m_nAccepted;
                m_Connections.emplace_back([this, client] { Serve(client); });
            }
        }
    }

    void Serve(int fd)
    {
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        Socket client(*this, fd);
        m_Serve(client);
    }

    // Keeps the socket where Close shuts it down (at once once closing).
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

    std::string m_szWhat;
    std::function<void(Socket& client)> m_Serve;
    int m_nListen = -1;
    int m_nPort = 0;
    int m_Wake[2] = {-1, -1};
    std::atomic<int> m_nAccepted{0};
    std::mutex m_Lock;
    bool m_bClosing = false;
    std::set<int> m_Open;                   // sockets of the connections, shut down by Close
    std::thread m_Listener;
    std::vector<std::thread> m_Connections;  // touched by the listener until it ends
};

}  // namespace kxtest
