// The agent's sender against a loopback connection whose reading end the
// test holds.
#include "KXConsoleSender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <string>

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

TEST(ConsoleSender, AConsoleThatTakesNothingIsLostAndNoSenderWaitsOnIt)
{
    Loopback link;
    kxagent::ConsoleSender sender(64 * 1024);
    ASSERT_TRUE(sender.Open(link.sender, 300));
    // Nothing is read: the buffers and the queue fill, the sends wait, until
    // the console is given up.
    std::future<int> sent = std::async(std::launch::async, [&] {
        int lines = 0;
        while (sender.Send(kLine, false))
            ++lines;
        return lines;
    });
    ASSERT_EQ(sent.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    const int lines = sent.get();
    EXPECT_GT(lines, 0);
    EXPECT_TRUE(sender.Stalled());
    EXPECT_FALSE(sender.Send(kLine, false));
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
    // Lines are queued while there is room; the first that finds none is
    // left out once the grace has passed.
    int queued = 0;
    std::future<void> filled = std::async(std::launch::async, [&] {
        while (sender.Send(kLine, true))
            ++queued;
    });
    ASSERT_EQ(filled.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(sender.TakeLeftOut(), 1);
    EXPECT_EQ(sender.TakeLeftOut(), 0);
    EXPECT_FALSE(sender.Stalled());
    // The rest goes out whole, the runner's reports included.
    const std::string report = "{\"type\":\"finished\"}\n";
    std::future<std::string> received = std::async(std::launch::async, [&] { return link.ReadToEnd(); });
    EXPECT_TRUE(sender.Send(report, false));
    sender.Drain();
    sender.Close();
    const std::string all = received.get();
    EXPECT_EQ(all.size(), queued * kLine.size() + report.size());
    EXPECT_EQ(all.substr(all.size() - report.size()), report);
}

// A stop's outcome is not queued behind the log messages of a console that
// reads nothing: those beyond a small amount are left out and counted.
TEST(ConsoleSender, AStopLeavesOutTheQueuedMessagesBeyondASmallAmount)
{
    Loopback link;
    kxagent::ConsoleSender sender(1u << 20);
    ASSERT_TRUE(sender.Open(link.sender, 60000));
    const std::string logLine = std::string(999, 'l') + "\n";
    const size_t count = 900;
    for (size_t i = 0; i < count; ++i)
        ASSERT_TRUE(sender.Send(logLine, true));
    sender.SetStopping(true);
    const std::string outcome = "{\"type\":\"finished\"}\n";
    ASSERT_TRUE(sender.Send(outcome, false));
    std::future<std::string> received = std::async(std::launch::async, [&] { return link.ReadToEnd(); });
    sender.Drain();
    sender.Close();
    const std::string all = received.get();
    ASSERT_GE(all.size(), outcome.size());
    EXPECT_EQ(all.substr(all.size() - outcome.size()), outcome);
    // Ahead of the outcome: what the system held, and the small amount kept.
    const std::string before = all.substr(0, all.size() - outcome.size());
    EXPECT_TRUE(PrefixOfLines(before, logLine, count));
    EXPECT_EQ(before.size() % logLine.size(), 0u);
    EXPECT_LT(before.size(), 200u * 1024) << "the queued messages were all sent first";
    // Every message either went out or is counted.
    EXPECT_EQ(static_cast<size_t>(sender.TakeLeftOut()) + before.size() / logLine.size(), count);
}

}  // namespace
