// The sending side of the agent's console connection. Messages are queued
// whole and written by a thread of the connection's own, so no thread of a
// run writes to the socket itself. The queue is bounded: a message that
// finds it full waits for room, as long as the console takes what is sent.
// A console that takes nothing for the stall time (the kernel accepts no
// byte and acknowledges none of those it holds) is lost: the connection
// ends. Once a stop is under way, the outcome of the stop is not queued
// behind what the console does not take: a log message or result text that
// the console has not taken within the grace of the stop (or of its
// queueing, when later) is left out, and one that finds no room waits for
// it only for a short while after the stop. A console that keeps reading
// loses nothing; the users of a stopping run never wait long on a slow
// console.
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
    // How long, once a stop is under way, the console has to take a message
    // that may be left out: time for a console that keeps reading to take
    // all the agent may hold for it, while the test's threads still end
    // well within the 10 seconds the agent gives them after a stop.
    static constexpr int kStopGraceMs = 4000;
    // How long, once a stop is under way, a message that may be left out
    // waits for room.
    static constexpr int kStopWaitMs = 2000;
    // Bytes the system may hold that it has not begun to send: what a slow
    // console has yet to read stays in the queue, where a stop can leave it out.
    static constexpr int kUnsentBytes = 16 << 10;

    // The runner's reports and the session's own messages always go; log
    // messages and result texts may be left out while a test stops.
    enum class Kind { Report, Log, Result };

    // What was left out: the log messages (the agent's log keeps them) and
    // the result texts with the result pages in them (those are lost).
    struct LeftOut {
        long long logs = 0;
        long long results = 0;
        long long pages = 0;
        bool Any() const { return logs > 0 || results > 0; }
    };

    explicit ConsoleSender(size_t maxQueued = kDefaultMaxQueued);
    ~ConsoleSender();
    ConsoleSender(const ConsoleSender&) = delete;
    ConsoleSender& operator=(const ConsoleSender&) = delete;

    // Starts sending on fd, which the sender owns from now on. false (fd
    // closed) when no thread can be had for it.
    bool Open(int fd, int stallTimeoutMs);
    // Ends the connection at once; what is queued is dropped.
    void Close();

    // Queues a line; pages counts the result pages of a result text. Waits
    // while the queue is full; a message that may be left out waits, once a
    // stop is under way, no longer than kStopWaitMs after the stop. false
    // when the line was not queued (no connection, or left out).
    bool Send(const std::string& line, Kind kind, long long pages = 0);
    // Waits until every message queued now that may be left out has gone
    // to the console or been left out (within the grace, while a stop is
    // under way; at once otherwise).
    void Settle();
    // Waits until the console has everything queued (the system holds
    // nothing it has not acknowledged), the connection ended, or the console
    // took nothing for the stall time.
    void Drain();

    // A stop is under way (or over: a new test began).
    void SetStopping(bool stopping);
    // What was left out since the last call.
    LeftOut TakeLeftOut();
    // The console took nothing for the stall time; the connection ended.
    bool Stalled() const { return m_bStalled.load(); }

private:
    typedef std::chrono::steady_clock Clock;

    struct Entry {
        std::string line;
        Kind kind;
        long long pages;
        Clock::time_point queued;
    };

    static bool MayBeLeftOut(const Entry& entry) { return entry.kind != Kind::Report; }

    void Write();
    // Under the lock: waits for the next line the writer may write and
    // takes it; false when the writer is to end.
    bool TakeLocked(std::unique_lock<std::mutex>& lock, std::string& line);
    // Writes the line whole; false when the connection ended.
    bool WriteLine(const std::string& line);
    // Under m_Lock: a line of size bytes took the console that long.
    void PaceLocked(size_t size, Clock::duration took);
    // Bytes the system holds that the console has not acknowledged.
    int Unacknowledged() const;
    // Under m_Lock: the writer ends the connection.
    void EndLocked();
    // Under m_Lock: whether the line may be queued now.
    bool FitsLocked(size_t size) const;
    // Under m_Lock: when, during a stop, the console must have taken the
    // message that may be left out.
    Clock::time_point DueLocked(const Entry& entry) const;
    // Under m_Lock: leaves out the queued messages that are past due.
    void LeaveOutOverdueLocked();
    void CountLeftOutLocked(Kind kind, long long pages);
    // Under m_Lock, on the writer: whether the line at the front is begun.
    // During a stop, one that may be left out and is longer than the system
    // holds unsent is begun only when the console, at its pace, takes it
    // and what the system holds by its due time.
    bool BeginsLocked(const Entry& entry) const;
    bool Idle() const { return m_Queue.empty() && !m_bWriting; }

    const size_t m_nMaxQueued;
    int m_nFd;
    Clock::duration m_StallTimeout;
    std::thread m_Writer;

    std::mutex m_Lock;
    std::condition_variable m_Work;      // a line was queued, or the writer is to end
    std::condition_variable m_Room;      // a line went out or was left out, or the connection ended
    std::deque<Entry> m_Queue;           // lines waiting for the writer
    bool m_bWriting;                     // the writer has taken a line and writes it
    size_t m_nQueued;                    // bytes waiting or being written
    size_t m_nMayBeLeftOut;              // waiting lines that may be left out
    bool m_bOpen;
    bool m_bStopping;
    Clock::time_point m_StopStart;
    LeftOut m_LeftOut;
    // The console's pace as the writer saw it: the bytes of the lines
    // written over the time they took, the recent ones weighing most.
    double m_dPacedBytes;
    double m_dPacedSeconds;
    std::atomic<bool> m_bQuit;
    std::atomic<bool> m_bStalled;
};

}  // namespace kxagent
