// The agent's sender against a loopback connection whose reading end the
// test holds.
#include "KXAgentProtocol.h"
#include "KXConsoleSender.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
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

// The bulk messages of these tests are lines of at most 16 KiB: the first
// starts with its kind's letter ('L' a log, 'R' a result), the ones that
// continue it with 'T'; the second letter says whether more follow ('+')
// or not ('.'). A message cut short ends with the line "~". A report is a
// line of its own: 'F' the outcome, 'P' a progress; "A" is the alive line.
const std::string kTail = "~\n";
const std::string kAlive = "A\n";
const size_t kPiece = 16 << 10;

struct Message {
    std::string lines;
    kxagent::ConsoleSender::Cuts cuts;
};

Message Bulk(Kind kind, size_t size)
{
    Message m;
    m.cuts.tail = kTail;
    for (size_t left = std::max<size_t>(size, 3);;) {
        // No line shorter than its two letters and its end.
        const size_t n = left <= kPiece ? left : std::min(kPiece, left - 3);
        left -= n;
        m.lines += m.lines.empty() ? (kind == Kind::Log ? 'L' : 'R') : 'T';
        m.lines += left > 0 ? '+' : '.';
        m.lines += std::string(n - 3, 'x') + "\n";
        if (left == 0)
            return m;
        m.cuts.at.push_back(m.lines.size());
    }
}

std::string Report(char letter, size_t size) { return letter + std::string(size - 2, 'x') + "\n"; }

// The messages received, by kind.
struct Tally {
    long long logs = 0, results = 0, cut = 0, outcomes = 0, progress = 0, alive = 0;

    void Add(const Tally& other)
    {
        logs += other.logs;
        results += other.results;
    }
};

// What arrived: every line whole, every bulk message's lines one after
// another (reports may come between them, the alive line never), ended or
// cut.
Tally Received(const std::string& all)
{
    Tally tally;
    char open = 0;
    size_t at = 0;
    for (size_t end; (end = all.find('\n', at)) != std::string::npos; at = end + 1) {
        const char c = all[at];
        const bool more = end > at + 1 && all[at + 1] == '+';
        if (c == 'L' || c == 'R') {
            EXPECT_EQ(open, 0) << "a message began inside another at " << at;
            open = c;
        } else if (c == 'T') {
            EXPECT_NE(open, 0) << "a piece of no message at " << at;
        } else if (c == '~') {
            EXPECT_NE(open, 0) << "a cut of no message at " << at;
            if (open == 'R')
                ++tally.cut;
            open = 0;
            continue;
        } else if (c == 'A') {
            EXPECT_EQ(open, 0) << "the alive line inside a message at " << at;
            ++tally.alive;
            continue;
        } else {
            ++(c == 'F' ? tally.outcomes : tally.progress);
            continue;
        }
        if (!more) {
            ++(open == 'L' ? tally.logs : tally.results);
            open = 0;
        }
    }
    EXPECT_EQ(at, all.size()) << "a line was broken off";
    EXPECT_EQ(open, 0) << "a message was not ended";
    return tally;
}

// A sender on a loopback connection, and a console on its other end that
// reads once told to.
struct StopRun {
    explicit StopRun(size_t maxQueued) : sender(maxQueued) { EXPECT_TRUE(sender.Open(link.sender, 60000, kAlive)); }
    // A test that ended early leaves its reader waiting for the end of the
    // connection.
    ~StopRun() { sender.Close(); }

    // From now on the console reads bytes every 20 ms (0: all it can)
    // until the connection ends.
    void Read(size_t bytes)
    {
        received = std::async(std::launch::async, [this, bytes] {
            std::string all;
            std::vector<char> buffer(bytes > 0 ? bytes : 65536);
            for (ssize_t n; (n = ::recv(link.reader, buffer.data(), buffer.size(), 0)) > 0;) {
                // The outcome is the only line that begins with an F.
                if (outcomeAt == Clock::time_point() && std::memchr(buffer.data(), 'F', static_cast<size_t>(n)))
                    outcomeAt = Clock::now();
                all.append(buffer.data(), static_cast<size_t>(n));
                if (bytes > 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            return all;
        });
    }
    // Sends a message, counting it in sent and, when queued, in queued;
    // calling made, when given, once the message is made, right before it
    // goes to the sender.
    static bool Send(kxagent::ConsoleSender& to, Kind kind, size_t size, Tally& sent, Tally& queued,
                     const std::function<void()>& made = nullptr)
    {
        Message m = Bulk(kind, size);
        ++(kind == Kind::Log ? sent.logs : sent.results);
        if (made)
            made();
        const bool taken = to.Send(std::move(m.lines), kind, std::move(m.cuts));
        if (taken)
            ++(kind == Kind::Log ? queued.logs : queued.results);
        return taken;
    }
    bool Send(Kind kind, size_t size) { return Send(sender, kind, size, sent, queued); }
    // Log messages of 1000 bytes, then result texts of resultSize bytes.
    void Backlog(int logs, int results, size_t resultSize)
    {
        for (int i = 0; i < logs; ++i)
            Send(Kind::Log, 1000);
        for (int i = 0; i < results; ++i)
            Send(Kind::Result, resultSize);
    }
    // Sends the outcome after what was left out is known, and closes.
    kxagent::ConsoleSender::LeftOut End(bool startReading)
    {
        sender.Settle();
        const kxagent::ConsoleSender::LeftOut leftOut = sender.TakeLeftOut();
        EXPECT_TRUE(sender.Send(Report('F', 30), Kind::Report));
        if (startReading)
            Read(0);
        sender.Drain();
        sender.Close();
        all = received.get();
        return leftOut;
    }
    // Every message sent went out whole or is counted as left out, a
    // message cut short among them, and the outcome came last (but for the
    // alive lines of the wait for the console to take it).
    void ExpectEachSentOrCounted(const kxagent::ConsoleSender::LeftOut& leftOut)
    {
        const Tally got = Received(all);
        EXPECT_EQ(got.logs + leftOut.logs, sent.logs);
        EXPECT_EQ(got.results + leftOut.pages, sent.results);
        EXPECT_LE(got.cut, leftOut.pages);
        EXPECT_EQ(got.outcomes, 1);
        size_t end = all.size();
        while (end >= kAlive.size() && all.compare(end - kAlive.size(), kAlive.size(), kAlive) == 0)
            end -= kAlive.size();
        ASSERT_GE(end, 30u);
        EXPECT_EQ(all[end - 30], 'F') << "the outcome is not last";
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
    ASSERT_TRUE(sender.Open(link.sender, 300, std::string()));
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

// A report's ticket says whether it went out whole on the connection last
// opened. One queued with Room::Never goes in at once, beyond the bound of
// the reports, where any other waits for room; Settle says when the
// connection ended first.
TEST(ConsoleSender, AReportsTicketSaysWhetherItWentOutWhole)
{
    typedef kxagent::ConsoleSender::Room Room;
    Loopback link;
    kxagent::ConsoleSender sender(64 * 1024);
    ASSERT_TRUE(sender.Open(link.sender, 1000, std::string()));
    const kxagent::ConsoleSender::Ticket first = sender.SendReport(kLine);
    ASSERT_NE(first, 0u);
    // Nothing is read: 200 KB, beyond the bound and what the buffers hold,
    // queued without waiting (one that waited would be refused once the
    // console is given up).
    kxagent::ConsoleSender::Ticket last = first;
    for (int i = 0; i < 20; ++i) {
        const kxagent::ConsoleSender::Ticket ticket = sender.SendReport(kLine, Room::Never);
        ASSERT_EQ(ticket, last + 1) << i;
        last = ticket;
    }
    // One that waits for room gets none before the console is given up.
    EXPECT_EQ(sender.SendReport(kLine), 0u);
    EXPECT_TRUE(sender.Stalled());
    EXPECT_TRUE(sender.Written(first));
    EXPECT_FALSE(sender.Written(last));
    EXPECT_FALSE(sender.Written(0));
    EXPECT_FALSE(sender.Settle());
    sender.Close();

    Loopback next;
    ASSERT_TRUE(sender.Open(next.sender, 1000, std::string()));
    EXPECT_FALSE(sender.Written(first)) << "a ticket of the last connection";
    const kxagent::ConsoleSender::Ticket again = sender.SendReport(Report('F', 30));
    EXPECT_GT(again, last);
    sender.Drain();
    EXPECT_TRUE(sender.Written(again));
    EXPECT_TRUE(sender.Settle());
    sender.Close();
}

// Once a stop is under way, a message that finds no room waits for it until
// its due time, the grace after the stop, and is then left out, as are
// those queued that the console has not taken by then.
TEST(ConsoleSender, WhileAStopIsUnderWayAMessageWaitsForRoomUntilItsDueTime)
{
    StopRun run(64 * 1024);
    run.sender.SetStopping(true);
    const Clock::time_point stop = Clock::now();
    std::future<void> filled = std::async(std::launch::async, [&] {
        while (run.Send(Kind::Log, 10000)) {
        }
    });
    ASSERT_EQ(filled.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_GE(Clock::now() - stop, std::chrono::milliseconds(kxagent::ConsoleSender::kStopGraceMs));
    EXPECT_FALSE(run.sender.Stalled());
    const kxagent::ConsoleSender::LeftOut leftOut = run.End(true);
    EXPECT_GE(leftOut.logs, 1);
    EXPECT_EQ(run.sender.TakeLeftOut().logs, 0);
    run.ExpectEachSentOrCounted(leftOut);
    EXPECT_EQ(run.all.back(), '\n');
}

// A console that takes what the agent sends, however much is queued when
// the stop comes and however long after it the pages come, gets every
// message of the stopping test, long result texts included.
TEST(ConsoleSender, AConsoleThatKeepsReadingLosesNothingThroughAStop)
{
    for (const bool readsFromTheStart : {true, false}) {
        SCOPED_TRACE(readsFromTheStart ? "reads all along" : "reads from the stop on");
        StopRun run(kxagent::ConsoleSender::kDefaultMaxQueued);
        if (readsFromTheStart)
            run.Read(0);
        // Enough to fill the system's buffers many times over.
        run.Backlog(300, 20, 20000);
        run.sender.SetStopping(true);
        const Clock::time_point stop = Clock::now();
        if (!readsFromTheStart)
            run.Read(0);
        // The users end: two of them send what their last executions wrote;
        // two more send pages of 3 MB at the same moments, more than 2
        // seconds after the stop: one finds the queue holding the other's,
        // with no room for its own. The last go well before the due time, so
        // that a loaded machine still moves them within it.
        std::vector<std::future<std::pair<Tally, Tally>>> users;
        for (int u = 0; u < 2; ++u)
            users.push_back(std::async(std::launch::async, [&] {
                Tally sent, queued;
                for (int i = 0; i < 100; ++i) {
                    StopRun::Send(run.sender, Kind::Log, 500, sent, queued);
                    if (i % 10 == 0)
                        StopRun::Send(run.sender, Kind::Result, 200000, sent, queued);
                }
                return std::make_pair(sent, queued);
            }));
        for (int u = 0; u < 2; ++u)
            users.push_back(std::async(std::launch::async, [&] {
                Tally sent, queued;
                for (int i = 0; i < 4; ++i) {
                    std::this_thread::sleep_until(stop + std::chrono::milliseconds(2100 + 150 * i));
                    StopRun::Send(run.sender, Kind::Result, 3000000, sent, queued);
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
        EXPECT_EQ(leftOut.pages, 0);
        run.ExpectEachSentOrCounted(leftOut);
        EXPECT_EQ(Received(run.all).cut, 0);
    }
}

// A stop's outcome is not queued behind what a console that falls behind
// has not taken: what is still queued by its due time is left out, and
// counted by kind, and the outcome comes within seconds.
TEST(ConsoleSender, AStopLeavesOutWhatTheConsoleHasNotTakenByItsDueTime)
{
    struct Reader {
        const char* what;
        size_t bytes;      // read every 20 ms; 0: nothing until the stop is settled
    };
    for (const Reader& reader : {Reader{"reads nothing", 0}, Reader{"reads 50 KB a second", 1024}}) {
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
                run.Send(Kind::Result, 300000);
        }
        const kxagent::ConsoleSender::LeftOut leftOut = run.End(reader.bytes == 0);
        EXPECT_LT(run.outcomeAt - stop, std::chrono::seconds(15)) << "no outcome within seconds of the stop";
        EXPECT_GT(leftOut.logs, 0);
        EXPECT_GT(leftOut.pages, 0);
        run.ExpectEachSentOrCounted(leftOut);
        if (reader.bytes == 0) {
            EXPECT_LT(run.all.size(), 200u * 1024) << "the queued messages were all sent first";
        }
    }
}

// A console that reads steadily but slowly, whose reads kept up with all it
// was sent before the stop, learns the outcome within seconds of the due
// time of a page of 3 MB made after the stop: the page is begun, ended at
// its due time with a message that says it was cut, and counted.
TEST(ConsoleSender, AConsoleThatReadsSlowlyGetsTheOutcomeSoonAfterTheDueTimeOfALongPage)
{
    StopRun run(kxagent::ConsoleSender::kDefaultMaxQueued);
    // About 200 KB a second.
    run.Read(4096);
    for (int i = 0; i < 20; ++i) {
        run.Send(Kind::Log, 200);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    run.sender.SetStopping(true);
    const Clock::time_point stop = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const std::string text(3000000, 'p');
    kxproto::TextLines page = kxproto::Result(1, 0, false, text);
    const Clock::time_point due = Clock::now() + std::chrono::milliseconds(kxagent::ConsoleSender::kStopGraceMs);
    ASSERT_TRUE(run.sender.Send(std::move(page.lines), Kind::Result,
                                kxagent::ConsoleSender::Cuts{std::move(page.breaks), kxproto::kCutLine}));
    const kxagent::ConsoleSender::LeftOut leftOut = run.End(false);
    EXPECT_LT(run.outcomeAt - due, std::chrono::seconds(3)) << "the outcome waited for the page";
    EXPECT_LT(run.outcomeAt - stop, std::chrono::seconds(10));
    EXPECT_EQ(leftOut.logs, 0);
    EXPECT_EQ(leftOut.pages, 1);

    // The logs, the page's messages up to the one that says it was cut,
    // the outcome; alive lines before the page and after the outcome (one
    // inside the page is no JSON).
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = run.all.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string line = run.all.substr(at, end - at);
        const bool inPage = lines.size() > 20 && lines.back()[0] != 'F';
        if (line != "A" || inPage)
            lines.push_back(line);
    }
    ASSERT_GT(lines.size(), 23u);
    EXPECT_EQ(lines.back()[0], 'F');
    std::string joined;
    for (size_t i = 20; i + 1 < lines.size(); ++i) {
        const nlohmann::json m = nlohmann::json::parse(lines[i], nullptr, false);
        ASSERT_TRUE(m.is_object()) << lines[i].substr(0, 100);
        EXPECT_EQ(m["type"], i == 20 ? "result" : "text");
        EXPECT_EQ(m.value("cut", false), i + 2 == lines.size()) << i;
        joined += m["text"].get<std::string>();
    }
    EXPECT_GT(joined.size(), 0u);
    EXPECT_LT(joined.size(), 2000000u);
    EXPECT_EQ(text.compare(0, joined.size(), joined), 0);
}

// A page that waits for room keeps the due time of its making, whatever
// was made and queued while it waited: the second of two pages made at the
// stop, which finds no room beside the first, is left out at its own due
// time, not at that of the log messages queued meanwhile.
TEST(ConsoleSender, APageThatWaitedForRoomKeepsItsDueTime)
{
    StopRun run(kxagent::ConsoleSender::kDefaultMaxQueued);
    run.Read(4096);
    run.sender.SetStopping(true);
    std::atomic<bool> logging{true};
    Tally logs, logsQueued;
    std::future<void> logger = std::async(std::launch::async, [&] {
        while (logging) {
            StopRun::Send(run.sender, Kind::Log, 100, logs, logsQueued);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    });
    Tally sent[2], queued[2];
    std::vector<std::future<void>> users;
    Clock::time_point lastMade;
    for (int u = 0; u < 2; ++u) {
        lastMade = Clock::now();
        users.push_back(std::async(std::launch::async, [&run, &sent, &queued, u] {
            StopRun::Send(run.sender, Kind::Result, 3000000, sent[u], queued[u]);
        }));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    for (std::future<void>& user : users)
        ASSERT_EQ(user.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    logging = false;
    logger.get();
    const kxagent::ConsoleSender::LeftOut leftOut = run.End(false);
    const Clock::time_point due = lastMade + std::chrono::milliseconds(kxagent::ConsoleSender::kStopGraceMs);
    EXPECT_LT(run.outcomeAt - due, std::chrono::seconds(2)) << "the second page was kept past its due time";
    EXPECT_EQ(leftOut.pages, 2);
    run.sent.Add(logs);
    run.sent.Add(sent[0]);
    run.sent.Add(sent[1]);
    run.ExpectEachSentOrCounted(leftOut);
}

// Bulk goes in the order of its making, so that due times grow along the
// queue: a page that waited for room goes ahead of those made while it
// waited, and is left out at its own due time. Pages made at t0 < t1 < t2
// while a stop is under way and the console reads nothing: the first finds
// no room until the message that filled the queue is cut at its due time,
// at t2; the other two are queued at once. At t0 + grace the first is left
// out, the others are not. The times that follow the first page go by the
// moment it was handed to the sender, however late its thread came: it
// enters the sender within a quarter of a second of that moment.
TEST(ConsoleSender, APageThatWaitedForRoomGoesAheadOfThoseMadeWhileItWaited)
{
    const size_t bound = 1u << 20;
    const int grace = kxagent::ConsoleSender::kStopGraceMs;
    StopRun run(bound);
    const Clock::time_point stop = Clock::now();
    const auto at = [&](int ms) { return stop + std::chrono::milliseconds(ms); };
    run.sender.SetStopping(true, stop);
    ASSERT_TRUE(run.Send(Kind::Log, bound - 8192));
    std::this_thread::sleep_until(at(1000));
    Tally firstSent, firstQueued;
    std::promise<Clock::time_point> handedOver;
    std::future<bool> first = std::async(std::launch::async, [&] {
        return StopRun::Send(run.sender, Kind::Result, 600000, firstSent, firstQueued,
                             [&] { handedOver.set_value(Clock::now()); });
    });
    const Clock::time_point t0 = handedOver.get_future().get();
    ASSERT_LT(t0, at(grace - 1000)) << "the first page came after the queue had room again";
    std::this_thread::sleep_until(t0 + std::chrono::milliseconds(1000));
    ASSERT_TRUE(run.Send(Kind::Result, 1000));
    std::this_thread::sleep_until(at(grace + 500));
    ASSERT_TRUE(run.Send(Kind::Result, 1000));
    ASSERT_EQ(first.wait_for(std::chrono::seconds(1)), std::future_status::ready);
    EXPECT_TRUE(first.get()) << "the first page found no room before its due time";
    // A message sent then leaves out what is past due.
    std::this_thread::sleep_until(std::max(t0 + std::chrono::milliseconds(grace + 250), at(grace + 500)));
    ASSERT_TRUE(run.Send(Kind::Log, 100));
    kxagent::ConsoleSender::LeftOut leftOut = run.sender.TakeLeftOut();
    EXPECT_EQ(leftOut.logs, 1) << "the message that filled the queue, cut at its due time";
    EXPECT_EQ(leftOut.pages, 1) << "the first page is not left out at its due time";

    run.Read(0);
    const kxagent::ConsoleSender::LeftOut rest = run.End(false);
    leftOut.logs += rest.logs;
    leftOut.pages += rest.pages;
    run.sent.Add(firstSent);
    run.ExpectEachSentOrCounted(leftOut);
    EXPECT_EQ(Received(run.all).results, 2);
}

// How long the senders of result pages waited for room is measured, all
// their waits together; log messages that waited are not counted. A page
// and a log message wait for room, both at least a second, until the
// console reads: what is measured lies within the page's own call, and
// takes in the wait the test made but for the page's way into the sender
// (at most half a second of a busy machine). Counting the log message's
// wait as well would pass the page's call by a second.
TEST(ConsoleSender, TheTimeResultPagesWaitedForRoomIsMeasured)
{
    const size_t bound = 1u << 20;
    StopRun run(bound);
    ASSERT_TRUE(run.Send(Kind::Result, 1000));
    EXPECT_EQ(run.sender.TakeResultWait(), Clock::duration::zero()) << "a page that found room waited";
    ASSERT_TRUE(run.Send(Kind::Log, bound - 8192));
    struct Call {
        std::promise<Clock::time_point> began;
        Clock::time_point ended;
        Tally sent, queued;
    } calls[2];
    const auto send = [&](Call& call, Kind kind) {
        call.began.set_value(Clock::now());
        const bool taken = StopRun::Send(run.sender, kind, 600000, call.sent, call.queued);
        call.ended = Clock::now();
        return taken;
    };
    std::future<Clock::time_point> pageBegan = calls[0].began.get_future(), logBegan = calls[1].began.get_future();
    std::future<bool> page = std::async(std::launch::async, [&] { return send(calls[0], Kind::Result); });
    std::future<bool> log = std::async(std::launch::async, [&] { return send(calls[1], Kind::Log); });
    const Clock::time_point pageFrom = pageBegan.get();
    const Clock::time_point waitedFrom = std::max(pageFrom, logBegan.get());
    std::this_thread::sleep_until(waitedFrom + std::chrono::seconds(1));
    EXPECT_EQ(page.wait_for(std::chrono::seconds(0)), std::future_status::timeout) << "the page found room";
    EXPECT_EQ(log.wait_for(std::chrono::seconds(0)), std::future_status::timeout) << "the log message found room";
    const Clock::time_point readFrom = Clock::now();
    run.Read(0);
    EXPECT_TRUE(page.get());
    EXPECT_TRUE(log.get());
    const Clock::duration waited = run.sender.TakeResultWait();
    const auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
    EXPECT_GE(seconds(waited), seconds(readFrom - pageFrom) - 0.5) << "the page's wait was not measured whole";
    EXPECT_LE(waited, calls[0].ended - pageFrom) << "the log message's wait was counted";
    EXPECT_EQ(run.sender.TakeResultWait(), Clock::duration::zero());
    const kxagent::ConsoleSender::LeftOut leftOut = run.End(false);
    run.sent.Add(calls[0].sent);
    run.sent.Add(calls[1].sent);
    run.ExpectEachSentOrCounted(leftOut);
}

// The run's reports never wait behind the bulk queued before them: a
// console that reads slowly, with megabytes of result texts still to take,
// gets each report within a fraction of a second, after at most the piece
// being written (and what the system's buffers hold).
TEST(ConsoleSender, AReportWaitsBehindNoMoreThanThePieceOfBulkBeingWritten)
{
    StopRun run(kxagent::ConsoleSender::kDefaultMaxQueued);
    // About 200 KB a second: the pages below take 6 seconds.
    std::vector<Clock::time_point> arrivals;
    std::mutex arrivalsLock;
    run.received = std::async(std::launch::async, [&] {
        std::string all;
        char buffer[4096];
        for (ssize_t n; (n = ::recv(run.link.reader, buffer, sizeof buffer, 0)) > 0;) {
            // No other line holds a 'P'.
            for (ssize_t i = 0; i < n; ++i)
                if (buffer[i] == 'P') {
                    std::lock_guard<std::mutex> guard(arrivalsLock);
                    arrivals.push_back(Clock::now());
                }
            all.append(buffer, static_cast<size_t>(n));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return all;
    });
    run.Backlog(0, 2, 600000);
    std::vector<Clock::time_point> sentAt;
    for (int i = 0; i < 10; ++i) {
        sentAt.push_back(Clock::now());
        ASSERT_TRUE(run.sender.Send(Report('P', 150), Kind::Report));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    // The last one may still be behind the piece being written (and what
    // the small buffers hold of it); each one's time is checked below.
    const auto arrived = [&] {
        std::lock_guard<std::mutex> guard(arrivalsLock);
        return arrivals.size() >= sentAt.size();
    };
    for (const Clock::time_point until = sentAt.back() + std::chrono::seconds(5); !arrived() && Clock::now() < until;)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    {
        std::unique_lock<std::mutex> guard(arrivalsLock);
        ASSERT_EQ(arrivals.size(), sentAt.size()) << "the reports wait behind the pages";
        for (size_t i = 0; i < sentAt.size(); ++i)
            EXPECT_LT(arrivals[i] - sentAt[i], std::chrono::milliseconds(1000)) << "report " << i;
    }
    // The pages go on whole, the reports between their pieces.
    const kxagent::ConsoleSender::LeftOut leftOut = run.End(false);
    EXPECT_FALSE(leftOut.Any());
    run.ExpectEachSentOrCounted(leftOut);
    EXPECT_EQ(Received(run.all).progress, 10);
}

// The outcome follows the bulk sent before it: Settle waits for it to go
// out, however long the console takes, unless a stop comes meanwhile: then
// what the console has not taken by its due time is left out, and the
// outcome comes within seconds of the stop.
TEST(ConsoleSender, SettleWaitsForTheBulkSentUnlessAStopComesMeanwhile)
{
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "a stop comes while it waits" : "no stop");
        StopRun run(kxagent::ConsoleSender::kDefaultMaxQueued);
        // About 800 KB a second, the pages taking 3 seconds; with the stop
        // 200 KB a second, more than the grace.
        run.Read(stop ? 4096 : 16384);
        run.Backlog(20, 2, 600000);
        std::future<void> stopper;
        Clock::time_point stopAt;
        if (stop)
            stopper = std::async(std::launch::async, [&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                stopAt = Clock::now();
                run.sender.SetStopping(true, stopAt);
            });
        run.Backlog(0, 2, 600000);
        const kxagent::ConsoleSender::LeftOut leftOut = run.End(false);
        if (stopper.valid())
            stopper.get();
        run.ExpectEachSentOrCounted(leftOut);
        if (stop) {
            EXPECT_GT(leftOut.pages, 0);
            EXPECT_LT(run.outcomeAt - stopAt, std::chrono::seconds(6));
        } else {
            EXPECT_FALSE(leftOut.Any());
        }
    }
}

// A connection on which nothing was written for a second carries the alive
// line, between messages only: an idle sender writes it about every second,
// one busy with a message that a slow console takes writes none.
TEST(ConsoleSender, TheAliveLineGoesWhenNothingWasWrittenForASecond)
{
    StopRun run(kxagent::ConsoleSender::kDefaultMaxQueued);
    // About 50 KB a second: the log message below takes 3 seconds.
    run.Read(1024);
    ASSERT_TRUE(run.sender.Send(Report('P', 100), Kind::Report));
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    run.Send(Kind::Log, 150000);
    const kxagent::ConsoleSender::LeftOut leftOut = run.End(false);
    run.ExpectEachSentOrCounted(leftOut);

    // The alive lines while idle, and while the message went out.
    const size_t message = run.all.find("\nL");
    const size_t outcome = run.all.find("\nF");
    ASSERT_NE(message, std::string::npos);
    ASSERT_NE(outcome, std::string::npos);
    const auto alive = [&](size_t from, size_t to) {
        long long count = 0;
        for (size_t at = run.all.find("\nA\n", from); at < to; at = run.all.find("\nA\n", at + 1))
            ++count;
        return count;
    };
    const long long idle = alive(0, message);
    EXPECT_GE(idle, 1);
    EXPECT_LE(idle, 3);
    EXPECT_EQ(alive(message, outcome), 0);
}

// What a stop left out is the stopped test's: once the stop is over, the
// next test starts with nothing left out.
TEST(ConsoleSender, ANewTestStartsWithNothingLeftOut)
{
    StopRun run(64 * 1024);
    run.sender.SetStopping(true);
    const Clock::time_point stop = Clock::now();
    // Made at the stop, unread: what finds no room by its due time is left
    // out.
    std::vector<std::future<void>> users;
    for (int i = 0; i < 40; ++i)
        users.push_back(std::async(std::launch::async, [&] {
            Tally sent, queued;
            StopRun::Send(run.sender, Kind::Log, 10000, sent, queued);
        }));
    for (std::future<void>& user : users)
        user.get();
    std::this_thread::sleep_until(stop + std::chrono::milliseconds(4300));
    run.Send(Kind::Log, 10000);
    run.sender.SetStopping(false);
    EXPECT_FALSE(run.sender.TakeLeftOut().Any());
    run.Read(0);
    run.sender.Drain();
    run.sender.Close();
}

}  // namespace
