// The console's end of the agent connection: a listening socket and a
// connection that sends and receives lines.
#pragma once

#include <string>

namespace zrvconsole {

class Listener {
public:
    Listener() = default;
    ~Listener();
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    // Port 0 takes a free port. false with error set on failure.
    bool Listen(const std::string& address, int port, std::string& error);
    int Port() const { return m_nPort; }
    // Waits up to timeoutMs for an agent; the connected socket, or -1.
    int Accept(int timeoutMs, std::string& error);

private:
    int m_nFd = -1;
    int m_nPort = 0;
};

class LineConnection {
public:
    explicit LineConnection(int fd) : m_nFd(fd) {}
    ~LineConnection();
    LineConnection(const LineConnection&) = delete;
    LineConnection& operator=(const LineConnection&) = delete;

    bool Send(const std::string& line);
    enum Status { Line, Timeout, Closed };
    // The next line without its line end, in time linear in the bytes
    // received however many lines a block holds.
    Status ReadLine(std::string& line, int timeoutMs);

private:
    int m_nFd;
    std::string m_Buffer;
    size_t m_nStart = 0;      // first byte not handed out
    size_t m_nScanned = 0;    // [m_nStart, m_nScanned) holds no line end
};

}  // namespace zrvconsole
