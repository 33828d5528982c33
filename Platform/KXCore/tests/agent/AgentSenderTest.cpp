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

// Reads everything, bytes at a time every intervalMs (bytes 0: at once),
// until the connection ends; at marks when the marker arrived.
std::string ReadSlowly(int fd, size_t bytes, int intervalMs, const std::string& marker, Clock::time_point& at)
{
    std::string all;
    std::vector<char> buffer(bytes > 0 ? bytes : 65536);
    for (ssize_t n; (n = ::recv(fd, buffer.data(), buffer.size(), 0)) > 0;) {
        all.append(buffer.data(), static_cast<size_t>(n));
        if (at == Clock::time_point() && all.find(marker) != std::string::npos)
            at = Clock::now();
        if (bytes > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(intervalMs));
    }
    return all;
}

// The messages of a test, by kind; a result's line holds its pages count.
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
};

std::string Line(Kind kind, size_t size, int pages = 0)
{
    const std::string head = kind == Kind::Log ? "L" : kind == Kind::Result ? "R" + std::to_string(pages) : "F";
    return head + std::string(size - head.size() - 1, 'x') + "\n";
}

// Sends the line, counting it in sent, and what was queued in queued.
void SendCounted(kxagent::ConsoleSender& sender, const std::string& line, Kind kind, Tally& sent, Tally& queued)
{
    const int pages = kind == Kind::Result ? line[1] - '0' : 0;
    sent.Add(line);
    if (sender.Send(line, kind, pages))
        queued.Add(line);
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

TEST(ConsoleSender, WhileAStopIsUnderWayAMessageWaitsForRoomOnlyForTheGrace)
{
    Loopback link;
    kxagent::ConsoleSender sender(64 * 1024);
    ASSERT_TRUE(sender.Open(link.sender, 60000));
    sender.SetStopping(true);
    const Clock::time_point stop = Clock::now();
    // The queue fills; a message that finds no room waits for the grace,
    // then, the console having taken nothing, is left out.
    Tally sent, queued;
    std::future<void> filled = std::async(std::launch::async, [&] {
        while (sent.logs == queued.logs)
            SendCounted(sender, Line(Kind::Log, 10000), Kind::Log, sent, queued);
    });
    ASSERT_EQ(filled.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_GE(Clock::now() - stop, std::chrono::milliseconds(kxagent::ConsoleSender::kStopGraceMs));
    EXPECT_FALSE(sender.Stalled());
    sender.Settle();
    const kxagent::ConsoleSender::LeftOut leftOut = sender.TakeLeftOut();
    EXPECT_GE(leftOut.logs, 1);
    EXPECT_EQ(sender.TakeLeftOut().logs, 0);
    // The rest goes out whole, the runner's reports included.
    const std::string report = Line(Kind::Report, 20);
    std::future<std::string> received = std::async(std::launch::async, [&] { return link.ReadToEnd(); });
    EXPECT_TRUE(sender.Send(report, Kind::Report));
    sender.Drain();
    sender.Close();
    const std::string all = received.get();
    EXPECT_EQ(Received(all).logs + leftOut.logs, sent.logs);
    EXPECT_EQ(all.substr(all.size() - report.size()), report);
}

// A console that takes what the agent sends, however much is queued when
// the stop comes, gets every message of the stopping test, long result
// texts included.
TEST(ConsoleSender, AConsoleThatKeepsReadingLosesNothingThroughAStop)
{
    for (const bool readsFromTheStart : {true, false}) {
        SCOPED_TRACE(readsFromTheStart ? "reads all along" : "reads from the stop on");
        Loopback link;
        kxagent::ConsoleSender sender(1u << 20);
        ASSERT_TRUE(sender.Open(link.sender, 60000));
        Clock::time_point outcomeAt;
        std::future<std::string> received;
        auto read = [&] {
            received = std::async(std::launch::async, [&] { return ReadSlowly(link.reader, 0, 0, "F", outcomeAt); });
        };
        if (readsFromTheStart)
            read();
        // Enough to fill the system's buffers many times over.
        Tally sent, queued;
        for (int i = 0; i < 300; ++i)
            SendCounted(sender, Line(Kind::Log, 1000), Kind::Log, sent, queued);
        for (int i = 0; i < 20; ++i)
            SendCounted(sender, Line(Kind::Result, 20000, i % 3), Kind::Result, sent, queued);
        sender.SetStopping(true);
        if (!readsFromTheStart)
            read();
        // The users end: two of them send what their last executions wrote.
        std::vector<std::future<std::pair<Tally, Tally>>> users;
        for (int u = 0; u < 2; ++u)
            users.push_back(std::async(std::launch::async, [&] {
                Tally userSent, userQueued;
                for (int i = 0; i < 100; ++i) {
                    SendCounted(sender, Line(Kind::Log, 500), Kind::Log, userSent, userQueued);
                    if (i % 10 == 0)
                        SendCounted(sender, Line(Kind::Result, 200000, 2), Kind::Result, userSent, userQueued);
                }
                return std::make_pair(userSent, userQueued);
            }));
        for (auto& user : users) {
            const std::pair<Tally, Tally> tallies = user.get();
            EXPECT_EQ(tallies.second.logs, tallies.first.logs);
            EXPECT_EQ(tallies.second.results, tallies.first.results);
            sent.logs += tallies.first.logs;
            sent.results += tallies.first.results;
            sent.pages += tallies.first.pages;
        }
        sender.Settle();
        const kxagent::ConsoleSender::LeftOut leftOut = sender.TakeLeftOut();
        EXPECT_EQ(leftOut.logs, 0);
        EXPECT_EQ(leftOut.results, 0);
        EXPECT_EQ(leftOut.pages, 0);
        EXPECT_TRUE(sender.Send(Line(Kind::Report, 30), Kind::Report));
        sender.Drain();
        sender.Close();
        const Tally got = Received(received.get());
        EXPECT_EQ(got.logs, sent.logs);
        EXPECT_EQ(got.results, sent.results);
        EXPECT_EQ(got.pages, sent.pages);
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
        Loopback link;
        kxagent::ConsoleSender sender(1u << 20);
        ASSERT_TRUE(sender.Open(link.sender, 60000));
        Clock::time_point outcomeAt;
        std::future<std::string> received;
        auto read = [&](size_t bytes) {
            received = std::async(std::launch::async,
                                  [&, bytes] { return ReadSlowly(link.reader, bytes, 10, "F", outcomeAt); });
        };
        if (reader.bytes > 0)
            read(reader.bytes);
        Tally sent, queued;
        for (int i = 0; i < 500; ++i)
            SendCounted(sender, Line(Kind::Log, 1000), Kind::Log, sent, queued);
        for (int i = 0; i < 20; ++i)
            SendCounted(sender, Line(Kind::Result, 10000, i % 3), Kind::Result, sent, queued);
        sender.SetStopping(true);
        const Clock::time_point stop = Clock::now();
        for (int i = 0; i < 100; ++i) {
            SendCounted(sender, Line(Kind::Log, 300), Kind::Log, sent, queued);
            if (i % 40 == 0)
                SendCounted(sender, Line(Kind::Result, 300000, 1), Kind::Result, sent, queued);
        }
        sender.Settle();
        EXPECT_LT(Clock::now() - stop, std::chrono::seconds(10)) << "the stop took longer than its grace";
        const kxagent::ConsoleSender::LeftOut leftOut = sender.TakeLeftOut();
        const std::string outcome = Line(Kind::Report, 30);
        ASSERT_TRUE(sender.Send(outcome, Kind::Report));
        if (reader.bytes == 0)
            read(0);
        sender.Drain();
        sender.Close();
        const std::string all = received.get();
        EXPECT_LT(outcomeAt - stop, std::chrono::seconds(15)) << "no outcome within seconds of the stop";
        ASSERT_GE(all.size(), outcome.size());
        EXPECT_EQ(all.substr(all.size() - outcome.size()), outcome);
        // Every message either went out or is counted.
        const Tally got = Received(all);
        EXPECT_GT(leftOut.logs, 0);
        EXPECT_GT(leftOut.pages, 0);
        EXPECT_EQ(got.logs + leftOut.logs, sent.logs);
        EXPECT_EQ(got.results + leftOut.results, sent.results);
        EXPECT_EQ(got.pages + leftOut.pages, sent.pages);
        // A long text sent during the stop is not begun on a console that
        // has not taken what came before it.
        EXPECT_EQ(got.longResults, 0) << "a long result went to a console that fell behind";
        if (reader.bytes == 0) {
            EXPECT_LT(all.size(), 200u * 1024) << "the queued messages were all sent first";
        }
    }
}

}  // namespace
