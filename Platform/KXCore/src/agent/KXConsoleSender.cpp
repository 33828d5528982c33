#include "KXConsoleSender.h"

#include <algorithm>
#include <cerrno>
#include <iterator>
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
    : m_nMaxQueued(maxQueued), m_nFd(-1), m_StallTimeout(std::chrono::seconds(30)), m_nReportBytes(0),
      m_bReportOut(false), m_nLastTicket(0), m_nFirstTicket(1), m_nWrittenTicket(0), m_nBulkBytes(0), m_bWriting(false), m_nPiece(0), m_bInFlight(false), m_bCut(false),
      m_bOpen(false), m_bStopping(false), m_ResultWait(Clock::duration::zero()), m_bQuit(false), m_bStalled(false)
{
}

ConsoleSender::~ConsoleSender() { Close(); }

bool ConsoleSender::Open(int fd, int stallTimeoutMs, std::string aliveLine)
{
    Close();
    std::lock_guard<std::mutex> guard(m_Lock);
    m_nFd = fd;
    m_StallTimeout = std::chrono::milliseconds(stallTimeoutMs);
    m_AliveLine = std::move(aliveLine);
    m_LastWritten = Clock::now();
    m_bOpen = fd >= 0;
    m_bQuit = false;
    m_bStalled = false;
    m_nFirstTicket = m_nLastTicket + 1;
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
    m_Reports.clear();
    m_nReportBytes = 0;
    m_Bulk.clear();
    m_nBulkBytes = 0;
    m_Current = Entry();
    m_bWriting = false;
}

bool ConsoleSender::FitsLocked(Kind kind, size_t size) const
{
    if (!m_bOpen)
        return true;
    if (kind == Kind::Report)
        return (m_Reports.empty() && !m_bReportOut) || m_nReportBytes + size <= m_nMaxQueued;
    return (m_Bulk.empty() && !m_bWriting) || m_nBulkBytes + size <= m_nMaxQueued;
}

ConsoleSender::Clock::time_point ConsoleSender::DueLocked(Clock::time_point made) const
{
    return std::max(made, m_StopStart) + std::chrono::milliseconds(kStopGraceMs);
}

void ConsoleSender::CountLeftOutLocked(Kind kind)
{
    if (kind == Kind::Log)
        ++m_LeftOut.logs;
    else
        ++m_LeftOut.pages;
}

bool ConsoleSender::CurrentOpenLocked() const
{
    // A message in its last piece is as good as taken: it ends with it.
    return m_bWriting && !m_bCut && !(m_bInFlight && m_Current.LastPiece(m_nPiece));
}

ConsoleSender::Clock::time_point ConsoleSender::OldestOpenLocked() const
{
    Clock::time_point oldest = Clock::time_point::max();
    if (CurrentOpenLocked())
        oldest = m_Current.made;
    // One that waited for room may be older than the current one.
    if (!m_Bulk.empty())
        oldest = std::min(oldest, m_Bulk.front().made);
    return oldest;
}

void ConsoleSender::LeaveOutOverdueLocked()
{
    if (!m_bStopping)
        return;
    const Clock::time_point now = Clock::now();
    if (CurrentOpenLocked() && DueLocked(m_Current.made) <= now) {
        // The message ends after the piece being written, or at once; the
        // rest of it is no longer waiting.
        const size_t end = m_bInFlight ? m_Current.PieceEnd(m_nPiece) : m_Current.PieceBegin(m_nPiece);
        m_nBulkBytes -= m_Current.line.size() - end;
        m_bCut = true;
        CountLeftOutLocked(m_Current.kind);
        m_Room.notify_all();
    }
    // Due times grow along the queue.
    const auto due = std::find_if(m_Bulk.begin(), m_Bulk.end(),
                                  [&](const Entry& e) { return DueLocked(e.made) > now; });
    if (due == m_Bulk.begin())
        return;
    for (auto e = m_Bulk.begin(); e != due; ++e) {
        CountLeftOutLocked(e->kind);
        m_nBulkBytes -= e->line.size();
    }
    m_Bulk.erase(m_Bulk.begin(), due);
    m_Room.notify_all();
}

ConsoleSender::Ticket ConsoleSender::SendReport(std::string line, Room room)
{
    std::unique_lock<std::mutex> lock(m_Lock);
    if (room == Room::Wait)
        m_Room.wait(lock, [&] { return FitsLocked(Kind::Report, line.size()); });
    if (!m_bOpen)
        return 0;
    m_nReportBytes += line.size();
    m_Reports.push_back({std::move(line), ++m_nLastTicket});
    m_Work.notify_one();
    return m_nLastTicket;
}

bool ConsoleSender::Written(Ticket ticket) const
{
    std::lock_guard<std::mutex> guard(m_Lock);
    return ticket >= m_nFirstTicket && ticket <= m_nWrittenTicket;
}

bool ConsoleSender::Send(std::string line, Kind kind, Cuts cuts)
{
    if (kind == Kind::Report)
        return SendReport(std::move(line)) != 0;
    std::unique_lock<std::mutex> lock(m_Lock);
    const Clock::time_point made = Clock::now();
    LeaveOutOverdueLocked();
    bool waited = false;
    while (!FitsLocked(kind, line.size())) {
        waited = true;
        if (!m_bStopping) {
            m_Room.wait(lock);
            continue;
        }
        // Past its due time without room, it is left out.
        if (Clock::now() >= DueLocked(made))
            break;
        m_Room.wait_until(lock, DueLocked(made));
        LeaveOutOverdueLocked();
    }
    if (waited && kind == Kind::Result)
        m_ResultWait += Clock::now() - made;
    if (!m_bOpen)
        return false;
    if (m_bStopping && Clock::now() >= DueLocked(made)) {
        CountLeftOutLocked(kind);
        return false;
    }
    m_nBulkBytes += line.size();
    // In the order of making: one that waited for room keeps its due time,
    // ahead of those made while it waited.
    auto at = m_Bulk.end();
    while (at != m_Bulk.begin() && std::prev(at)->made > made)
        --at;
    m_Bulk.insert(at, Entry{std::move(line), kind, std::move(cuts), made});
    m_Work.notify_one();
    return true;
}

bool ConsoleSender::Settle()
{
    std::unique_lock<std::mutex> lock(m_Lock);
    // Bulk sent later is not waited for.
    const Clock::time_point mark = Clock::now();
    for (;;) {
        LeaveOutOverdueLocked();
        const Clock::time_point oldest = OldestOpenLocked();
        if (!m_bOpen || oldest > mark)
            return m_bOpen;
        // A stop that comes meanwhile bounds the wait.
        if (m_bStopping)
            m_Room.wait_until(lock, DueLocked(oldest));
        else
            m_Room.wait(lock);
    }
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

void ConsoleSender::SetStopping(bool stopping, Clock::time_point moment)
{
    std::lock_guard<std::mutex> guard(m_Lock);
    if (stopping && !m_bStopping)
        m_StopStart = moment;
    // A stop over leaves nothing for the next test to count.
    if (!stopping)
        m_LeftOut = LeftOut();
    m_bStopping = stopping;
    m_Room.notify_all();
}

ConsoleSender::Clock::duration ConsoleSender::TakeResultWait()
{
    std::lock_guard<std::mutex> guard(m_Lock);
    const Clock::duration taken = m_ResultWait;
    m_ResultWait = Clock::duration::zero();
    return taken;
}

ConsoleSender::LeftOut ConsoleSender::TakeLeftOut()
{
    std::lock_guard<std::mutex> guard(m_Lock);
    const LeftOut taken = m_LeftOut;
    m_LeftOut = LeftOut();
    return taken;
}

void ConsoleSender::Write()
{
    std::unique_lock<std::mutex> lock(m_Lock);
    while (WaitForWorkLocked(lock)) {
        // The tail of a message cut short goes before any report: the
        // console has begun the message, and the outcome must not come
        // inside it.
        const bool report = !m_Reports.empty() && !(m_bWriting && m_bCut);
        const bool written = !HasWorkLocked()  ? WriteAliveLocked(lock)
                             : report          ? WriteReportLocked(lock)
                                               : WriteBulkLocked(lock);
        if (!written) {
            EndLocked();
            return;
        }
    }
}

bool ConsoleSender::WaitForWorkLocked(std::unique_lock<std::mutex>& lock)
{
    const auto ready = [&] { return m_bQuit.load() || HasWorkLocked(); };
    for (;;) {
        if (m_AliveLine.empty())
            m_Work.wait(lock, ready);
        else if (!m_Work.wait_until(lock, m_LastWritten + std::chrono::milliseconds(kAliveMs), ready))
            return true;
        if (m_bQuit)
            return false;
        if (!m_Reports.empty() || m_bWriting)
            return true;
        LeaveOutOverdueLocked();
        if (!m_Bulk.empty())
            return true;
    }
}

bool ConsoleSender::WriteReportLocked(std::unique_lock<std::mutex>& lock)
{
    const QueuedReport report = std::move(m_Reports.front());
    m_Reports.pop_front();
    m_bReportOut = true;
    lock.unlock();
    const bool written = WriteBytes(report.line.data(), report.line.size());
    lock.lock();
    m_bReportOut = false;
    m_nReportBytes -= report.line.size();
    if (written)
        m_nWrittenTicket = report.ticket;
    m_Room.notify_all();
    return written;
}

bool ConsoleSender::WriteAliveLocked(std::unique_lock<std::mutex>& lock)
{
    lock.unlock();
    const bool written = WriteBytes(m_AliveLine.data(), m_AliveLine.size());
    lock.lock();
    return written;
}

bool ConsoleSender::WriteBulkLocked(std::unique_lock<std::mutex>& lock)
{
    if (!m_bWriting) {
        // The message stays counted as queued until it is written.
        m_Current = std::move(m_Bulk.front());
        m_Bulk.pop_front();
        m_bWriting = true;
        m_nPiece = 0;
        m_bCut = false;
    }
    const bool cut = m_bCut;
    const size_t from = m_Current.PieceBegin(m_nPiece);
    const size_t to = cut ? from : m_Current.PieceEnd(m_nPiece);
    // The tail ends a message begun; one cut before its first byte is not
    // sent at all.
    const std::string& tail = m_Current.cuts.tail;
    const char* data = cut ? tail.data() : m_Current.line.data() + from;
    const size_t size = cut ? (from > 0 ? tail.size() : 0) : to - from;
    m_bInFlight = true;
    lock.unlock();
    const bool written = WriteBytes(data, size);
    lock.lock();
    m_bInFlight = false;
    if (!written)
        return false;
    if (!cut)
        m_nBulkBytes -= to - from;
    if (cut || m_Current.LastPiece(m_nPiece)) {
        m_bWriting = false;
        m_Current = Entry();
    } else {
        ++m_nPiece;
        LeaveOutOverdueLocked();
    }
    m_Room.notify_all();
    return true;
}

bool ConsoleSender::WriteBytes(const char* data, size_t size)
{
    size_t sent = 0;
    bool waiting = false;
    Clock::time_point since;
    int unacknowledged = 0;
    while (sent < size) {
        if (m_bQuit)
            return false;
        const ssize_t n = ::send(m_nFd, data + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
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
    m_LastWritten = Clock::now();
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
    m_bWriting = false;
    m_Current = Entry();
    m_Reports.clear();
    m_nReportBytes = 0;
    m_Bulk.clear();
    m_nBulkBytes = 0;
    m_Room.notify_all();
}

}  // namespace kxagent
