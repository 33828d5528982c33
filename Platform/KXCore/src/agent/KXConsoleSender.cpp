#include "KXConsoleSender.h"

#include <cerrno>
#include <system_error>

#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kxagent {

namespace {

// How often a writer whose line finds no room looks again: a reading
// console frees room without the socket signalling it (that waits for a
// third of the buffer).
const int kLookAgainMs = 50;

}  // namespace

ConsoleSender::ConsoleSender(size_t maxQueued)
    : m_nMaxQueued(maxQueued), m_nFd(-1), m_StallTimeout(std::chrono::seconds(30)), m_bWriting(false), m_nQueued(0),
      m_nMayBeLeftOut(0), m_bOpen(false), m_bStopping(false), m_bQuit(false), m_bStalled(false), m_nLeftOut(0)
{
}

ConsoleSender::~ConsoleSender() { Close(); }

bool ConsoleSender::Open(int fd, int stallTimeoutMs)
{
    Close();
    std::lock_guard<std::mutex> guard(m_Lock);
    m_nFd = fd;
    m_StallTimeout = std::chrono::milliseconds(stallTimeoutMs);
    m_bOpen = fd >= 0;
    m_bQuit = false;
    m_bStalled = false;
    if (!m_bOpen)
        return false;
    // Not a TCP connection in every test; then nothing is bounded.
    const int unsent = kUnsentBytes;
    ::setsockopt(m_nFd, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &unsent, sizeof unsent);
    try {
        m_Writer = std::thread([this] { Write(); });
    } catch (const std::exception&) {
        ::close(m_nFd);
        m_nFd = -1;
        m_bOpen = false;
        return false;
    }
    return true;
}

void ConsoleSender::Close()
{
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        m_bOpen = false;
        m_bQuit = true;
        m_Work.notify_all();
        m_Room.notify_all();
    }
    if (m_Writer.joinable())
        m_Writer.join();
    std::lock_guard<std::mutex> guard(m_Lock);
    if (m_nFd >= 0)
        ::close(m_nFd);
    m_nFd = -1;
    m_Queue.clear();
    m_bWriting = false;
    m_nQueued = 0;
    m_nMayBeLeftOut = 0;
}

bool ConsoleSender::FitsLocked(size_t size, bool mayBeLeftOut) const
{
    if (!m_bOpen)
        return true;
    if (mayBeLeftOut && m_bStopping && m_nMayBeLeftOut + size > kStopKeptBytes)
        return false;
    return Idle() || m_nQueued + size <= m_nMaxQueued;
}

bool ConsoleSender::Send(const std::string& line, bool mayBeLeftOut)
{
    std::unique_lock<std::mutex> lock(m_Lock);
    while (!FitsLocked(line.size(), mayBeLeftOut)) {
        if (!mayBeLeftOut || !m_bStopping) {
            m_Room.wait(lock);
        } else if (line.size() <= kStopKeptBytes && Clock::now() < m_StopGraceEnd) {
            m_Room.wait_until(lock, m_StopGraceEnd);
        } else {
            ++m_nLeftOut;
            return false;
        }
    }
    if (!m_bOpen)
        return false;
    m_Queue.push_back(Entry{line, mayBeLeftOut});
    m_nQueued += line.size();
    if (mayBeLeftOut)
        m_nMayBeLeftOut += line.size();
    m_Work.notify_one();
    return true;
}

void ConsoleSender::Drain()
{
    {
        std::unique_lock<std::mutex> lock(m_Lock);
        m_Room.wait(lock, [&] { return !m_bOpen || Idle(); });
        if (!m_bOpen)
            return;
    }
    // What the system still holds must reach the console before the
    // connection closes: a connection closed on a console that reads
    // slowly may be dropped with it. The same stall rule bounds the wait.
    int held = Unacknowledged();
    Clock::time_point since = Clock::now();
    while (held > 0 && Clock::now() - since < m_StallTimeout) {
        {
            std::lock_guard<std::mutex> guard(m_Lock);
            if (!m_bOpen)
                return;
        }
        // A connection the console has closed or reset is done with.
        pollfd p{m_nFd, 0, 0};
        if (::poll(&p, 1, kLookAgainMs) > 0 && (p.revents & (POLLERR | POLLHUP)))
            return;
        const int now = Unacknowledged();
        if (now < held)
            since = Clock::now();
        held = now;
    }
}

void ConsoleSender::SetStopping(bool stopping)
{
    std::lock_guard<std::mutex> guard(m_Lock);
    if (stopping && !m_bStopping) {
        m_StopGraceEnd = Clock::now() + std::chrono::milliseconds(kStopGraceMs);
        m_bStopping = true;
        TrimLocked();
    }
    m_bStopping = stopping;
    m_Room.notify_all();
}

void ConsoleSender::TrimLocked()
{
    std::deque<Entry> kept;
    size_t keptBytes = 0;
    bool full = false;
    for (Entry& entry : m_Queue) {
        if (entry.mayBeLeftOut) {
            full = full || keptBytes + entry.line.size() > kStopKeptBytes;
            if (full) {
                m_nQueued -= entry.line.size();
                ++m_nLeftOut;
                continue;
            }
            keptBytes += entry.line.size();
        }
        kept.push_back(std::move(entry));
    }
    m_Queue.swap(kept);
    m_nMayBeLeftOut = keptBytes;
}

void ConsoleSender::Write()
{
    for (;;) {
        std::string line;
        {
            std::unique_lock<std::mutex> lock(m_Lock);
            m_Work.wait(lock, [&] { return m_bQuit.load() || !m_Queue.empty(); });
            if (m_bQuit)
                return;
            // The line stays counted as queued until it is written.
            Entry& entry = m_Queue.front();
            line.swap(entry.line);
            if (entry.mayBeLeftOut)
                m_nMayBeLeftOut -= line.size();
            m_Queue.pop_front();
            m_bWriting = true;
            m_Room.notify_all();
        }
        const bool written = WriteLine(line);
        std::lock_guard<std::mutex> guard(m_Lock);
        m_bWriting = false;
        if (!written) {
            EndLocked();
            return;
        }
        m_nQueued -= line.size();
        m_Room.notify_all();
    }
}

bool ConsoleSender::WriteLine(const std::string& line)
{
    size_t sent = 0;
    bool waiting = false;
    Clock::time_point since;
    int unacknowledged = 0;
    while (sent < line.size()) {
        if (m_bQuit)
            return false;
        const ssize_t n = ::send(m_nFd, line.data() + sent, line.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            waiting = false;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            return false;
        // No room: the console is judged by what it takes, not by when the
        // socket reports room.
        const int now = Unacknowledged();
        if (!waiting || now < unacknowledged) {
            waiting = true;
            since = Clock::now();
        }
        unacknowledged = now;
        if (Clock::now() - since >= m_StallTimeout) {
            m_bStalled = true;
            return false;
        }
        pollfd p{m_nFd, POLLOUT, 0};
        ::poll(&p, 1, kLookAgainMs);
    }
    return true;
}

int ConsoleSender::Unacknowledged() const
{
    int bytes = 0;
    return ::ioctl(m_nFd, SIOCOUTQ, &bytes) == 0 ? bytes : 0;
}

void ConsoleSender::EndLocked()
{
    // The connection itself ends (the toolkit's descriptor shares it), so
    // the agent's main thread sees it lost and the console sees it closed.
    ::shutdown(m_nFd, SHUT_RDWR);
    m_bOpen = false;
    m_Queue.clear();
    m_nQueued = 0;
    m_nMayBeLeftOut = 0;
    m_Room.notify_all();
}

}  // namespace kxagent
