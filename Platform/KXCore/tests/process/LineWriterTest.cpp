// The line writer against a pipe whose reader pauses, then reads (a pager
// left unscrolled), one whose reader goes (| head), and descriptors that
// cannot pause: a file, /dev/null, a device that fails every write.
#include "KXLineWriter.h"
#include "KXShellSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kxshell {
namespace {

typedef std::chrono::steady_clock Clock;

double SecondsSince(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

std::string NoteOf(unsigned long long lines) { return "dropped " + std::to_string(lines) + "\n"; }

// A pipe of one page that nobody reads until Resume; then a thread reads
// everything until the write end is closed.
class PausedPipe {
public:
    PausedPipe()
    {
        int ends[2] = {-1, -1};
        EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0) << std::strerror(errno);
        m_nRead = ends[0];
        m_nWrite = ends[1];
        ::fcntl(m_nWrite, F_SETPIPE_SZ, 4096);
        m_nCapacity = ::fcntl(m_nWrite, F_GETPIPE_SZ);
    }
    ~PausedPipe()
    {
        CloseWriteEnd();
        CloseReadEnd();
    }
    PausedPipe(const PausedPipe&) = delete;
    PausedPipe& operator=(const PausedPipe&) = delete;

    int WriteEnd() const { return m_nWrite; }
    int Capacity() const { return m_nCapacity; }

    void Resume()
    {
        m_Reader = std::thread([this] {
            char buffer[4096];
            for (ssize_t n; (n = ::read(m_nRead, buffer, sizeof buffer)) != 0;)
                if (n > 0)
                    m_Text.append(buffer, static_cast<size_t>(n));
                else if (errno != EINTR)
                    break;
        });
    }
    // All the reader took, once the write end is closed.
    std::string Text()
    {
        CloseWriteEnd();
        if (m_Reader.joinable())
            m_Reader.join();
        return m_Text;
    }
    void CloseReadEnd()
    {
        if (m_Reader.joinable())
            m_Reader.join();
        if (m_nRead >= 0)
            ::close(m_nRead);
        m_nRead = -1;
    }

private:
    void CloseWriteEnd()
    {
        if (m_nWrite >= 0)
            ::close(m_nWrite);
        m_nWrite = -1;
    }

    int m_nRead = -1, m_nWrite = -1, m_nCapacity = 0;
    std::thread m_Reader;
    std::string m_Text;
};

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// "line 00042" padded to the width.
std::string NumberedLine(int n, size_t width)
{
    char number[16];
    std::snprintf(number, sizeof number, "%05d", n);
    std::string line = "line " + std::string(number);
    line.resize(width - 1, '.');
    return line + "\n";
}

struct Bounded {
    const char* what;
    LineWriter::Bounds bounds;
    size_t width;   // of a line, its end included
};

TEST(LineWriter, APausedReaderHoldsUpNoWriterAndGetsTheLinesInOrderWithTheCountOfThoseDropped)
{
    const Bounded cases[] = {
        {"the lines bound the queue", {100000, 10}, 10},
        {"the bytes bound the queue", {1000, 100000}, 100},
    };
    const int kLines = 5000;
    for (const Bounded& c : cases) {
        SCOPED_TRACE(c.what);
        PausedPipe pipe;
        // The reader is behind already: the pipe is full.
        const std::string filler(static_cast<size_t>(pipe.Capacity()) - 1, 'f');
        ASSERT_EQ(::write(pipe.WriteEnd(), (filler + "\n").data(), filler.size() + 1),
                  static_cast<ssize_t>(filler.size() + 1));
        LineWriter writer(pipe.WriteEnd(), c.bounds, NoteOf);
        LineStream stream(writer);
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < kLines; ++i)
            stream << NumberedLine(i, c.width) << std::flush;
        // The last words are kept whatever the queue holds.
        KeepWhatFollows(stream);
        stream << "summary" << std::endl;
        const double writing = SecondsSince(start);
        EXPECT_FALSE(writer.WaitWritten(Clock::now() + std::chrono::milliseconds(300)));
        pipe.Resume();
        EXPECT_TRUE(writer.WaitWritten(Clock::now() + std::chrono::seconds(30)));
        stream << "after" << std::endl;
        EXPECT_TRUE(writer.WaitWritten(Clock::now() + std::chrono::seconds(30)));
        const std::vector<std::string> lines = Lines(pipe.Text());

        // Every line is shown, in order, or counted where it is missing;
        // the lines shown are those the queue held and the one its thread
        // had taken when the reader paused; then come the kept text and what
        // was written once the reader took lines again.
        ASSERT_GE(lines.size(), 4u);
        EXPECT_EQ(lines.front(), filler);
        int next = 0;
        size_t shown = 0, at = 1;
        unsigned long long counted = 0;
        for (; at < lines.size() && lines[at] != "summary"; ++at) {
            if (lines[at].rfind("dropped ", 0) == 0) {
                const unsigned long long dropped = std::stoull(lines[at].substr(8));
                EXPECT_GT(dropped, 0u);
                next += static_cast<int>(dropped);
                counted += dropped;
                continue;
            }
            ASSERT_EQ(lines[at] + "\n", NumberedLine(next, c.width)) << at;
            ++next;
            ++shown;
        }
        const size_t queued = std::min(c.bounds.lines, c.bounds.bytes / c.width);
        std::cout << "[ FIGURES  ] " << c.what << ": " << kLines << " lines written in " << writing << " s, "
                  << shown << " shown (a queue of " << queued << " lines), " << writer.Dropped() << " dropped"
                  << std::endl;
        EXPECT_LT(writing, 5.0) << "the writes waited for the reader";
        EXPECT_EQ(next, kLines);
        EXPECT_GE(shown, queued);
        EXPECT_LE(shown, queued + 1);
        EXPECT_EQ(writer.Dropped(), counted);
        ASSERT_EQ(lines.size(), at + 2);
        EXPECT_EQ(lines[at], "summary");
        EXPECT_EQ(lines[at + 1], "after");
    }
}

// A reader that goes (EPIPE) costs the lines it did not take: nothing
// waits for it, and nothing more is written or counted.
TEST(LineWriter, AReaderThatGoesCostsOnlyTheLinesNotShown)
{
    IgnoreWriteSignals();
    PausedPipe pipe;
    LineWriter writer(pipe.WriteEnd(), {1000, 100}, NoteOf);
    for (int i = 0; i < 1000; ++i)
        writer.Write(NumberedLine(i, 50));
    const unsigned long long dropped = writer.Dropped();
    pipe.CloseReadEnd();
    const Clock::time_point closed = Clock::now();
    EXPECT_TRUE(writer.WaitWritten(Clock::now() + std::chrono::seconds(30)));
    const double settled = SecondsSince(closed);
    for (int i = 0; i < 1000; ++i)
        writer.Write(NumberedLine(i, 50));
    EXPECT_TRUE(writer.WaitWritten(Clock::now()));
    std::cout << "[ FIGURES  ] reader gone: settled in " << settled << " s, " << dropped << " dropped before"
              << std::endl;
    EXPECT_LT(settled, 5.0);
    EXPECT_GT(dropped, 0u);
    EXPECT_EQ(writer.Dropped(), dropped);
}

// The wait for a paused reader ends when the caller says (a signal came).
TEST(LineWriter, TheWaitForAPausedReaderEndsWhenTheCallerQuits)
{
    PausedPipe pipe;
    LineWriter writer(pipe.WriteEnd(), {1 << 20, 10000}, NoteOf);
    writer.Write(std::string(static_cast<size_t>(pipe.Capacity()) * 2, 'x') + "\n");
    const Clock::time_point start = Clock::now();
    EXPECT_FALSE(writer.WaitWritten(Clock::time_point::max(), [&] { return SecondsSince(start) >= 0.3; }));
    const double waited = SecondsSince(start);
    std::cout << "[ FIGURES  ] quit after 0.3 s: the wait ended after " << waited << " s" << std::endl;
    EXPECT_GE(waited, 0.3);
    EXPECT_LT(waited, 3.0);
    pipe.Resume();
    EXPECT_TRUE(writer.WaitWritten(Clock::now() + std::chrono::seconds(30)));
}

// What the descriptors that cannot pause get: 16 threads, each writing
// 20,000 numbered lines of its own, with the programs' bounds.
const int kThreads = 16;
const int kLinesEach = 20000;
const LineWriter::Bounds kProgramBounds{size_t(1) << 20, 8192};

// "t03 00042" padded to 40 bytes, its end included.
std::string ThreadLine(int thread, int n)
{
    char head[32];
    std::snprintf(head, sizeof head, "t%02d %05d ", thread, n);
    std::string line(head);
    line.resize(39, '.');
    return line + "\n";
}

// A descriptor closed with its owner, or before.
struct OwnedDescriptor {
    explicit OwnedDescriptor(int f) : fd(f) {}
    ~OwnedDescriptor() { Close(); }
    OwnedDescriptor(const OwnedDescriptor&) = delete;
    OwnedDescriptor& operator=(const OwnedDescriptor&) = delete;
    void Close()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    int fd;
};

// A file of the test's own, gone from its folder at once; closed with it.
class ScratchFile {
public:
    ScratchFile() : m_Fd(-1)
    {
        char path[] = "/tmp/kx-linewriter-XXXXXX";
        m_Fd.fd = ::mkstemp(path);
        EXPECT_GE(m_Fd.fd, 0) << std::strerror(errno);
        if (m_Fd.fd >= 0)
            ::unlink(path);
    }

    int Fd() const { return m_Fd.fd; }
    std::string Text() const
    {
        std::string text;
        char buffer[65536];
        for (off_t at = 0;;) {
            const ssize_t n = ::pread(m_Fd.fd, buffer, sizeof buffer, at);
            if (n <= 0)
                return text;
            text.append(buffer, static_cast<size_t>(n));
            at += n;
        }
    }

private:
    OwnedDescriptor m_Fd;
};

struct Unpausable {
    const char* name;
    const char* device;   // null: a regular file
    bool fails;           // every write fails (ENOSPC)
    LineWriter::Writes writes;
};

void PrintTo(const Unpausable& c, std::ostream* os) { *os << c.name; }

class Unpaused : public ::testing::TestWithParam<Unpausable> {};

// A file or a device that is no terminal takes lines at its own pace: the
// writers wait for room, and nothing is dropped; every thread's lines are
// there in its order. A device whose writes fail ends the wait: its lines
// are all counted as dropped, and nothing waits for good. So without the
// writer's thread, where the callers write in turn.
TEST_P(Unpaused, EveryLineIsWrittenOrCountedAndNoWriterWaitsForGood)
{
    const Unpausable& c = GetParam();
    ScratchFile file;
    const OwnedDescriptor device(c.device ? ::open(c.device, O_WRONLY | O_CLOEXEC) : -1);
    const int fd = c.device ? device.fd : file.Fd();
    ASSERT_GE(fd, 0) << (c.device ? c.device : "the file") << ": " << std::strerror(errno);
    LineWriter writer(fd, kProgramBounds, NoteOf, c.writes);
    const Clock::time_point start = Clock::now();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&writer, t] {
            for (int i = 0; i < kLinesEach; ++i)
                writer.Write(ThreadLine(t, i));
        });
    for (std::thread& thread : threads)
        thread.join();
    const double writing = SecondsSince(start);
    EXPECT_TRUE(writer.WaitWritten(Clock::now() + std::chrono::seconds(60)));
    const double written = SecondsSince(start);
    const unsigned long long all = static_cast<unsigned long long>(kThreads) * kLinesEach;
    std::cout << "[ FIGURES  ] " << c.name << ": " << all << " lines from " << kThreads << " threads, written in "
              << writing << " s, on the descriptor after " << written << " s; " << writer.Dropped() << " dropped"
              << std::endl;
    if (c.fails) {
        EXPECT_EQ(writer.Dropped(), all);
        return;
    }
    EXPECT_EQ(writer.Dropped(), 0u);
    if (c.device)
        return;
    const std::vector<std::string> lines = Lines(file.Text());
    EXPECT_EQ(lines.size(), all);
    std::vector<int> next(kThreads, 0);
    for (size_t at = 0; at < lines.size(); ++at) {
        int thread = -1, n = -1;
        ASSERT_EQ(std::sscanf(lines[at].c_str(), "t%d %d", &thread, &n), 2) << at << ": " << lines[at];
        ASSERT_TRUE(thread >= 0 && thread < kThreads) << at << ": " << lines[at];
        ASSERT_EQ(lines[at] + "\n", ThreadLine(thread, next[thread])) << at;
        ++next[thread];
    }
    EXPECT_EQ(next, std::vector<int>(kThreads, kLinesEach));
}

INSTANTIATE_TEST_SUITE_P(LineWriter, Unpaused,
                         ::testing::Values(Unpausable{"RegularFile", nullptr, false, LineWriter::Writes::OnItsThread},
                                           Unpausable{"DevNull", "/dev/null", false, LineWriter::Writes::OnItsThread},
                                           Unpausable{"DevFull", "/dev/full", true, LineWriter::Writes::OnItsThread},
                                           Unpausable{"RegularFileByTheCallers", nullptr, false,
                                                      LineWriter::Writes::ByTheCallers},
                                           Unpausable{"DevFullByTheCallers", "/dev/full", true,
                                                      LineWriter::Writes::ByTheCallers}),
                         [](const ::testing::TestParamInfo<Unpausable>& info) { return info.param.name; });

// The process's file-size limit (ulimit -f) while it lives; Lift raises
// it to the hard limit.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &m_Before), 0) << std::strerror(errno);
        rlimit limited = m_Before;
        limited.rlim_cur = bytes;
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0) << std::strerror(errno);
    }
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &m_Before); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    void Lift() { EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &m_Before), 0) << std::strerror(errno); }

private:
    rlimit m_Before{};
};

// A file whose writes fail (EFBIG: the file-size limit is reached in the
// middle of a line), then succeed again: every line is in the file, in
// order, or counted by a note of its own line where it is missing, the
// first write that succeeds is that note, and the notes add up to
// Dropped().
TEST(LineWriter, ALineAFailedWriteLostIsCountedByTheNoteThatFollowsOnceAWriteSucceeds)
{
    IgnoreWriteSignals();
    const size_t kWidth = 40;
    const int kBefore = 2000, kAfter = 100;
    ScratchFile file;
    unsigned long long droppedWhileFailing = 0;
    std::string whenLifted;
    {
        FileSizeLimit limit(10 * kWidth + kWidth / 2);
        LineWriter writer(file.Fd(), kProgramBounds, NoteOf);
        for (int i = 0; i < kBefore; ++i)
            writer.Write(NumberedLine(i, kWidth));
        EXPECT_TRUE(writer.WaitWritten(Clock::now() + std::chrono::seconds(30))) << "a failing file held the end up";
        droppedWhileFailing = writer.Dropped();
        // With nothing more to write, the count is said once the file takes
        // it.
        limit.Lift();
        const Clock::time_point lifted = Clock::now();
        while (file.Text().find("dropped") == std::string::npos && SecondsSince(lifted) < 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        whenLifted = file.Text();
        EXPECT_NE(whenLifted.find("dropped"), std::string::npos) << whenLifted;
        for (int i = kBefore; i < kBefore + kAfter; ++i)
            writer.Write(NumberedLine(i, kWidth));
        EXPECT_TRUE(writer.WaitWritten(Clock::now() + std::chrono::seconds(30)));
        EXPECT_EQ(writer.Dropped(), droppedWhileFailing);
    }
    const std::vector<std::string> lines = Lines(file.Text());
    std::cout << "[ FIGURES  ] a file that fails, then takes lines again: " << kBefore + kAfter << " lines, "
              << droppedWhileFailing << " dropped, " << lines.size() << " lines in the file" << std::endl;
    EXPECT_GT(droppedWhileFailing, 0u);
    int next = 0;
    unsigned long long counted = 0;
    bool cutSeen = false;
    for (size_t at = 0; at < lines.size(); ++at) {
        if (lines[at].rfind("dropped ", 0) == 0) {
            const unsigned long long dropped = std::stoull(lines[at].substr(8));
            next += static_cast<int>(dropped);
            counted += dropped;
            continue;
        }
        const std::string whole = NumberedLine(next, kWidth);
        // The line the limit cut, counted as dropped.
        if (lines[at] + "\n" != whole && !cutSeen && whole.rfind(lines[at], 0) == 0) {
            cutSeen = true;
            continue;
        }
        ASSERT_EQ(lines[at] + "\n", whole) << at;
        ++next;
    }
    EXPECT_TRUE(cutSeen) << file.Text().substr(0, 2000);
    EXPECT_EQ(next, kBefore + kAfter);
    EXPECT_EQ(counted, droppedWhileFailing);
    // The lines of the file before the limit was lifted, then the one note.
    EXPECT_EQ(Lines(whenLifted).back(), "dropped " + std::to_string(droppedWhileFailing)) << whenLifted;
}

// What a file whose writes fail (the file-size limit) gets of a few lines,
// and, once the limit is lifted, of the next: the lines not whole in it
// are counted, and only those; the note of them comes first, on a line of
// its own, and a text behind a note that failed is written once the file
// takes writes again. With the writer's thread and without.
TEST(LineWriter, ALineIsCountedLostOnlyWhenAWriteThatFailedLeftItOutOfTheFile)
{
    IgnoreWriteSignals();
    struct Case {
        const char* what;
        rlim_t limit;                     // bytes the file may hold until it is lifted
        std::vector<std::string> texts;   // written under the limit
        int pauseMs;                      // then, before it is lifted: the thread tries its note again meanwhile
        unsigned long long dropped;
        const char* file;                 // at the end, after "next\n" is written
    };
    const Case cases[] = {
        {"a text cut in its last line", 10, {"one\ntwo\nthree\n"}, 0, 1,
         "one\ntwo\nth\ndropped 1\nnext\n"},
        {"a text cut at the end of a line", 8, {"one\ntwo\nthree\n"}, 0, 1, "one\ntwo\ndropped 1\nnext\n"},
        {"a text the file took nothing of", 0, {"one\ntwo\nthree\n"}, 0, 3, "dropped 3\nnext\n"},
        {"a last line without its end", 6, {"one\ntwo"}, 0, 1, "one\ntw\ndropped 1\nnext\n"},
        {"a text behind a note that failed", 4, {"one\n", "two\n"}, 1500, 1, "one\ndropped 1\nnext\n"},
    };
    const LineWriter::Writes ways[] = {LineWriter::Writes::OnItsThread, LineWriter::Writes::ByTheCallers};
    for (const LineWriter::Writes writes : ways) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) +
                         (writes == LineWriter::Writes::OnItsThread ? ", on its thread" : ", by the callers"));
            ScratchFile file;
            LineWriter writer(file.Fd(), kProgramBounds, NoteOf, writes);
            {
                FileSizeLimit limit(c.limit);
                for (const std::string& text : c.texts)
                    writer.Write(text);
                EXPECT_TRUE(writer.WaitWritten(Clock::now() + std::chrono::seconds(30)));
                EXPECT_EQ(writer.Dropped(), c.dropped);
                std::this_thread::sleep_for(std::chrono::milliseconds(c.pauseMs));
            }
            writer.Write("next\n");
            EXPECT_TRUE(writer.WaitWritten(Clock::now() + std::chrono::seconds(30)));
            EXPECT_EQ(file.Text(), c.file);
            EXPECT_EQ(writer.Dropped(), c.dropped);
        }
    }
}

// The system call the thread is in: its number, -1 when it runs, -2 when
// it cannot be read.
long SystemCallOf(pid_t thread)
{
    std::ifstream in("/proc/self/task/" + std::to_string(thread) + "/syscall");
    std::string first;
    if (!(in >> first))
        return -2;
    return first == "running" ? -1 : std::stol(first);
}

// Without the writer's thread a caller whose reader pauses waits in its
// write, as plain output does; the wait for the writes keeps its deadline
// meanwhile, and the count of dropped lines can be asked.
TEST(LineWriter, WithoutItsThreadACallerAReaderHoldsUpHoldsUpNoWaitForTheWrites)
{
    PausedPipe pipe;
    const std::string filler(static_cast<size_t>(pipe.Capacity()), 'f');
    ASSERT_EQ(::write(pipe.WriteEnd(), filler.data(), filler.size()), static_cast<ssize_t>(filler.size()));
    LineWriter writer(pipe.WriteEnd(), kProgramBounds, NoteOf, LineWriter::Writes::ByTheCallers);
    std::atomic<pid_t> callerThread(0);
    std::thread caller([&] {
        callerThread = static_cast<pid_t>(::syscall(SYS_gettid));
        writer.Write("a line\n");
    });
    // The caller is in its write.
    const Clock::time_point start = Clock::now();
    while ((callerThread == 0 || SystemCallOf(callerThread) != SYS_write) && SecondsSince(start) < 30)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(SystemCallOf(callerThread), SYS_write);

    // Should a wait hang on the caller, the reader resumes after a while:
    // the wait then ends after the resume.
    std::mutex lock;
    std::condition_variable changed;
    bool resumed = false, asked = false;
    const auto resume = [&] {
        std::lock_guard<std::mutex> guard(lock);
        if (!resumed)
            pipe.Resume();
        resumed = true;
        changed.notify_all();
    };
    std::thread rescue([&] {
        {
            std::unique_lock<std::mutex> guard(lock);
            if (changed.wait_for(guard, std::chrono::seconds(10), [&] { return asked || resumed; }))
                return;
        }
        resume();
    });
    EXPECT_FALSE(writer.WaitWritten(Clock::now() + std::chrono::milliseconds(300)));
    EXPECT_EQ(writer.Dropped(), 0u);
    {
        std::lock_guard<std::mutex> guard(lock);
        EXPECT_FALSE(resumed) << "the wait and the count waited for the reader";
        asked = true;
        changed.notify_all();
    }
    rescue.join();
    resume();
    caller.join();
    EXPECT_TRUE(writer.WaitWritten(Clock::now() + std::chrono::seconds(30)));
    EXPECT_EQ(pipe.Text(), filler + "a line\n");
}

// A terminal is a reader that pauses (Ctrl-S, a stalled pty): nothing
// waits for it, lines are dropped and counted as for a pipe.
TEST(LineWriter, ATerminalNobodyReadsHoldsUpNoWriter)
{
    IgnoreWriteSignals();
    OwnedDescriptor master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    ASSERT_GE(master.fd, 0) << std::strerror(errno);
    ASSERT_EQ(::grantpt(master.fd), 0);
    ASSERT_EQ(::unlockpt(master.fd), 0);
    OwnedDescriptor terminal(::open(::ptsname(master.fd), O_WRONLY | O_NOCTTY | O_CLOEXEC));
    ASSERT_GE(terminal.fd, 0) << std::strerror(errno);
    LineWriter writer(terminal.fd, kProgramBounds, NoteOf);
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < kLinesEach; ++i)
        writer.Write(ThreadLine(0, i));
    const double writing = SecondsSince(start);
    std::cout << "[ FIGURES  ] a terminal nobody reads: " << kLinesEach << " lines written in " << writing << " s, "
              << writer.Dropped() << " dropped" << std::endl;
    EXPECT_LT(writing, 10.0) << "the writes waited for the terminal";
    EXPECT_GT(writer.Dropped(), 0u);
    // The terminal's end goes: its writes fail, and the writer is done with
    // the descriptor before it is closed.
    master.Close();
    EXPECT_TRUE(writer.WaitWritten(Clock::now() + std::chrono::seconds(30)));
}

// The threads of the process that block the stop signals.
std::set<std::string> ThreadsBlockingStopSignals()
{
    std::set<std::string> found;
    DIR* tasks = ::opendir("/proc/self/task");
    if (!tasks)
        return found;
    while (dirent* task = ::readdir(tasks)) {
        if (task->d_name[0] == '.')
            continue;
        std::ifstream status(std::string("/proc/self/task/") + task->d_name + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("SigBlk:", 0) != 0)
                continue;
            const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
            if (((mask >> (SIGINT - 1)) & 1) && ((mask >> (SIGTERM - 1)) & 1) && ((mask >> (SIGHUP - 1)) & 1))
                found.insert(task->d_name);
        }
    }
    ::closedir(tasks);
    return found;
}

// The stop signals reach the threads that act on them, never a writer
// held up by its reader; the caller's own mask stays.
TEST(LineWriter, ItsThreadBlocksTheStopSignals)
{
    PausedPipe pipe;
    const std::set<std::string> before = ThreadsBlockingStopSignals();
    LineWriter writer(pipe.WriteEnd(), {1000, 10}, NoteOf);
    // A thread that starts has every signal blocked until it runs: this
    // one has written its line.
    writer.Write("a line\n");
    ASSERT_TRUE(writer.WaitWritten(Clock::now() + std::chrono::seconds(30)));
    const std::set<std::string> after = ThreadsBlockingStopSignals();
    EXPECT_TRUE(std::any_of(after.begin(), after.end(), [&](const std::string& tid) { return !before.count(tid); }))
        << "no new thread blocks SIGINT, SIGTERM and SIGHUP";
    sigset_t mine;
    ::pthread_sigmask(SIG_BLOCK, nullptr, &mine);
    EXPECT_FALSE(sigismember(&mine, SIGINT));
    EXPECT_FALSE(sigismember(&mine, SIGTERM));
    EXPECT_FALSE(sigismember(&mine, SIGHUP));
}

}  // namespace
}  // namespace kxshell
