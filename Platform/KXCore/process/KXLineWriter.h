// A program's lines for a terminal, a pipe or a file, written on a thread
// of their own: a reader that pauses (a pager left unscrolled, Ctrl-S, a
// stalled pipe) holds up nobody who writes them, and a file gets them all.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>

namespace kxshell {

// Writes what it is given to a descriptor, in order, on a thread that has
// the stop signals blocked (they reach the threads that act on them). The
// descriptor stays as it is (blocking; it is shared with the user's shell).
// What the reader has not taken waits in a queue bounded in bytes and
// lines. Where a reader may pause (a terminal, a pipe, a socket), text
// beyond the bound is dropped and its lines counted, and once the reader
// has taken the queue (or a later text fits) the note says how many were
// not shown. A regular file or a device that is no terminal never pauses:
// there a full queue makes the caller wait for room, as a write to the disk
// would, and nothing is dropped while the writes succeed. A write that
// fails (EIO, ENOSPC, EFBIG) counts the lines it did not put whole on the
// descriptor as dropped, and until a write succeeds again no caller waits:
// the drop rule holds. A count is carried until a note that holds it is
// written: the first write that succeeds again is the note of every line
// lost since the last note (tried again a second apart while nothing else
// is written), and a text is written only after it (when that note fails,
// the text is lost to that write). A reader that went (EPIPE) costs what it
// did not take: nothing more is written.
//
// When no thread can be had (a user at the process limit), each caller
// writes its text itself, in turn, as plain output is: nothing is dropped,
// the counts and notes of failed writes are as above, and no lock is held
// while a caller writes, so a wait for the writes keeps its deadline.
class LineWriter {
public:
    struct Bounds {
        size_t bytes;
        size_t lines;
    };
    // The line that says how many lines were dropped, with its end.
    typedef std::function<std::string(unsigned long long dropped)> Note;

    // Where the text is written: on the writer's thread when one can be had,
    // or by the callers (as without a thread; for tests).
    enum class Writes { OnItsThread, ByTheCallers };

    LineWriter(int fd, Bounds bounds, Note note, Writes writes = Writes::OnItsThread);
    // Waits for nothing: a thread the reader holds up is left to the end
    // of the process, and what is queued is not written.
    ~LineWriter();
    LineWriter(const LineWriter&) = delete;
    LineWriter& operator=(const LineWriter&) = delete;

    // Queues the text (whole lines, as a rule); when the queue is full,
    // waits for room on a descriptor that never pauses, else drops it. A
    // text larger than the bound is taken alone, once the queue is empty.
    void Write(std::string text);
    // Queues the text whatever the queue holds (a program's last words).
    void WriteAlways(std::string text);
    // Waits until everything queued is written, and without a thread no
    // caller writes (or the reader went, or the writes fail: a count not
    // said yet is not waited for), the
    // deadline passes, or quit() holds (asked every tenth of a second);
    // whether it was written.
    bool WaitWritten(std::chrono::steady_clock::time_point deadline, const std::function<bool()>& quit = {});
    // Lines dropped so far; once the notes are written, what they add up to.
    unsigned long long Dropped() const;

private:
    struct State;
    // Starts the thread, detached; false when none can be had.
    static bool Start(const std::shared_ptr<State>& state);
    void Queue(std::string text, bool always);
    std::shared_ptr<State> m_pState;
};

// Standard output and error, each written by a line writer of its own; one
// writer for both when they are one file (2>&1, one terminal), so their
// lines keep their order.
class StandardWriters {
public:
    StandardWriters(LineWriter::Bounds bounds, const LineWriter::Note& note);
    LineWriter& Out() { return m_Out; }
    LineWriter& Err() { return m_pErr ? *m_pErr : m_Out; }
    // LineWriter::WaitWritten of both.
    bool WaitWritten(std::chrono::steady_clock::time_point deadline, const std::function<bool()>& quit = {});

private:
    LineWriter m_Out;
    std::unique_ptr<LineWriter> m_pErr;   // none when it is m_Out's file
};

// An output stream over a line writer: what is flushed (std::endl, flush)
// is queued as one text.
class LineStream : public std::ostream {
public:
    explicit LineStream(LineWriter& writer);
    ~LineStream() override;
    // From now on nothing written to it is dropped.
    void KeepWhatFollows() { m_Buffer.keep = true; }

private:
    struct Buffer : public std::streambuf {
        explicit Buffer(LineWriter& w) : writer(w) {}
        int_type overflow(int_type c) override;
        std::streamsize xsputn(const char* s, std::streamsize n) override;
        int sync() override;

        LineWriter& writer;
        std::string text;   // not flushed yet
        bool keep = false;
    };
    Buffer m_Buffer;
};

// What is written to the stream from now on is never dropped, when it is a
// LineStream (other streams keep everything anyway).
void KeepWhatFollows(std::ostream& stream);

}  // namespace kxshell
