// The sending side of the agent's console connection. Messages are queued
// whole and written by a thread of the connection's own, so no thread of a
// run writes to the socket itself. There are two kinds of traffic: the
// run's reports (started, progress, timings, the outcome), small and never
// left out, and bulk (log messages and result texts), which may travel in
// pieces, a whole line each. A report waits behind no more than the piece of
// bulk being written: the writer takes the reports waiting before each
// piece. Each kind has its bound; a message that finds its kind's bound
// reached waits for room, as long as the console takes what is sent. A
// console that takes nothing for the stall time (the kernel accepts no
// byte and acknowledges none of those it holds) is lost: the connection
// ends. A connection on which nothing was written for a second carries a
// line that says the agent is alive, so the console can tell a silent
// agent from a busy one.
//
// Once a stop is under way, bulk has its due time: the grace after the
// stop, or after its making when later. What the console has not taken by
// then is left out and counted: a message still queued or waiting for room
// is not sent, one begun is ended after the piece being written. Nothing
// else is left out, so a console that keeps reading loses nothing, and the
// users of a stopping run wait on the console no longer than the grace.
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

    // Bytes of each kind the sender holds at most, beside one longer message
    // when nothing else of its kind waits.
    static constexpr size_t kDefaultMaxQueued = 4u << 20;
    // How long, once a stop is under way, the console has to take a message
    // that may be left out: time for a console that keeps reading to take
    // all the agent may hold for it, while the test's threads still end
    // well within the 10 seconds the agent gives them after a stop.
    static constexpr int kStopGraceMs = 4000;
    // Bytes the system may hold that it has not begun to send: what a slow
    // console has yet to read stays with the sender, where a report can go
    // ahead of it and a stop can leave it out.
    static constexpr int kUnsentBytes = 16 << 10;
    // How long the writer writes nothing before it writes the alive line.
    static constexpr int kAliveMs = 1000;

    // The runner's reports and the session's own messages always go, ahead
    // of bulk; log messages and result texts may be left out while a test
    // stops.
    enum class Kind { Report, Log, Result };

    // The lines of a bulk message: the writer may write reports after any
    // of the offsets (ascending, each the end of a line inside it), and, once
    // it is past due, end it there with tail in place of the rest.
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

    // maxQueued: the bound of each kind.
    explicit ConsoleSender(size_t maxQueued = kDefaultMaxQueued);
    ~ConsoleSender();
    ConsoleSender(const ConsoleSender&) = delete;
    ConsoleSender& operator=(const ConsoleSender&) = delete;

    // Starts sending on fd, which the sender owns from now on; aliveLine
    // (none when empty) goes whenever nothing was written for kAliveMs.
    // false (fd closed) when no thread can be had for it.
    bool Open(int fd, int stallTimeoutMs, std::string aliveLine);
    // Ends the connection at once; what is queued is dropped.
    void Close();

    // A report's place among the reports queued, from 1; 0: not queued.
    typedef unsigned long long Ticket;
    // Whether a report waits for room when its kind's bound is reached.
    enum class Room { Wait, Never };

    // Queues a message: a report (one line), or bulk in lines between cuts.
    // Waits while its kind's bound is reached; bulk waits, once a stop is
    // under way, no longer than its due time. false when it was not queued
    // (no connection, or left out).
    bool Send(std::string lines, Kind kind, Cuts cuts = Cuts());
    // Queues a report as Send does; with Room::Never at once, beyond the
    // bound if need be (for the few lines of a thread that must never wait
    // for the console). Its ticket; 0 when there is no connection.
    Ticket SendReport(std::string line, Room room = Room::Wait);
    // Whether the report went out whole on the connection last opened.
    bool Written(Ticket ticket) const;
    // Waits until the bulk sent by now has gone to the console (its last
    // line is being written) or been left out: by their due times once a
    // stop is under way, also one that comes meanwhile. A report sent then
    // follows it all. false when the connection ended first.
    bool Settle();
    // Waits until the console has everything queued (the system holds
    // nothing it has not acknowledged), the connection ended, or the console
    // took nothing for the stall time.
    void Drain();

    // A stop is under way since its moment; or it is over (the test's
    // outcome is out), and nothing is counted as left out any more.
    void SetStopping(bool stopping, Clock::time_point moment = Clock::now());
    // What was left out since the last call.
    LeftOut TakeLeftOut();
    // How long the senders of result texts waited for room since the last
    // call, all their waits together.
    Clock::duration TakeResultWait();
    // The console took nothing for the stall time; the connection ended.
    bool Stalled() const { return m_bStalled.load(); }

private:
    struct Entry {
        std::string line;
        Kind kind = Kind::Log;
        Cuts cuts;
        Clock::time_point made;

        // Where piece k of the message begins and ends; the pieces run
        // between its cuts.
        size_t PieceBegin(size_t k) const { return k == 0 ? 0 : cuts.at[k - 1]; }
        size_t PieceEnd(size_t k) const { return k < cuts.at.size() ? cuts.at[k] : line.size(); }
        bool LastPiece(size_t k) const { return k == cuts.at.size(); }
    };

    void Write();
    // Under the lock: waits for something to write, or until the alive
    // line is due; false when the writer is to end.
    bool WaitForWorkLocked(std::unique_lock<std::mutex>& lock);
    // Under the lock, released while bytes go out: writes the alive line;
    // false when the connection ended.
    bool WriteAliveLocked(std::unique_lock<std::mutex>& lock);
    // Under the lock, released while bytes go out: writes the first report
    // waiting; false when the connection ended.
    bool WriteReportLocked(std::unique_lock<std::mutex>& lock);
    // Under the lock, released while bytes go out: writes the next piece of
    // the current bulk message, or its tail when it is cut, taking the next
    // message first when none is under way; false when the connection
    // ended.
    bool WriteBulkLocked(std::unique_lock<std::mutex>& lock);
    // Writes the bytes whole; false when the connection ended.
    bool WriteBytes(const char* data, size_t size);
    // Bytes the system holds that the console has not acknowledged.
    int Unacknowledged() const;
    // Under m_Lock: the writer ends the connection.
    void EndLocked();
    // Under m_Lock: whether a message of the kind and size may be queued now.
    bool FitsLocked(Kind kind, size_t size) const;
    // Under m_Lock: when, during a stop, the console must have taken bulk
    // made then.
    Clock::time_point DueLocked(Clock::time_point made) const;
    // Under m_Lock: whether the current bulk message's fate is open: it is
    // neither cut nor in its last piece.
    bool CurrentOpenLocked() const;
    // Under m_Lock: the making of the oldest bulk message whose fate is
    // open; max() when there is none.
    Clock::time_point OldestOpenLocked() const;
    // Under m_Lock: leaves out the queued bulk that is past due and cuts
    // the current message when it is.
    void LeaveOutOverdueLocked();
    void CountLeftOutLocked(Kind kind);
    bool Idle() const { return m_Reports.empty() && !m_bReportOut && m_Bulk.empty() && !m_bWriting; }
    // Under m_Lock: whether a message waits for the writer, or is under way.
    bool HasWorkLocked() const { return !m_Reports.empty() || !m_Bulk.empty() || m_bWriting; }

    const size_t m_nMaxQueued;
    int m_nFd;
    Clock::duration m_StallTimeout;
    std::string m_AliveLine;
    Clock::time_point m_LastWritten;     // the writer's: when its last line went out
    std::thread m_Writer;

    mutable std::mutex m_Lock;
    std::condition_variable m_Work;      // a message was queued, or the writer is to end
    std::condition_variable m_Room;      // bytes went out or were left out, the stop changed, or the connection ended
    struct QueuedReport {
        std::string line;
        Ticket ticket;
    };
    std::deque<QueuedReport> m_Reports;  // reports waiting for the writer
    size_t m_nReportBytes;               // of reports waiting or being written
    bool m_bReportOut;                   // the writer writes a report
    Ticket m_nLastTicket;                // of the last report queued
    Ticket m_nFirstTicket;               // of the first report of the connection last opened
    Ticket m_nWrittenTicket;             // of the last report written whole
    // Bulk waiting for the writer, in the order of making, so due times
    // grow along it.
    std::deque<Entry> m_Bulk;
    size_t m_nBulkBytes;                 // of bulk waiting or being written
    // The bulk message the writer has taken: its piece m_nPiece is being
    // written when m_bInFlight is set, else it is next.
    bool m_bWriting;
    Entry m_Current;
    size_t m_nPiece;
    bool m_bInFlight;
    bool m_bCut;                         // the tail follows the piece in flight, or comes next
    bool m_bOpen;
    bool m_bStopping;
    Clock::time_point m_StopStart;
    LeftOut m_LeftOut;
    Clock::duration m_ResultWait;        // result texts waited for room
    std::atomic<bool> m_bQuit;
    std::atomic<bool> m_bStalled;
};

}  // namespace kxagent
