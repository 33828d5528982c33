#include "KXLineWriter.h"

#include "KXShellSignals.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kxshell {

namespace {

enum class Written { Whole, Failed, ReaderGone };

// Writes the text whole on the blocking descriptor. One that someone else
// made non-blocking is waited on. done: the bytes that went.
Written WriteWhole(int fd, const std::string& text, size_t& done)
{
    done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, 100);
            continue;
        }
        return n < 0 && errno == EPIPE ? Written::ReaderGone : Written::Failed;
    }
    return Written::Whole;
}

// The lines of the text from byte from on: a last one without its end
// counts too.
size_t LinesFrom(const std::string& text, size_t from)
{
    if (from >= text.size())
        return 0;
    const auto begin = text.begin() + static_cast<std::ptrdiff_t>(from);
    return static_cast<size_t>(std::count(begin, text.end(), '\n')) + (text.back() == '\n' ? 0 : 1);
}

size_t Lines(const std::string& text) { return LinesFrom(text, 0); }

// Whether the descriptor takes what is written at its own pace, with no
// reader that could pause: a regular file, a block device, a character
// device that is no terminal (/dev/null).
bool NeverPauses(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return false;
    return S_ISREG(st.st_mode) || S_ISBLK(st.st_mode) || (S_ISCHR(st.st_mode) && !::isatty(fd));
}

// How often a note that could not be written is tried again while nothing
// else is.
const std::chrono::seconds kRetryNote(1);

// The writer's thread writes what it is handed: it needs little stack.
const size_t kThreadStack = size_t(256) << 10;

// Attributes of a detached thread with a stack of that size.
class DetachedAttributes {
public:
    DetachedAttributes() : m_bValid(::pthread_attr_init(&m_Attributes) == 0)
    {
        if (m_bValid)
            m_bValid = ::pthread_attr_setdetachstate(&m_Attributes, PTHREAD_CREATE_DETACHED) == 0 &&
                       ::pthread_attr_setstacksize(&m_Attributes, kThreadStack) == 0;
    }
    ~DetachedAttributes() { ::pthread_attr_destroy(&m_Attributes); }
    DetachedAttributes(const DetachedAttributes&) = delete;
    DetachedAttributes& operator=(const DetachedAttributes&) = delete;

    const pthread_attr_t* Get() const { return m_bValid ? &m_Attributes : nullptr; }

private:
    pthread_attr_t m_Attributes;
    bool m_bValid;
};

// The stop signals are blocked in the calling thread while it lives, and
// in the threads it starts meanwhile.
class StopSignalsBlocked {
public:
    StopSignalsBlocked()
    {
        const sigset_t stops = StopSignalSet();
        ::pthread_sigmask(SIG_BLOCK, &stops, &m_Previous);
    }
    ~StopSignalsBlocked() { ::pthread_sigmask(SIG_SETMASK, &m_Previous, nullptr); }
    StopSignalsBlocked(const StopSignalsBlocked&) = delete;
    StopSignalsBlocked& operator=(const StopSignalsBlocked&) = delete;

private:
    sigset_t m_Previous;
};

}  // namespace

// Shared by the owner and the thread, which may outlive it.
struct LineWriter::State {
    State(int f, Bounds b, Note n) : fd(f), bounds(b), note(std::move(n)), waitsForRoom(NeverPauses(f)) {}

    // A text, after the note of the lines not shown before it (note > 0);
    // a note alone has no text.
    struct Entry {
        unsigned long long note;
        std::string text;
        size_t lines;
    };

    // What the writes of an entry did: whether its note went, and the lines
    // of its text that are not whole on the descriptor.
    struct Outcome {
        Written written;
        bool noted;
        size_t lost;
    };

    // The thread: writes the queue in order until the owner goes or the
    // reader does.
    void Run()
    {
        std::unique_lock<std::mutex> guard(lock);
        for (;;) {
            // While the writes fail, a count nothing else carries is tried
            // again now and then.
            const auto ready = [this] { return quit || !queue.empty() || (Unsaid() > 0 && !failing); };
            if (failing && Unsaid() > 0)
                changed.wait_for(guard, kRetryNote, ready);
            else
                changed.wait(guard, ready);
            if (quit)
                return;
            NoteTheGaps();
            const Entry entry = Take();
            ++writing;
            guard.unlock();
            const Outcome outcome = Put(entry);
            guard.lock();
            --writing;
            Count(entry, outcome);
            Notify();
            if (gone)
                return;
        }
    }

    // Without a thread: the caller writes its text, after the note of what
    // failed writes lost before it. Callers take turns; the lock is not
    // held while one writes, so a reader that pauses holds up no wait for
    // the writes, nor Dropped().
    void WriteByCaller(std::string text)
    {
        Entry entry{0, std::move(text), 0};
        entry.lines = Lines(entry.text);
        std::unique_lock<std::mutex> guard(lock);
        ++writing;
        guard.unlock();
        const std::lock_guard<std::mutex> inTurn(turn);
        guard.lock();
        if (!gone) {
            entry.note = lost;
            lost = 0;
            guard.unlock();
            const Outcome outcome = Put(entry);
            guard.lock();
            Count(entry, outcome);
        }
        --writing;
        changed.notify_all();
    }

    // The queue's first entry, out of it.
    Entry Take()
    {
        Entry entry = std::move(queue.front());
        queue.pop_front();
        bytes -= entry.text.size();
        lines -= entry.lines;
        return entry;
    }

    // An entry is done with: those who wait for it, or for room, look.
    void Notify()
    {
        changed.notify_all();
        if (gone || failing || (bytes <= bounds.bytes / 2 && lines <= bounds.lines / 2))
            room.notify_all();
    }

    // Without the lock, by one writer at a time: writes the entry's note,
    // on a line of its own after a line a failed write cut, then its text.
    // A text whose note was not written is not tried: it would stand where
    // the lines lost before it are not said.
    Outcome Put(const Entry& entry)
    {
        if (entry.note > 0) {
            const Written written = PutText((cut ? "\n" : "") + note(entry.note)).first;
            if (written != Written::Whole)
                return Outcome{written, false, entry.lines};
        }
        const std::pair<Written, size_t> written = PutText(entry.text);
        const size_t lost = written.first == Written::Whole ? 0 : LinesFrom(entry.text, written.second);
        return Outcome{written.first, true, lost};
    }

    // Writes the text; whether it went whole, and the bytes that went.
    std::pair<Written, size_t> PutText(const std::string& text)
    {
        size_t done = 0;
        const Written written = WriteWhole(fd, text, done);
        if (done > 0)
            cut = text[done - 1] != '\n';
        return {written, done};
    }

    // Under the lock: what the writes of the entry did. The lines they did
    // not put whole on the descriptor, and a count whose note was not
    // written, are carried on before whatever is queued.
    void Count(const Entry& entry, const Outcome& outcome)
    {
        failing = outcome.written == Written::Failed;
        if (outcome.written == Written::ReaderGone) {
            gone = true;
            queue.clear();
            bytes = lines = 0;
            dropped = lost = 0;
            return;
        }
        if (failing) {
            lost += (outcome.noted ? 0 : entry.note) + outcome.lost;
            droppedAll += outcome.lost;
        }
    }

    // Lines dropped or lost that no queued note holds.
    unsigned long long Unsaid() const { return dropped + lost; }

    // Puts the notes of the lines not shown where they belong: those a
    // write lost before the queue's first text, those dropped for room
    // after its last.
    void NoteTheGaps()
    {
        if (queue.empty()) {
            queue.push_back(Entry{Unsaid(), std::string(), 0});
            dropped = lost = 0;
            return;
        }
        queue.front().note += lost;
        lost = 0;
    }

    // Nothing left to write; a count whose note failed waits for a write
    // that succeeds, but nobody waits for it.
    bool Settled() const { return gone || (queue.empty() && writing == 0 && (Unsaid() == 0 || failing)); }

    bool Fits(size_t size, size_t count) const
    {
        return queue.empty() || (bytes + size <= bounds.bytes && lines + count <= bounds.lines);
    }

    const int fd;
    const Bounds bounds;
    const Note note;
    const bool waitsForRoom;           // a full queue holds up its callers, not their text
    bool threaded = false;             // set once, before any text
    std::mutex turn;                   // without a thread: the caller that writes
    std::mutex lock;
    std::condition_variable changed;   // queued, written, or quit
    std::condition_variable room;      // half the queue is free, or the writes fail, or quit
    std::deque<Entry> queue;
    size_t bytes = 0, lines = 0;       // of the queue's texts
    unsigned long long dropped = 0;    // for room, since the last note queued
    unsigned long long lost = 0;       // to failed writes, since the last note queued
    unsigned long long droppedAll = 0;
    size_t writing = 0;                // entries being written, or callers waiting for their turn
    bool gone = false;                 // the reader went
    bool failing = false;              // the last write failed (EIO, ENOSPC, EFBIG)
    bool cut = false;                  // the writer's: the last write left part of a line
    bool quit = false;
};

LineWriter::LineWriter(int fd, Bounds bounds, Note note, Writes writes)
    : m_pState(std::make_shared<State>(fd, bounds, std::move(note)))
{
    // Without a thread the text is written by the caller, as plain output
    // is.
    m_pState->threaded = writes == Writes::OnItsThread && Start(m_pState);
}

bool LineWriter::Start(const std::shared_ptr<State>& state)
{
    const StopSignalsBlocked blocked;
    const DetachedAttributes attributes;
    if (!attributes.Get())
        return false;
    // The thread's own reference, handed over to it.
    std::unique_ptr<std::shared_ptr<State>> own(new std::shared_ptr<State>(state));
    const auto run = [](void* handed) -> void* {
        const std::unique_ptr<std::shared_ptr<State>> mine(static_cast<std::shared_ptr<State>*>(handed));
        (*mine)->Run();
        return nullptr;
    };
    pthread_t thread;
    if (::pthread_create(&thread, attributes.Get(), run, own.get()) != 0)
        return false;
    own.release();
    return true;
}

LineWriter::~LineWriter()
{
    std::lock_guard<std::mutex> guard(m_pState->lock);
    m_pState->quit = true;
    m_pState->changed.notify_all();
    m_pState->room.notify_all();
}

void LineWriter::Write(std::string text) { Queue(std::move(text), false); }

void LineWriter::WriteAlways(std::string text) { Queue(std::move(text), true); }

void LineWriter::Queue(std::string text, bool always)
{
    State& s = *m_pState;
    if (text.empty())
        return;
    if (!s.threaded) {
        s.WriteByCaller(std::move(text));
        return;
    }
    std::unique_lock<std::mutex> guard(s.lock);
    const size_t lines = Lines(text);
    // What never pauses takes the queue at the disk's pace: the caller
    // waits for room as it would for the disk, unless the writes fail.
    if (s.waitsForRoom && !always)
        s.room.wait(guard, [&] { return s.gone || s.failing || s.quit || s.Fits(text.size(), lines); });
    if (s.gone)
        return;
    if (!always && !s.Fits(text.size(), lines)) {
        s.dropped += lines;
        s.droppedAll += lines;
        return;
    }
    // The gap is said where it is.
    s.bytes += text.size();
    s.lines += lines;
    s.queue.push_back(State::Entry{s.dropped, std::move(text), lines});
    s.dropped = 0;
    s.changed.notify_all();
}

bool LineWriter::WaitWritten(std::chrono::steady_clock::time_point deadline, const std::function<bool()>& quit)
{
    State& s = *m_pState;
    std::unique_lock<std::mutex> guard(s.lock);
    for (;;) {
        if (s.Settled())
            return true;
        const auto now = std::chrono::steady_clock::now();
        if ((quit && quit()) || now >= deadline)
            return false;
        s.changed.wait_until(guard, std::min(deadline, now + std::chrono::milliseconds(100)));
    }
}

unsigned long long LineWriter::Dropped() const
{
    std::lock_guard<std::mutex> guard(m_pState->lock);
    return m_pState->droppedAll;
}

namespace {

bool SameFile(int a, int b)
{
    struct stat first {}, second {};
    return ::fstat(a, &first) == 0 && ::fstat(b, &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

}  // namespace

StandardWriters::StandardWriters(LineWriter::Bounds bounds, const LineWriter::Note& note)
    : m_Out(STDOUT_FILENO, bounds, note),
      m_pErr(SameFile(STDOUT_FILENO, STDERR_FILENO) ? nullptr : new LineWriter(STDERR_FILENO, bounds, note))
{
}

bool StandardWriters::WaitWritten(std::chrono::steady_clock::time_point deadline, const std::function<bool()>& quit)
{
    return m_Out.WaitWritten(deadline, quit) && (!m_pErr || m_pErr->WaitWritten(deadline, quit));
}

LineStream::LineStream(LineWriter& writer) : std::ostream(nullptr), m_Buffer(writer) { rdbuf(&m_Buffer); }

LineStream::~LineStream() { m_Buffer.pubsync(); }

LineStream::Buffer::int_type LineStream::Buffer::overflow(int_type c)
{
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return traits_type::not_eof(c);
    text.push_back(traits_type::to_char_type(c));
    return c;
}

std::streamsize LineStream::Buffer::xsputn(const char* s, std::streamsize n)
{
    text.append(s, static_cast<size_t>(n));
    return n;
}

int LineStream::Buffer::sync()
{
    if (keep)
        writer.WriteAlways(std::move(text));
    else
        writer.Write(std::move(text));
    text.clear();
    return 0;
}

void KeepWhatFollows(std::ostream& stream)
{
    if (LineStream* lines = dynamic_cast<LineStream*>(&stream))
        lines->KeepWhatFollows();
}

}  // namespace kxshell
