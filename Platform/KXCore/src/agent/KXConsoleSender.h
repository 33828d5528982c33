// The sending side of the agent's console connection. Messages are queued
// whole and written by a thread of the connection's own, so no thread of a
// run writes to the socket itself. The queue is bounded: a message that
// finds it full waits for room, as long as the console takes what is sent.
// A console that takes nothing for the stall time (the kernel accepts no
// byte and acknowledges none of those it holds) is lost: the connection
// ends. Once a stop is under way, the outcome of the stop is not queued
// behind what the console does not take: a log message or result text has
// its due time, the grace after the stop (or after its making, when later).
// One the console has not taken by then is left out and counted: one still
// queued or waiting for room is not sent, a result line begun is cut short
// after the piece being written. Nothing else is left out, so a console
// that keeps reading loses nothing, and the users of a stopping run wait
// on the console no longer than the grace.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kxagent {

class ConsoleSender {
public:
    typedef std::chrono::steady_clock Clock;

    static constexpr size_t kDefaultMaxQueued = 4u << 20;
    // How long, once a stop is under way, the console has to take a message
    // that may be left out: time for a console that keeps reading to take
    // all the agent may hold for it, while the test's threads still end
    // well within the 10 seconds the agent gives them after a stop.
    static constexpr int kStopGraceMs = 4000;
    // Bytes the system may hold that it has not begun to send: what a slow
    // console has yet to read stays with the sender, where a stop can leave
    // it out.
    static constexpr int kUnsentBytes = 16 << 10;

    // The runner's reports and the session's own messages always go; log
    // messages and result texts may be left out while a test stops.
    enum class Kind { Report, Log, Result };

    // Where the writer may end a line early: at any of the offsets
    // (ascending, inside the line), writing tail in place of the rest.
    struct Cuts {
        std::vector<size_t> at;
        std::string tail;
    };

    // What was left out: the log messages (the agent's log keeps them) and
    // the result texts, a result page each (those are lost).
    struct LeftOut {
        long long logs = 0;
        long long pages = 0;
        bool Any() const { return logs > 0 || pages > 0; }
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

    // Queues a line. Waits while the queue is full; a message that may be
    // left out waits, once a stop is under way, no longer than its due
    // time. false when the line was not queued (no connection, or left out).
    bool Send(std::string line, Kind kind, Cuts cuts = Cuts());
    // Waits until every message sent by now that may be left out has gone
    // to the console or been left out (by their due times, while a stop is
    // under way; at once otherwise).
    void Settle();
    // Waits until the console has everything queued (the system holds
    // nothing it has not acknowledged), the connection ended, or the console
    // took nothing for the stall time.
    void Drain();

    // A stop is under way since its moment (or over: a new test began).
    void SetStopping(bool stopping, Clock::time_point moment = Clock::now());
    // What was left out since the last call.
    LeftOut TakeLeftOut();
    // The console took nothing for the stall time; the connection ended.
    bool Stalled() const { return m_bStalled.load(); }

private:

    struct Entry {
        std::string line;
        Kind kind = Kind::Report;
        Cuts cuts;
        // When it was sent; never earlier than an entry queued before it,
        // so due times grow along the queue.
        Clock::time_point made;

        // Where piece k of the line begins and ends; the pieces run
        // between its cuts.
        size_t PieceBegin(size_t k) const { return k == 0 ? 0 : cuts.at[k - 1]; }
        size_t PieceEnd(size_t k) const { return k < cuts.at.size() ? cuts.at[k] : line.size(); }
        bool LastPiece(size_t k) const { return k == cuts.at.size(); }
    };

    static bool MayBeLeftOut(const Entry& entry) { return entry.kind != Kind::Report; }

    void Write();
    // Under the lock: waits for the next line the writer may write and
    // makes it the current one; false when the writer is to end.
    bool TakeLocked(std::unique_lock<std::mutex>& lock);
    // Under the lock, released while bytes go out: writes the current line
    // piece by piece, or up to where it is cut and then its tail. false
    // when the connection ended.
    bool WriteCurrentLocked(std::unique_lock<std::mutex>& lock);
    // Writes the bytes whole; false when the connection ended.
    bool WriteBytes(const char* data, size_t size);
    // Bytes the system holds that the console has not acknowledged.
    int Unacknowledged() const;
    // Under m_Lock: the writer ends the connection.
    void EndLocked();
    // Under m_Lock: whether the line may be queued now.
    bool FitsLocked(size_t size) const;
    // Under m_Lock: when, during a stop, the console must have taken a
    // message made then that may be left out.
    Clock::time_point DueLocked(Clock::time_point made) const;
    // Under m_Lock: whether the current line is one that may be left out
    // and whose fate is open (it is neither cut nor in its last piece).
    bool CurrentOpenLocked() const;
    // Under m_Lock: leaves out the queued messages that are past due and
    // cuts the current line when it is.
    void LeaveOutOverdueLocked();
    void CountLeftOutLocked(Kind kind);
    bool Idle() const { return m_Queue.empty() && !m_bWriting; }

    const size_t m_nMaxQueued;
    int m_nFd;
    Clock::duration m_StallTimeout;
    std::thread m_Writer;

    std::mutex m_Lock;
    std::condition_variable m_Work;      // a line was queued, or the writer is to end
    std::condition_variable m_Room;      // bytes went out or were left out, or the connection ended
    std::deque<Entry> m_Queue;           // lines waiting for the writer
    size_t m_nQueued;                    // bytes waiting or being written
    size_t m_nMayBeLeftOut;              // waiting lines that may be left out
    Clock::time_point m_LastMade;        // of the last line queued that may be left out
    // The line the writer has taken: its piece m_nPiece is being written
    // when m_bInFlight is set, else it is next.
    bool m_bWriting;
    Entry m_Current;
    size_t m_nPiece;
    bool m_bInFlight;
    bool m_bCut;                         // the tail follows the piece in flight, or comes next
    bool m_bOpen;
    bool m_bStopping;
    Clock::time_point m_StopStart;
    LeftOut m_LeftOut;
    std::atomic<bool> m_bQuit;
    std::atomic<bool> m_bStalled;
};

}  // namespace kxagent
