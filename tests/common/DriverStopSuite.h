// The driver-contract cases of a server that accepts connections and never
// answers (see DriverContract.h): a stop ends a log-on or a reconnect that
// waits for it, quietly, the connect time-out ends a log-on with the client
// library's text, and a cancel request it never answers does not hold the
// caller. And of a server behind a slow link: the statements a stop finds
// have two seconds from it in all. Include it with DriverContractSuite.h.
#pragma once

#include "DriverCancelSuite.h"
#include "SilentServer.h"
#include "SlowRelay.h"

namespace kxtest {

// What a run's stop does to a user's driver, once the driver's connection
// reached the server (more than accepted connections before).
inline void StopWhenConnecting(CDatabaseDriver* driver, SilentServer& server, int accepted)
{
    EXPECT_TRUE(Eventually([&] { return server.Accepted() > accepted; }, 10000));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    driver->SignalStop();
    driver->CancelQuery();
}

}  // namespace kxtest

TEST_P(DriverContract, AStopEndsALogOnOrReconnectToAServerThatNeverAnswers)
{
    const auto& ctx = GetParam();
    const struct {
        const char* name;
        BOOL infinite;
        bool reconnect;
    } cases[] = {{"log-on", FALSE, false},
                 {"log-on without a time limit", TRUE, false},
                 {"reconnect", FALSE, true},
                 {"reconnect without a time limit", TRUE, true}};
    for (const auto& c : cases) {
        if (c.reconnect && !ctx.reconnects)
            continue;
        SCOPED_TRACE(c.name);
        kxtest::RecordingHandler records;
        kxtest::SilentServer server;
        std::unique_ptr<CTestParms> parms = ctx.parmsWithPort(server.Port());
        CProfile* profile = parms->GetProfile();
        profile->SetConnectionTimeout(300);     // far beyond the test's patience
        profile->SetInfiniteConnectionTimeout(c.infinite);
        profile->SetReconnectAttempts(3);
        profile->SetReconnectInterval(0);
        std::unique_ptr<CDatabaseDriver> silent = ctx.newDriver();
        silent->AddHandler(&records);

        BOOL connected = TRUE;
        bool ended = kxtest::EndsWithin([&] { connected = silent->ConnectDriver(parms.get()); },
                                        [&] { kxtest::StopWhenConnecting(silent.get(), server, 0); }, 20000, server);
        if (c.reconnect && ended) {
            // The next run of the driver: the stop of the first is over.
            silent->ClearStop();
            const int accepted = server.Accepted();
            ended = kxtest::EndsWithin([&] { connected = silent->Reconnect(); },
                                       [&] { kxtest::StopWhenConnecting(silent.get(), server, accepted); }, 20000,
                                       server);
        }
        EXPECT_TRUE(ended) << "the stop did not end the connection attempt";
        EXPECT_FALSE(connected);
        EXPECT_EQ(silent->m_bConnected, 0);
        EXPECT_EQ(silent->m_bReconnecting, 0);
        // Cut short by a stop: no error of the run.
        EXPECT_EQ(records.Count(ERROR_LEVEL), 0);
        EXPECT_EQ(records.Count(CRITICAL_LEVEL), 0);
    }
}

TEST_P(DriverContract, ACancelRequestTheServerNeverAnswersDoesNotHoldTheCaller)
{
    const auto& ctx = GetParam();
    // The driver's own connection goes through to the test server; the
    // connection of its cancel request is held silent.
    kxtest::RecordingHandler records;
    kxtest::SilentServer relay(1, ctx.host, ctx.port);
    kxtest::DriverConnection through;
    through.parms = ctx.parmsWithPort(relay.Port());
    through.parms->GetProfile()->SetConnectionTimeout(300);
    through.driver = ctx.newDriver();
    ASSERT_TRUE(through.driver->ConnectDriver(through.parms.get()));
    CDatabaseDriver* slow = through.driver.get();
    slow->AddHandler(&records);

    BOOL ran = FALSE;
    std::thread statement([&] { ran = kxtest::RunSQL(slow, ctx.sleepSQL); });
    const bool returned = kxtest::EndsWithin([&] { slow->CancelSQL(); },
                                             [] { std::this_thread::sleep_for(std::chrono::milliseconds(10)); },
                                             20000, relay);
    statement.join();
    EXPECT_TRUE(returned) << "CancelSQL waited for the silent server";
    EXPECT_TRUE(records.HasMessage(L"could not be cancelled"));
    // The request never came through: the statement ran to its end.
    EXPECT_TRUE(ran) << slow->ErrorMessage().ToUTF8();
}

TEST_P(DriverContract, ALogOnToAServerThatNeverAnswersEndsAtTheConnectTimeout)
{
    const auto& ctx = GetParam();
    kxtest::RecordingHandler records;
    kxtest::SilentServer server;
    std::unique_ptr<CTestParms> parms = ctx.parmsWithPort(server.Port());
    parms->GetProfile()->SetConnectionTimeout(2);
    std::unique_ptr<CDatabaseDriver> silent = ctx.newDriver();
    silent->AddHandler(&records);
    BOOL connected = TRUE;
    EXPECT_TRUE(kxtest::EndsWithin([&] { connected = silent->ConnectDriver(parms.get()); }, [] {}, 20000, server));
    EXPECT_FALSE(connected);
    ASSERT_EQ(records.Count(ERROR_LEVEL), 1);
    EXPECT_EQ(records.Records()[0].m_szErrorMessage, ctx.connectTimeoutText(server.Port()));
}

// Statements whose answers each take about a second over the link: once the
// stop came, they have two seconds from it however many follow, and the
// connection is given up after that.
TEST_P(DriverContract, StatementsOverASlowLinkHaveTwoSecondsFromTheStopInAll)
{
    const auto& ctx = GetParam();
    kxtest::SlowRelay relay(ctx.host, ctx.port, 50000);
    std::unique_ptr<CTestParms> parms = ctx.parmsWithPort(relay.Port());
    std::unique_ptr<CDatabaseDriver> slow = ctx.newDriver();
    ASSERT_TRUE(slow->ConnectDriver(parms.get())) << slow->ErrorMessage().ToUTF8();
    kxtest::RecordingHandler records;
    slow->AddHandler(&records);

    std::atomic<int> done(0);
    bool failed = false;
    const double seconds = kxtest::SecondsFromStopToEnd(
        slow.get(),
        [&] {
            for (int i = 0; i < 20 && !failed; ++i) {
                failed = kxtest::Query(slow.get(), L"SELECT REPEAT('x', 60000)").size() != 1 || slow->SQLErrored();
                ++done;
            }
        },
        [&] { return done.load() > 0; }, relay);
    EXPECT_GE(seconds, 0.0) << "the statements did not end";
    EXPECT_LT(seconds, 8.0) << "each statement had a time of its own after the stop";
    EXPECT_TRUE(failed);
    EXPECT_EQ(slow->m_bConnected, 0);
    EXPECT_GT(slow->EndedByStopCount(), 0);
    EXPECT_EQ(records.Count(ERROR_LEVEL), 0);
    EXPECT_EQ(records.Count(CRITICAL_LEVEL), 0);
}
