// The agent's sender against a loopback connection whose reading end the
// test holds.
#include "KXConsoleSender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A TCP connection on loopback with small buffers: the sending end for the
// sender, the reading end for the test.
class Loopback {
public:
    Loopback()
    {
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof address;
        const int small = 16 * 1024;
        ::setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener, 1);
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &len);
        sender = ::socket(AF_INET, SOCK_STREAM, 0);
        ::setsockopt(sender, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
        ::connect(sender, reinterpret_cast<sockaddr*>(&address), sizeof address);
        reader = ::accept(listener, nullptr, nullptr);
        ::close(listener);
    }
    ~Loopback() { ::close(reader); }

    // Everything up to the end of the connection.
    std::string ReadToEnd()
    {
        std::string all;
        char buffer[65536];
        for (ssize_t n; (n = ::recv(reader, buffer, sizeof buffer, 0)) > 0;)
            all.append(buffer, static_cast<size_t>(n));
        return all;
    }

    int sender = -1, reader = -1;
};

const std::string kLine = std::string(10000, 'x') + "\n";

// Whether text is what the first of count copies of line make, or the start
// of it: a connection given up may end inside a line.
::testing::AssertionResult PrefixOfLines(const std::string& text, const std::string& line, size_t count)
{
    if (text.size() > count * line.size())
        return ::testing::AssertionFailure() << text.size() << " bytes, more than the " << count << " lines sent";
    for (size_t at = 0; at < text.size(); at += line.size())
        if (text.compare(at, line.size(), line, 0, std::min(line.size(), text.size() - at)) != 0)
            return ::testing::AssertionFailure() << "the bytes from " << at << " on are no line sent";
    return ::testing::AssertionSuccess();
}

typedef kxagent::ConsoleSender::Kind Kind;
typedef std::chrono::steady_clock Clock;

// The messages of a test, by kind. A line starts with its kind's letter, a
// result's with its pages count after it.
struct Tally {
    long long logs = 0, results = 0, pages = 0, reports = 0;
    long long longResults = 0;   // results longer than the system holds unsent

    void Add(const std::string& line)
    {
        if (line[0] == 'L') {
            ++logs;
        } else if (line[0] == 'R') {
            ++results;
            pages += line[1] - '0';
            longResults += line.size() > static_cast<size_t>(kxagent::ConsoleSender::kUnsentBytes);
        } else {
            ++reports;
        }
    }
    void Add(const Tally& other)
    {
        logs += other.logs;
        results += other.results;
        pages += other.pages;
    }
};

std::string Line(Kind kind, size_t size, int pages = 0)
{
    const std::string head = kind == Kind::Log ? "L" : kind == Kind::Result ? "R" + std::to_string(pages) : "F";
    return head + std::string(size - head.size() - 1, 'x') + "\n";
}

// The lines received, each of them whole.
Tally Received(const std::string& all)
{
    Tally tally;
    size_t at = 0;
    for (size_t end; (end = all.find('\n', at)) != std::string::npos; at = end + 1)
        tally.Add(all.substr(at, end + 1 - at));
    EXPECT_EQ(at, all.size()) << "a line was cut";
    return tally;
}

// A sender on a loopback connection, and a console on its other end that
// reads once told to.
struct StopRun {
    explicit StopRun(size_t maxQueued) : sender(maxQueued) { EXPECT_TRUE(sender.Open(link.sender, 60000)); }

    // From now on the console reads bytes every 10 ms (0: all it can)
    // until the connection ends.
    void Read(size_t bytes)
    {
        received = std::async(std::launch::async, [this, bytes] {
            std::string all;
            std::vector<char> buffer(bytes > 0 ? bytes : 65536);
            for (ssize_t n; (n = ::recv(link.reader, buffer.data(), buffer.size(), 0)) > 0;) {
                all.append(buffer.data(), static_cast<size_t>(n));
                if (outcomeAt == Clock::time_point() && all.find('F') != std::string::npos)
                    outcomeAt = Clock::now();
                if (bytes > 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            return all;
        });
    }
    // Sends a message, counting it in sent and, when queued, in queued.
    static bool Send(kxagent::ConsoleSender& to, Kind kind, size_t size, int pages, Tally& sent, Tally& queued)
    {
        const std::string line = Line(kind, size, pages);
        sent.Add(line);
        const bool taken = to.Send(line, kind, pages);
        if (taken)
            queued.Add(line);
        return taken;
    }
    bool Send(Kind kind, size_t size, int pages = 0) { return Send(sender, kind, size, pages, sent, queued); }
    // Log messages of 1000 bytes, then result texts of resultSize bytes
    // with 0, 1 or 2 pages.
    void Backlog(int logs, int results, size_t resultSize)
    {
        for (int i = 0; i < logs; ++i)
            Send(Kind::Log, 1000);
        for (int i = 0; i < results; ++i)
            Send(Kind::Result, resultSize, i % 3);
    }
    // Sends the outcome after what was left out is known, and closes.
    kxagent::ConsoleSender::LeftOut End(bool startReading)
    {
        sender.Settle();
        const kxagent::ConsoleSender::LeftOut leftOut = sender.TakeLeftOut();
        EXPECT_TRUE(sender.Send(Line(Kind::Report, 30), Kind::Report));
        if (startReading)
            Read(0);
        sender.Drain();
        sender.Close();
        all = received.get();
        return leftOut;
    }

    Loopback link;
    kxagent::ConsoleSender sender;
    Tally sent, queued;
    std::future<std::string> received;
    std::string all;
    Clock::time_point outcomeAt;
};

TEST(ConsoleSender, AConsoleThatTakesNothingIsLostAndNoSenderWaitsOnIt)
{
    Loopback link;
    kxagent::ConsoleSender sender(64 * 1024);
    ASSERT_TRUE(sender.Open(link.sender, 300));
    // Nothing is read: the buffers and the queue fill, the sends wait, until
    // the console is given up.
    std::future<int> sent = std::async(std::launch::async, [&] {
        int lines = 0;
        while (sender.Send(kLine, Kind::Report))
            ++lines;
        return lines;
    });
    ASSERT_EQ(sent.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    const int lines = sent.get();
    EXPECT_GT(lines, 0);
    EXPECT_TRUE(sender.Stalled());
    EXPECT_FALSE(sender.Send(kLine, Kind::Report));
    // The connection itself has ended; what the console got of it is what
    // was sent, up to where it ended.
    EXPECT_TRUE(PrefixOfLines(link.ReadToEnd(), kLine, static_cast<size_t>(lines)));
    sender.Close();
}

TEST(ConsoleSender, WhileAStopIsUnderWayAMessageWaitsForRoomOnlyBriefly)
{
    StopRun run(64 * 1024);
    run.sender.SetStopping(true);
    const Clock::time_point stop = Clock::now();
    // The queue fills; a message that finds no room waits a while, then,
    // the console having taken nothing, is left out, and so are those
    // queued once their grace is over.
    std::future<void> filled = std::async(std::launch::async, [&] {
        while (run.Send(Kind::Log, 10000)) {
        }
    });
    ASSERT_EQ(filled.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_GE(Clock::now() - stop, std::chrono::milliseconds(kxagent::ConsoleSender::kStopWaitMs));
    EXPECT_FALSE(run.sender.Stalled());
    const kxagent::ConsoleSender::LeftOut leftOut = run.End(true);
    EXPECT_GE(leftOut.logs, 1);
    EXPECT_EQ(run.sender.TakeLeftOut().logs, 0);
    // The rest went out whole, the runner's reports last.
    const Tally got = Received(run.all);
    EXPECT_EQ(got.logs + leftOut.logs, run.sent.logs);
    EXPECT_EQ(got.reports, 1);
    EXPECT_EQ(run.all.back(), '\n');
    EXPECT_EQ(run.all[run.all.size() - 30], 'F');
}

// A console that takes what the agent sends, however much is queued when
// the stop comes, gets every message of the stopping test, long result
// texts included.
TEST(ConsoleSender, AConsoleThatKeepsReadingLosesNothingThroughAStop)
{
    for (const bool readsFromTheStart : {true, false}) {
        SCOPED_TRACE(readsFromTheStart ? "reads all along" : "reads from the stop on");
        StopRun run(1u << 20);
        if (readsFromTheStart)
            run.Read(0);
        // Enough to fill the system's buffers many times over.
        run.Backlog(300, 20, 20000);
        run.sender.SetStopping(true);
        if (!readsFromTheStart)
            run.Read(0);
        // The users end: two of them send what their last executions wrote.
        std::vector<std::future<std::pair<Tally, Tally>>> users;
        for (int u = 0; u < 2; ++u)
            users.push_back(std::async(std::launch::async, [&] {
                Tally sent, queued;
                for (int i = 0; i < 100; ++i) {
                    StopRun::Send(run.sender, Kind::Log, 500, 0, sent, queued);
                    if (i % 10 == 0)
                        StopRun::Send(run.sender, Kind::Result, 200000, 2, sent, queued);
                }
                return std::make_pair(sent, queued);
            }));
        for (auto& user : users) {
            const std::pair<Tally, Tally> tallies = user.get();
            EXPECT_EQ(tallies.second.logs, tallies.first.logs);
            EXPECT_EQ(tallies.second.results, tallies.first.results);
            run.sent.Add(tallies.first);
        }
        const kxagent::ConsoleSender::LeftOut leftOut = run.End(false);
        EXPECT_EQ(leftOut.logs, 0);
        EXPECT_EQ(leftOut.results, 0);
        EXPECT_EQ(leftOut.pages, 0);
        const Tally got = Received(run.all);
        EXPECT_EQ(got.logs, run.sent.logs);
        EXPECT_EQ(got.results, run.sent.results);
        EXPECT_EQ(got.pages, run.sent.pages);
        EXPECT_EQ(got.reports, 1);
    }
}

// A stop's outcome is not queued behind the messages of a console that
// falls behind: those it has not taken within the grace are left out and
// counted by kind, and the outcome comes within seconds.
TEST(ConsoleSender, AStopLeavesOutTheQueuedMessagesBeyondASmallAmount)
{
    struct Reader {
        const char* what;
        size_t bytes;      // read every 10 ms; 0: nothing until the stop is settled
    };
    for (const Reader& reader : {Reader{"reads nothing", 0}, Reader{"reads 50 KB a second", 512}}) {
        SCOPED_TRACE(reader.what);
        StopRun run(1u << 20);
        if (reader.bytes > 0)
            run.Read(reader.bytes);
        run.Backlog(500, 20, 10000);
        run.sender.SetStopping(true);
        const Clock::time_point stop = Clock::now();
        for (int i = 0; i < 100; ++i) {
            run.Send(Kind::Log, 300);
            if (i % 40 == 0)
                run.Send(Kind::Result, 300000, 1);
        }
        const kxagent::ConsoleSender::LeftOut leftOut = run.End(reader.bytes == 0);
        EXPECT_LT(run.outcomeAt - stop, std::chrono::seconds(15)) << "no outcome within seconds of the stop";
        ASSERT_GE(run.all.size(), 30u);
        EXPECT_EQ(run.all[run.all.size() - 30], 'F') << "the outcome is not last";
        // Every message either went out or is counted.
        const Tally got = Received(run.all);
        EXPECT_GT(leftOut.logs, 0);
        EXPECT_GT(leftOut.pages, 0);
        EXPECT_EQ(got.logs + leftOut.logs, run.sent.logs);
        EXPECT_EQ(got.results + leftOut.results, run.sent.results);
        EXPECT_EQ(got.pages + leftOut.pages, run.sent.pages);
        // A long text sent during the stop is not begun on a console that
        // could not take it in time.
        EXPECT_EQ(got.longResults, 0) << "a long result went to a console that fell behind";
        if (reader.bytes == 0) {
            EXPECT_LT(run.all.size(), 200u * 1024) << "the queued messages were all sent first";
        }
    }
}

}  // namespace
