#include "KXConsoleSender.h"

#include <algorithm>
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
    : m_nMaxQueued(maxQueued), m_nFd(-1), m_StallTimeout(std::chrono::seconds(30)), m_nQueued(0), m_nMayBeLeftOut(0),
      m_bWriting(false), m_nPiece(0), m_bInFlight(false), m_bCut(false), m_bOpen(false), m_bStopping(false),
      m_bQuit(false), m_bStalled(false)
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
    m_Current = Entry();
    m_bWriting = false;
    m_nQueued = 0;
    m_nMayBeLeftOut = 0;
}

bool ConsoleSender::FitsLocked(size_t size) const
{
    return !m_bOpen || Idle() || m_nQueued + size <= m_nMaxQueued;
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
    // A line in its last piece is as good as taken: it ends with it.
    return m_bWriting && MayBeLeftOut(m_Current) && !m_bCut && !(m_bInFlight && m_Current.LastPiece(m_nPiece));
}

void ConsoleSender::LeaveOutOverdueLocked()
{
    if (!m_bStopping)
        return;
    const Clock::time_point now = Clock::now();
    if (CurrentOpenLocked() && DueLocked(m_Current.made) <= now) {
        // The line ends after the piece being written, or at once; the
        // rest of it is no longer waiting.
        const size_t end = m_bInFlight ? m_Current.PieceEnd(m_nPiece) : m_Current.PieceBegin(m_nPiece);
        m_nQueued -= m_Current.line.size() - end;
        m_bCut = true;
        CountLeftOutLocked(m_Current.kind);
        m_Room.notify_all();
    }
    if (m_nMayBeLeftOut == 0)
        return;
    // Due times grow along the queue: the messages past due are among
    // those ahead of the first one still due.
    auto due = std::find_if(m_Queue.begin(), m_Queue.end(),
                            [&](const Entry& e) { return MayBeLeftOut(e) && DueLocked(e.made) > now; });
    auto kept = std::stable_partition(m_Queue.begin(), due, [](const Entry& e) { return !MayBeLeftOut(e); });
    if (kept == due)
        return;
    for (auto e = kept; e != due; ++e) {
        CountLeftOutLocked(e->kind);
        m_nQueued -= e->line.size();
        --m_nMayBeLeftOut;
    }
    m_Queue.erase(kept, due);
    m_Room.notify_all();
}

bool ConsoleSender::Send(std::string line, Kind kind, Cuts cuts)
{
    std::unique_lock<std::mutex> lock(m_Lock);
    const Clock::time_point made = Clock::now();
    const bool mayBeLeftOut = kind != Kind::Report;
    LeaveOutOverdueLocked();
    while (!FitsLocked(line.size())) {
        if (!mayBeLeftOut || !m_bStopping) {
            m_Room.wait(lock);
            continue;
        }
        // What is ahead of it is due earlier: by its own due time the
        // console has taken that or it is left out, and so is this one.
        if (Clock::now() >= DueLocked(made))
            break;
        m_Room.wait_until(lock, DueLocked(made));
        LeaveOutOverdueLocked();
    }
    if (!m_bOpen)
        return false;
    if (mayBeLeftOut && m_bStopping && Clock::now() >= DueLocked(made)) {
        CountLeftOutLocked(kind);
        return false;
    }
    m_nQueued += line.size();
    Clock::time_point stamp = made;
    if (mayBeLeftOut) {
        ++m_nMayBeLeftOut;
        // Due times grow along the queue: one that waited for room while a
        // later one went ahead takes that one's. The reports, which are
        // never left out, have no say in it.
        m_LastMade = std::max(made, m_LastMade);
        stamp = m_LastMade;
    }
    m_Queue.push_back(Entry{std::move(line), kind, std::move(cuts), stamp});
    m_Work.notify_one();
    return true;
}

void ConsoleSender::Settle()
{
    std::unique_lock<std::mutex> lock(m_Lock);
    LeaveOutOverdueLocked();
    if (!m_bStopping)
        return;
    // Each message is decided by its due time; the last one sent by now is
    // due last. Those sent later are not waited for.
    Clock::time_point end = m_bWriting ? m_Current.made : Clock::time_point();
    const auto last = std::find_if(m_Queue.rbegin(), m_Queue.rend(), MayBeLeftOut);
    if (last != m_Queue.rend())
        end = last->made;
    end = DueLocked(end);
    while (m_bOpen && (m_nMayBeLeftOut > 0 || CurrentOpenLocked()) && Clock::now() < end)
        m_Room.wait_until(lock, end);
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

void ConsoleSender::SetStopping(bool stopping, Clock::time_point moment)
{
    std::lock_guard<std::mutex> guard(m_Lock);
    if (stopping && !m_bStopping)
        m_StopStart = moment;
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

bool ConsoleSender::TakeLocked(std::unique_lock<std::mutex>& lock)
{
    for (;;) {
        m_Work.wait(lock, [&] { return m_bQuit.load() || !m_Queue.empty(); });
        if (m_bQuit)
            return false;
        LeaveOutOverdueLocked();
        if (m_Queue.empty())
            continue;
        // The line stays counted as queued until it is written.
        m_Current = std::move(m_Queue.front());
        m_Queue.pop_front();
        if (MayBeLeftOut(m_Current))
            --m_nMayBeLeftOut;
        m_bWriting = true;
        m_nPiece = 0;
        m_bCut = false;
        m_Room.notify_all();
        return true;
    }
}

bool ConsoleSender::WriteCurrentLocked(std::unique_lock<std::mutex>& lock)
{
    for (;;) {
        const bool cut = m_bCut;
        const size_t from = m_Current.PieceBegin(m_nPiece);
        const size_t to = cut ? from : m_Current.PieceEnd(m_nPiece);
        // The tail ends a line begun; one cut before its first byte is not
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
        if (cut)
            return true;
        m_nQueued -= to - from;
        m_Room.notify_all();
        if (m_Current.LastPiece(m_nPiece))
            return true;
        ++m_nPiece;
        LeaveOutOverdueLocked();
    }
}

void ConsoleSender::Write()
{
    std::unique_lock<std::mutex> lock(m_Lock);
    while (TakeLocked(lock)) {
        if (!WriteCurrentLocked(lock)) {
            EndLocked();
            return;
        }
        m_bWriting = false;
        m_Current = Entry();
        m_Room.notify_all();
    }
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
    m_Queue.clear();
    m_nQueued = 0;
    m_nMayBeLeftOut = 0;
    m_Room.notify_all();
}

}  // namespace kxagent
