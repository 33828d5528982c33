#include "KXConsoleSender.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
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
// A line counts half as much in the console's pace once this many more
// bytes were written after it.
const double kPaceHalfBytes = 64 * 1024;

}  // namespace

ConsoleSender::ConsoleSender(size_t maxQueued)
    : m_nMaxQueued(maxQueued), m_nFd(-1), m_StallTimeout(std::chrono::seconds(30)), m_bWriting(false), m_nQueued(0),
      m_nMayBeLeftOut(0), m_bOpen(false), m_bStopping(false), m_dPacedBytes(0.0), m_dPacedSeconds(0.0), m_bQuit(false),
      m_bStalled(false)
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
    m_dPacedBytes = m_dPacedSeconds = 0.0;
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

bool ConsoleSender::FitsLocked(size_t size) const
{
    return !m_bOpen || Idle() || m_nQueued + size <= m_nMaxQueued;
}

ConsoleSender::Clock::time_point ConsoleSender::DueLocked(const Entry& entry) const
{
    return std::max(entry.queued, m_StopStart) + std::chrono::milliseconds(kStopGraceMs);
}

void ConsoleSender::CountLeftOutLocked(Kind kind, long long pages)
{
    if (kind == Kind::Log) {
        ++m_LeftOut.logs;
    } else {
        ++m_LeftOut.results;
        m_LeftOut.pages += pages;
    }
}

void ConsoleSender::LeaveOutOverdueLocked()
{
    if (!m_bStopping || m_nMayBeLeftOut == 0)
        return;
    // Due times grow along the queue: the messages past due are among
    // those ahead of the first one still due.
    const Clock::time_point now = Clock::now();
    auto due = std::find_if(m_Queue.begin(), m_Queue.end(),
                            [&](const Entry& e) { return MayBeLeftOut(e) && DueLocked(e) > now; });
    auto kept = std::stable_partition(m_Queue.begin(), due, [](const Entry& e) { return !MayBeLeftOut(e); });
    if (kept == due)
        return;
    for (auto e = kept; e != due; ++e) {
        CountLeftOutLocked(e->kind, e->pages);
        m_nQueued -= e->line.size();
        --m_nMayBeLeftOut;
    }
    m_Queue.erase(kept, due);
    m_Room.notify_all();
}

bool ConsoleSender::Send(const std::string& line, Kind kind, long long pages)
{
    std::unique_lock<std::mutex> lock(m_Lock);
    const bool mayBeLeftOut = kind != Kind::Report;
    LeaveOutOverdueLocked();
    while (!FitsLocked(line.size())) {
        const Clock::time_point waitEnd = m_StopStart + std::chrono::milliseconds(kStopWaitMs);
        if (!mayBeLeftOut || !m_bStopping) {
            m_Room.wait(lock);
        } else if (Clock::now() < waitEnd) {
            m_Room.wait_until(lock, waitEnd);
            LeaveOutOverdueLocked();
        } else {
            CountLeftOutLocked(kind, pages);
            return false;
        }
    }
    if (!m_bOpen)
        return false;
    m_Queue.push_back(Entry{line, kind, pages, Clock::now()});
    m_nQueued += line.size();
    if (mayBeLeftOut)
        ++m_nMayBeLeftOut;
    m_Work.notify_one();
    return true;
}

void ConsoleSender::Settle()
{
    std::unique_lock<std::mutex> lock(m_Lock);
    LeaveOutOverdueLocked();
    if (!m_bStopping || m_nMayBeLeftOut == 0)
        return;
    // Each message is decided by its due time; the last one queued now is
    // due last. Those queued later are not waited for.
    const auto last = std::find_if(m_Queue.rbegin(), m_Queue.rend(), MayBeLeftOut);
    const Clock::time_point end = DueLocked(*last);
    while (m_bOpen && m_nMayBeLeftOut > 0 && Clock::now() < end) {
        const auto next = std::find_if(m_Queue.begin(), m_Queue.end(), MayBeLeftOut);
        m_Room.wait_until(lock, std::min(end, DueLocked(*next)));
        LeaveOutOverdueLocked();
    }
    // Those due at the end are past due now.
    LeaveOutOverdueLocked();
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
    if (stopping && !m_bStopping)
        m_StopStart = Clock::now();
    m_bStopping = stopping;
    m_Room.notify_all();
}

ConsoleSender::LeftOut ConsoleSender::TakeLeftOut()
{
    std::lock_guard<std::mutex> guard(m_Lock);
    const LeftOut taken = m_LeftOut;
    m_LeftOut = LeftOut();
    return taken;
}

bool ConsoleSender::BeginsLocked(const Entry& entry) const
{
    if (!m_bStopping || !MayBeLeftOut(entry) || entry.line.size() <= static_cast<size_t>(kUnsentBytes) ||
        m_dPacedBytes <= 0.0)
        return true;
    const double bytes = static_cast<double>(entry.line.size()) + Unacknowledged();
    const std::chrono::duration<double> needed(bytes * m_dPacedSeconds / m_dPacedBytes);
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(needed) <= DueLocked(entry);
}

bool ConsoleSender::TakeLocked(std::unique_lock<std::mutex>& lock, std::string& line)
{
    for (;;) {
        m_Work.wait(lock, [&] { return m_bQuit.load() || !m_Queue.empty(); });
        if (m_bQuit)
            return false;
        LeaveOutOverdueLocked();
        if (m_Queue.empty())
            continue;
        Entry& entry = m_Queue.front();
        const bool begins = BeginsLocked(entry);
        if (begins) {
            // The line stays counted as queued until it is written.
            line.swap(entry.line);
            m_bWriting = true;
        } else {
            CountLeftOutLocked(entry.kind, entry.pages);
            m_nQueued -= entry.line.size();
        }
        if (MayBeLeftOut(entry))
            --m_nMayBeLeftOut;
        m_Queue.pop_front();
        m_Room.notify_all();
        if (begins)
            return true;
    }
}

void ConsoleSender::Write()
{
    for (;;) {
        std::string line;
        {
            std::unique_lock<std::mutex> lock(m_Lock);
            if (!TakeLocked(lock, line))
                return;
        }
        const Clock::time_point begun = Clock::now();
        const bool written = WriteLine(line);
        std::lock_guard<std::mutex> guard(m_Lock);
        m_bWriting = false;
        if (!written) {
            EndLocked();
            return;
        }
        PaceLocked(line.size(), Clock::now() - begun);
        m_nQueued -= line.size();
        m_Room.notify_all();
    }
}

void ConsoleSender::PaceLocked(size_t size, Clock::duration took)
{
    const double k = std::exp2(-static_cast<double>(size) / kPaceHalfBytes);
    m_dPacedBytes = m_dPacedBytes * k + static_cast<double>(size);
    m_dPacedSeconds = m_dPacedSeconds * k + std::chrono::duration<double>(took).count();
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
