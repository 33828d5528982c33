/*
 * Plays the agent's end of the connection to a console: JSON messages, one per line, over a
 * loopback TCP socket. Connect opens the socket and can send the hello; sending goes through
 * SendBytes, and Read gathers received bytes in m_Input and cuts them into lines, which WaitFor
 * filters by type. Flush, Unread and ConsoleHolds ask the kernel how many bytes are still under
 * way, which the messages themselves do not show.
 */
#include "E2EFakeAgent.h"

#include "E2EProcess.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>

#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace e2e {

FakeAgent::~FakeAgent() { Close(); }

void FakeAgent::Close()
{
    if (m_nSocket >= 0)
        ::close(m_nSocket);
    // With -1 a second Close does nothing, and the other methods see that there is no connection.
    // Lines already in m_Input can still be read.
    m_nSocket = -1;
}

// Waits until the kernel has no sent byte left unacknowledged. Acknowledged means that the
// console's socket has the bytes, not that the console has read them. A connection in state
// TCP_CLOSE ends the wait too, as no acknowledgement can come any more.
bool FakeAgent::Flush(int timeoutMs)
{
    return e2e::WaitFor(
        [this] {
            int unacknowledged = 0;
            tcp_info info{};
            socklen_t size = sizeof info;
            return m_nSocket >= 0 &&
                   ((::ioctl(m_nSocket, SIOCOUTQ, &unacknowledged) == 0 && unacknowledged == 0) ||
                    (::getsockopt(m_nSocket, IPPROTO_TCP, TCP_INFO, &info, &size) == 0 && info.tcpi_state == TCP_CLOSE));
        },
        timeoutMs);
}

// Counts what waits in the socket only; bytes that Read has already moved to m_Input are not in
// it.
size_t FakeAgent::Unread() const
{
    int unread = 0;
    return m_nSocket >= 0 && ::ioctl(m_nSocket, FIONREAD, &unread) == 0 && unread > 0 ? static_cast<size_t>(unread) : 0;
}

// Bytes in the send queue of the console's socket: written by the console, not yet acknowledged by
// this end. Both ends are on this machine, so the kernel's table lists the console's socket as
// well. The result is 0 too if no entry is found.
size_t FakeAgent::ConsoleHolds() const
{
    sockaddr_in own{}, console{};
    socklen_t ownLength = sizeof own, consoleLength = sizeof console;
    if (m_nSocket < 0 || ::getsockname(m_nSocket, reinterpret_cast<sockaddr*>(&own), &ownLength) != 0 ||
        ::getpeername(m_nSocket, reinterpret_cast<sockaddr*>(&console), &consoleLength) != 0)
        return 0;
    // The console's end: its port local, ours remote.
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);
    while (std::getline(table, line)) {
        unsigned local = 0, remote = 0;
        unsigned long held = 0;
        // The ports are in hex. The starred fields are skipped and not counted, so 3 means that
        // both ports and the send queue were read.
        if (std::sscanf(line.c_str(), " %*u: %*x:%x %*x:%x %*x %lx:%*x", &local, &remote, &held) == 3 &&
            local == ntohs(console.sin_port) && remote == ntohs(own.sin_port))
            return held;
    }
    return 0;
}

bool FakeAgent::Connect(int port, bool sayHello, int pid, const std::string& behindHello)
{
    m_nSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Set before the connection, it bounds the window the agent offers.
    if (m_nSocket >= 0 && m_nReceiveBytes > 0)
        ::setsockopt(m_nSocket, SOL_SOCKET, SO_RCVBUF, &m_nReceiveBytes, sizeof m_nReceiveBytes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    // The hello and behindHello go out as one text, so the console can receive both in a single
    // read. Without sayHello, behindHello is not sent.
    return m_nSocket >= 0 && ::connect(m_nSocket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
           (!sayHello ||
            SendBytes(nlohmann::json{{"type", "hello"}, {"version", "fake"}, {"host", "fake-agent"}, {"pid", pid}}.dump() +
                      "\n" + behindHello));
}

bool FakeAgent::Send(const nlohmann::json& message) { return SendBytes(message.dump() + "\n"); }

bool FakeAgent::SendBytes(const std::string& line)
{
    size_t sent = 0;
    while (m_nSocket >= 0 && sent < line.size()) {
        // A console that takes nothing for this long would keep the test
        // for good.
        pollfd p{m_nSocket, POLLOUT, 0};
        if (::poll(&p, 1, 30000) <= 0)
            return false;
        // Room for some bytes need not be room for the whole line: without MSG_DONTWAIT a long
        // line could block here, past the limit of the poll. MSG_NOSIGNAL turns a closed
        // connection into an error instead of a signal that ends the test.
        const ssize_t n = ::send(m_nSocket, line.data() + sent, line.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        if (n < 0 && errno != EINTR)
            return false;
        if (n > 0)
            sent += static_cast<size_t>(n);
    }
    return m_nSocket >= 0;
}

// Lines already buffered are served first, even with no time left. A line that is no JSON still
// counts as read and gives a discarded value. With {"a":1}, a line end and {"b" buffered, the
// first object is returned and {"b" stays for the next call.
bool FakeAgent::Read(nlohmann::json& message, int timeoutMs, bool* closed)
{
    if (closed)
        *closed = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const size_t end = m_Input.find('\n');
        if (end != std::string::npos) {
            message = nlohmann::json::parse(m_Input.substr(0, end), nullptr, false);
            m_Input.erase(0, end + 1);
            return true;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{m_nSocket, POLLIN, 0};
        if (m_nSocket < 0 || left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            return false;
        char buffer[65536];
        const ssize_t n = ::recv(m_nSocket, buffer, sizeof buffer, 0);
        if (n <= 0) {
            if (closed)
                *closed = true;
            return false;
        }
        m_Input.append(buffer, static_cast<size_t>(n));
    }
}

bool FakeAgent::Pending(int timeoutMs, bool* closed)
{
    if (closed)
        *closed = false;
    // Part of a line is enough, so true does not promise that Read finds a whole message.
    if (!m_Input.empty())
        return true;
    pollfd p{m_nSocket, POLLIN, 0};
    if (m_nSocket < 0 || ::poll(&p, 1, timeoutMs) <= 0)
        return false;
    // Readable is data or the end of the connection: a peek tells which.
    char byte;
    const ssize_t n = ::recv(m_nSocket, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n > 0)
        return true;
    if (closed)
        *closed = n == 0 || (errno != EAGAIN && errno != EINTR);
    return false;
}

// Each success counts as exactly 1 ms: 10 runs with 2 failures give 8 successes, a sum of 8000000
// ns and the histogram [1780, 8]. With no success the times are 0 and the histogram is empty.
nlohmann::json TimingEntry(int job, int count, int failures)
{
    const int ok = count - failures;
    // The bucket of 1 ms.
    const nlohmann::json histogram = ok > 0 ? nlohmann::json{1780, ok} : nlohmann::json::array();
    return {{"job", job},
            {"count", count},
            {"failures", failures},
            {"sum_ns", ok * 1000000LL},
            {"min_ns", ok ? 1000000 : 0},
            {"max_ns", ok ? 1000000 : 0},
            {"response_sum_ns", ok * 1000000LL},
            {"histogram", histogram}};
}

nlohmann::json TimingsMessage(const nlohmann::json& jobs, const nlohmann::json& totals)
{
    // The totals must hold elapsed_s: reading a const object does not add a missing key.
    return {{"type", "timings"}, {"end_s", totals["elapsed_s"]}, {"jobs", jobs}, {"totals", totals}};
}

// Messages of other types are read and dropped on the way, and all of them share one deadline.
// After a failure, message may hold the last one dropped.
bool FakeAgent::WaitFor(const std::string& type, nlohmann::json& message, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (!Read(message, static_cast<int>(left.count()), nullptr))
            return false;
        if (message.is_object() && message.value("type", "") == type)
            return true;
    }
}

}  // namespace e2e
