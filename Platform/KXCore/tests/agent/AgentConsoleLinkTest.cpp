// The agent's connection as one life: the exit status read from its record,
// the wait's attempts, and the hand-over between a lost connection and the
// test's thread.
#include "KXConsoleLink.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using kxagent::ConsoleLink;
using Cause = ConsoleLink::Cause;
using State = ConsoleLink::State;

// Each case's moment: the waits count from it.
ConsoleLink::Clock::time_point kNow;
// Answers whether a queued outcome went out whole. Ticket 7 did and 8 did not, so the ticket given
// to TestWithOutcome decides whether a later Lose or Close finds the test cut.
const std::function<bool(ConsoleLink::Ticket)> kWritten = [](ConsoleLink::Ticket t) { return t == 7; };

// Connects (an attempt a console takes).
void Taken(ConsoleLink& link)
{
    // The order matters: Attempt needs a waiting link and Take needs an attempt under way. A
    // failed ASSERT returns from this helper only, so the caller's life would still run on.
    link.BeginWait(kNow);
    ASSERT_TRUE(link.Attempt());
    ASSERT_TRUE(link.Take());
}

// A test on the connection whose outcome was queued with the ticket (7 goes
// out whole, others do not).
void TestWithOutcome(ConsoleLink& link, ConsoleLink::Ticket ticket)
{
    // After OweOutcome(false) a Lose leaves the link ready for the next Attempt at once; after
    // OweOutcome(true), as in the later tests, the link stays Lost until TestThreadEnded.
    link.TestArrived();
    link.OweOutcome(false);
    link.QueueOutcome([&] { return ticket; });
}

// The status comes from the link's whole record and not from the last cause alone:
// Cause::NoConsole gives 1 for a link no console took, 0 once an outcome went out whole, and 1
// after a test cut short.
TEST(ConsoleLink, TheExitStatusIsReadFromWhatHappened)
{
    kNow = ConsoleLink::Clock::now();
    const struct {
        const char* name;
        std::function<void(ConsoleLink&)> life;
        int status;
    } cases[] = {
        {"no console took it before its wait ran out", [](ConsoleLink& l) { l.End(Cause::NoConsole); }, 1},
        {"interrupted while it waited", [](ConsoleLink& l) { l.End(Cause::Interrupted); }, 0},
        {"turned away by a busy console",
         [](ConsoleLink& l) {
             Taken(l);
             l.End(Cause::TurnedAway);
         },
         1},
        {"its test's outcome went out, then the wait after the loss ran out",
         [](ConsoleLink& l) {
             Taken(l);
             TestWithOutcome(l, 7);
             l.Lose(kWritten, false, kNow);
             l.End(Cause::NoConsole);
         },
         0},
        {"its test cut short, then the wait ran out",
         [](ConsoleLink& l) {
             Taken(l);
             TestWithOutcome(l, 8);
             EXPECT_TRUE(l.Lose(kWritten, false, kNow).cut);
             l.End(Cause::NoConsole);
         },
         1},
        {"its test cut short, then another console took it",
         [](ConsoleLink& l) {
             Taken(l);
             TestWithOutcome(l, 8);
             l.Lose(kWritten, false, kNow);
             // The loss is the same as in the case before. Being taken again and ending after a
             // test is what turns the status from 1 to 0.
             ASSERT_TRUE(l.Attempt());
             ASSERT_TRUE(l.Take());
             l.End(Cause::AfterTest);
         },
         0},
        {"interrupted, its outcome not out whole as the connection closed",
         [](ConsoleLink& l) {
             Taken(l);
             TestWithOutcome(l, 8);
             // End comes before Close here. Interrupted alone would give 0, as in the second case;
             // it is Close, finding ticket 8 not written, that makes it 1. The status is therefore
             // to be read only after the connection is closed.
             l.End(Cause::Interrupted);
             EXPECT_TRUE(l.Close(kWritten).cut);
         },
         1},
        {"auto-shutdown: its console ended before the test arrived",
         [](ConsoleLink& l) {
             Taken(l);
             // The true marks auto-shutdown: the loss itself ends the agent, so this life calls no
             // End and the loop still finds the link ending.
             const ConsoleLink::Loss loss = l.Lose(kWritten, true, kNow);
             EXPECT_TRUE(loss.endsAgent);
             EXPECT_FALSE(loss.testArrived);
             EXPECT_FALSE(loss.cut);
         },
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new link, since an ended one keeps its status. The five seconds are not
        // slept through: the lives end the link themselves.
        ConsoleLink link(std::chrono::seconds(5));
        c.life(link);
        EXPECT_TRUE(link.IsEnding());
        EXPECT_EQ(link.ExitStatus(), c.status);
        // Decided once: a later cause changes nothing.
        EXPECT_FALSE(link.End(Cause::TurnedAway));
        EXPECT_EQ(link.ExitStatus(), c.status);
    }
}

TEST(ConsoleLink, AWaitMakesItsFirstAttemptThenOneASecondApartAndItsLastAtItsEnd)
{
    using std::chrono::milliseconds;
    using std::chrono::seconds;
    kNow = ConsoleLink::Clock::now();
    ConsoleLink::Clock::time_point at;

    // With no time to wait, the start and the end of the wait are the same moment, so the attempt
    // due at kNow is both the first and the last.
    ConsoleLink none(seconds(0));
    none.BeginWait(kNow);
    ASSERT_TRUE(none.NextAttempt(at));
    EXPECT_EQ(at, kNow);
    ASSERT_TRUE(none.Attempt());
    none.AttemptFailed(ConsoleLink::Failure::Unreached);
    EXPECT_FALSE(none.NextAttempt(at)) << "a wait of no time makes one attempt";

    ConsoleLink link(seconds(60));
    link.BeginWait(kNow);
    ASSERT_TRUE(link.Attempt());
    // Taken just after Attempt, so the attempt began between kNow and first. The next one, a
    // second after that beginning, must then lie at least a second after kNow and at most a second
    // after first, which the two checks below test without knowing the exact moment.
    const ConsoleLink::Clock::time_point first = ConsoleLink::Clock::now();
    EXPECT_EQ(link.GetState(), State::Attempting);
    EXPECT_TRUE(link.AttemptFailed(ConsoleLink::Failure::Silent));
    EXPECT_FALSE(link.AttemptFailed(ConsoleLink::Failure::Silent)) << "each kind of failure is said once a wait";
    EXPECT_TRUE(link.AttemptFailed(ConsoleLink::Failure::Closed));
    EXPECT_EQ(link.GetState(), State::Waiting);
    ASSERT_TRUE(link.NextAttempt(at));
    EXPECT_GE(at - kNow, seconds(1));
    EXPECT_LE(at - first, seconds(1));
    EXPECT_FALSE(link.Take()) << "only an attempt is taken";
    // Ending the link stops further attempts although nearly all of its 60 seconds are left.
    link.End(Cause::Interrupted);
    EXPECT_FALSE(link.NextAttempt(at));
    EXPECT_FALSE(link.Attempt());

    // The next paced attempt would fall past the wait's end, which is less
    // than a second away: the last one is made at the end, and no more.
    ConsoleLink last(seconds(60));
    // Setting the start back by 60 s less 999 ms leaves 999 ms of the wait, without sleeping
    // through the rest. An attempt a second on would fall just past the end, so NextAttempt must
    // give Deadline() instead.
    last.BeginWait(kNow - seconds(60) + milliseconds(999));
    ASSERT_TRUE(last.Attempt());
    last.AttemptFailed(ConsoleLink::Failure::Unreached);
    ASSERT_TRUE(last.NextAttempt(at)) << "an attempt that ended before the wait's end is followed by one at it";
    EXPECT_EQ(at, last.Deadline());
    // Attempt and AttemptFailed are given no time, so the real clock has to reach the deadline
    // before this attempt can count as the one made at the end.
    std::this_thread::sleep_until(at);
    ASSERT_TRUE(last.Attempt());
    last.AttemptFailed(ConsoleLink::Failure::Unreached);
    EXPECT_FALSE(last.NextAttempt(at)) << "the attempt at the wait's end is its last";

    // An attempt still under way at the wait's end was its last.
    ConsoleLink held(seconds(60));
    // Only 200 ms of the wait are left. The attempt begins inside them and fails after them, so
    // unlike the case above no further attempt at the end is owed.
    held.BeginWait(kNow - seconds(60) + milliseconds(200));
    ASSERT_TRUE(held.Attempt());
    std::this_thread::sleep_until(held.Deadline());
    held.AttemptFailed(ConsoleLink::Failure::Silent);
    EXPECT_FALSE(held.NextAttempt(at));
}

TEST(ConsoleLink, AnAttemptEndsTenSecondsOnNeverBeyondTheWaitButHasASecondAtLeast)
{
    using std::chrono::milliseconds;
    using std::chrono::seconds;
    kNow = ConsoleLink::Clock::now();
    ConsoleLink link(seconds(30));
    link.BeginWait(kNow);
    const struct {
        const char* what;
        ConsoleLink::Clock::duration start, until;
    } cases[] = {
        {"early in the wait", seconds(0), seconds(10)},
        {"within ten seconds of the wait's end", seconds(25), seconds(30)},
        {"a second before the wait's end", seconds(29), seconds(30)},
        {"half a second before the wait's end", milliseconds(29500), seconds(30) + milliseconds(500)},
        {"at the wait's end", seconds(30), seconds(31)},
        {"past the wait's end", seconds(32), seconds(33)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The limit is ten seconds after the start, cut to the wait's end, then raised to a second
        // after the start if less is left. A start at 25 s would run to 35 and is cut to 30; one
        // at 29.5 s would be cut to 30 and is raised to 30.5.
        EXPECT_EQ(link.AttemptUntil(kNow + c.start), kNow + c.until);
    }
}

TEST(ConsoleLink, OnlyAWaitingLinkBeginsAnAttempt)
{
    kNow = ConsoleLink::Clock::now();
    ConsoleLink link(std::chrono::seconds(60));
    link.BeginWait(kNow);
    ASSERT_TRUE(link.Attempt());
    EXPECT_FALSE(link.Attempt()) << "an attempt under way";
    EXPECT_EQ(link.GetState(), State::Attempting);
    ASSERT_TRUE(link.Take());
    EXPECT_FALSE(link.Attempt()) << "a connection a console took";
    EXPECT_EQ(link.GetState(), State::Taken);
    // A test that has arrived and still owes its outcome makes Lose stop at Lost. Without these
    // two calls the link would go straight back to waiting and the refusal below could not be
    // seen.
    link.TestArrived();
    link.OweOutcome(true);
    link.Lose(kWritten, false, kNow);
    ASSERT_EQ(link.GetState(), State::Lost);
    EXPECT_FALSE(link.Attempt()) << "a lost connection its test's thread still uses";
    EXPECT_EQ(link.GetState(), State::Lost);
    ASSERT_TRUE(link.TestThreadEnded());
    EXPECT_TRUE(link.Attempt());
}

TEST(ConsoleLink, AConnectionLostWhileItsTestRunsIsWaitedForOnceTheTestsThreadIsDone)
{
    kNow = ConsoleLink::Clock::now();
    ConsoleLink link(std::chrono::seconds(60));
    Taken(link);
    link.TestArrived();
    link.OweOutcome(true);
    link.StoppedByLoss();
    // The outcome was owed but never queued, so the loss counts as cut whatever kWritten says of
    // tickets. StoppedByLoss has to come before Lose to show in what Lose returns.
    const ConsoleLink::Loss loss = link.Lose(kWritten, false, kNow);
    EXPECT_TRUE(loss.cut);
    EXPECT_TRUE(loss.stoppedByLoss);
    EXPECT_TRUE(loss.testArrived);
    EXPECT_EQ(link.GetState(), State::Lost);
    EXPECT_FALSE(loss.reconnectNow);
    // The test's thread ends before the main thread acts on the loss: its
    // word is the one reconnect.
    EXPECT_TRUE(link.TestThreadEnded());
    EXPECT_EQ(link.GetState(), State::Waiting);
    EXPECT_FALSE(link.TestThreadEnded()) << "once";
    // The next connection starts with no test of its own.
    ASSERT_TRUE(link.Attempt());
    ASSERT_TRUE(link.Take());
    // No test arrived on this connection, so no thread has to finish first and Lose itself asks
    // for the reconnect. For each loss here just one of Lose and TestThreadEnded says so; were it
    // both, two waits could be started for one loss.
    const ConsoleLink::Loss next = link.Lose(kWritten, false, kNow);
    EXPECT_FALSE(next.cut);
    EXPECT_FALSE(next.testArrived);
    EXPECT_TRUE(next.reconnectNow);
    EXPECT_FALSE(link.TestThreadEnded()) << "no second reconnect";
}

}  // namespace
