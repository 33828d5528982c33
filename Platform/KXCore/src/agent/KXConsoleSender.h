// The sending side of the agent's console connection. Messages are queued
// whole and written by a thread of the connection's own, so no thread of a
// run writes to the socket itself. The queue is bounded: a message that
// finds it full waits for room, as long as the console takes what is sent.
// A console that takes nothing for the stall time (the kernel accepts no
// byte and acknowledges none of those it holds) is lost: the connection
// ends. Once a stop is under way, log messages and result texts are kept
// only up to a small amount, so the outcome of the stop is not queued
// behind what came before it: those already queued beyond that amount are
// left out, and a new one waits for room within it only for a short grace.
// The users of a stopping run never wait on a slow console.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace kxagent {

class ConsoleSender {
public:
    static constexpr size_t kDefaultMaxQueued = 4u << 20;
    static constexpr int kStopGraceMs = 2000;
    // Bytes of log messages and result texts queued while a stop is under way.
    static constexpr size_t kStopKeptBytes = 16u << 10;
    // Bytes the system may hold that it has not begun to send: what a slow
    // console has yet to read stays in the queue, where a stop can leave it out.
    static constexpr int kUnsentBytes = 16 << 10;

    explicit ConsoleSender(size_t maxQueued = kDefaultMaxQueued);
    ~ConsoleSender();
    ConsoleSender(const ConsoleSender&) = delete;
    ConsoleSender& operator=(const ConsoleSender&) = delete;

    // Starts sending on fd, which the sender owns from now on. false (fd
    // closed) when no thread can be had for it.
    bool Open(int fd, int stallTimeoutMs);
    // Ends the connection at once; what is queued is dropped.
    void Close();

    // Queues a line. Waits while the queue is full; a message that may be
    // left out waits, once a stop is under way, no longer than the stop's
    // grace. false when the line was not queued (no connection, or left out).
    bool Send(const std::string& line, bool mayBeLeftOut);
    // Waits until the console has everything queued (the system holds
    // nothing it has not acknowledged), the connection ended, or the console
    // took nothing for the stall time.
    void Drain();

    // A stop is under way (or over: a new test began). When it begins, the
    // queued messages that may be left out are kept up to kStopKeptBytes.
    void SetStopping(bool stopping);
    // Messages left out since the last call.
    long long TakeLeftOut() { return m_nLeftOut.exchange(0); }
    // The console took nothing for the stall time; the connection ended.
    bool Stalled() const { return m_bStalled.load(); }

private:
    typedef std::chrono::steady_clock Clock;

    struct Entry {
        std::string line;
        bool mayBeLeftOut;
    };

    void Write();
    // Writes the line whole; false when the connection ended.
    bool WriteLine(const std::string& line);
    // Bytes the system holds that the console has not acknowledged.
    int Unacknowledged() const;
    // Under m_Lock: the writer ends the connection.
    void EndLocked();
    // Under m_Lock: leaves out the queued messages that may be left out
    // beyond the first kStopKeptBytes of them.
    void TrimLocked();
    // Under m_Lock: whether the line may be queued now.
    bool FitsLocked(size_t size, bool mayBeLeftOut) const;
    bool Idle() const { return m_Queue.empty() && !m_bWriting; }

    const size_t m_nMaxQueued;
    int m_nFd;
    Clock::duration m_StallTimeout;
    std::thread m_Writer;

    std::mutex m_Lock;
    std::condition_variable m_Work;      // a line was queued, or the writer is to end
    std::condition_variable m_Room;      // a line went out, or the connection ended
    std::deque<Entry> m_Queue;           // lines waiting for the writer
    bool m_bWriting;                     // the writer has taken a line and writes it
    size_t m_nQueued;                    // bytes waiting or being written
    size_t m_nMayBeLeftOut;              // bytes of the waiting lines that may be left out
    bool m_bOpen;
    bool m_bStopping;
    Clock::time_point m_StopGraceEnd;
    std::atomic<bool> m_bQuit;
    std::atomic<bool> m_bStalled;
    std::atomic<long long> m_nLeftOut;
};

}  // namespace kxagent
