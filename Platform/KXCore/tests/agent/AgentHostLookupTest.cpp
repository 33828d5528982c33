// The console host's look-up, with a resolver of the test's own: numeric
// addresses need none, a name that does not exist is final, a failure is
// tried again by the next wait, and a resolver that does not answer holds a
// wait only until its bound or a stop.
#include "KXHostLookup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <netdb.h>

namespace {

using kxagent::HostLookup;
using Status = HostLookup::Status;
using Clock = HostLookup::Clock;
using Addresses = std::vector<std::string>;

// A stop check that does not ask for a stop, so a wait given it ends only by an answer or at its
// bound.
const std::function<bool()> kGoesOn = [] { return false; };

// A resolver that answers with the statuses in turn (the last one from
// then on), the addresses with status 0, and counts its calls. Each wait
// here has its answer before the test goes on.
kxagent::Resolver Scripted(std::vector<int> statuses, Addresses addresses, std::atomic<int>& calls)
{
    // The statuses and addresses are copied into the resolver, but calls is held by reference and
    // must outlive the look-up. The tests therefore declare the counter before the HostLookup,
    // which is destroyed first.
    return [statuses, addresses, &calls](const std::string&, Addresses& found) {
        const size_t n = static_cast<size_t>(calls++);
        // With three statuses, calls 0, 1 and 2 take one each and call 3 takes the last again. The
        // list must not be empty, or size() - 1 would wrap round to a huge index.
        const int status = statuses[std::min(n, statuses.size() - 1)];
        if (status == 0)
            found = addresses;
        return status;
    };
}

// A resolver that answers only once released.
class Blocking {
public:
    Blocking() : m_State(std::make_shared<State>()) {}
    // Lets go of a resolver call still blocked when a test ends early.
    ~Blocking() { Release(); }

    kxagent::Resolver Resolver() const
    {
        // The resolver holds the shared state and not this object, so a call still running after
        // the Blocking is destroyed has a valid lock and condition to use.
        const std::shared_ptr<State> state = m_State;
        return [state](const std::string&, Addresses& found) {
            std::unique_lock<std::mutex> lock(state->lock);
            // Counted before the wait, so Calls() includes a try that has not answered yet.
            ++state->calls;
            // The open flag keeps a release made before the call began: the wait then returns at
            // once instead of missing the notification.
            state->released.wait(lock, [&] { return state->open; });
            found = {"192.0.2.7"};
            return 0;
        };
    }
    void Release()
    {
        std::lock_guard<std::mutex> guard(m_State->lock);
        m_State->open = true;
        m_State->released.notify_all();
    }
    int Calls() const
    {
        std::lock_guard<std::mutex> guard(m_State->lock);
        return m_State->calls;
    }

private:
    struct State {
        std::mutex lock;
        std::condition_variable released;
        bool open = false;
        int calls = 0;
    };
    std::shared_ptr<State> m_State;
};

double SecondsSince(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

TEST(HostLookup, ANumericAddressIsItsOwnAnswerAndTheResolverIsNotAsked)
{
    const struct {
        const char* host;
        const char* address;
    } cases[] = {
        {"127.0.0.1", "127.0.0.1"}, {"::1", "::1"}, {"[::1]", "::1"}, {"[2001:db8::5]", "2001:db8::5"},
        {"::ffff:127.0.0.1", "::ffff:127.0.0.1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        std::atomic<int> calls{0};
        // The resolver would fail if asked, and the bound given to Wait is already reached, so
        // Found can come only from the address itself.
        HostLookup lookup(c.host, Scripted({EAI_FAIL}, {}, calls));
        EXPECT_EQ(lookup.Wait(Clock::now(), kGoesOn), Status::Found);
        EXPECT_EQ(lookup.Addresses(), Addresses{c.address});
        EXPECT_EQ(calls, 0);
    }
}

TEST(HostLookup, ANameGetsEveryAddressInTheResolversOrderOrItsNoAsFinal)
{
    const auto until = [] { return Clock::now() + std::chrono::seconds(30); };
    std::atomic<int> calls{0};
    HostLookup found("console", Scripted({0}, {"::1", "127.0.0.1"}, calls));
    EXPECT_EQ(found.Wait(until(), kGoesOn), Status::Found);
    EXPECT_EQ(found.Addresses(), (Addresses{"::1", "127.0.0.1"}));
    EXPECT_EQ(found.Wait(until(), kGoesOn), Status::Found);
    EXPECT_EQ(calls, 1) << "found once a look-up";

    const struct {
        const char* what;
        // A resolver's success with an empty list is treated like its no: there is nothing to
        // connect to, so the status is Unknown and final.
        int status;
    } none[] = {
        {"no such name", EAI_NONAME},
        {"no address for the name", EAI_NODATA},
        {"success without an address", 0},
    };
    for (const auto& c : none) {
        SCOPED_TRACE(c.what);
        std::atomic<int> tries{0};
        HostLookup lookup("console", Scripted({c.status}, {}, tries));
        EXPECT_EQ(lookup.Wait(until(), kGoesOn), Status::Unknown);
        EXPECT_EQ(lookup.Wait(until(), kGoesOn), Status::Unknown);
        EXPECT_EQ(tries, 1) << "a name that does not exist is not asked for again";
    }
}

TEST(HostLookup, AResolverThatFailsIsAskedAgainByTheNextWait)
{
    const auto until = [] { return Clock::now() + std::chrono::seconds(30); };
    std::atomic<int> calls{0};
    // Each wait uses up one status: the first two fail with different reasons, which shows that
    // Reason() follows the latest try, and the third finds the address.
    HostLookup lookup("console", Scripted({EAI_AGAIN, EAI_FAIL, 0}, {"192.0.2.1"}, calls));
    EXPECT_EQ(lookup.Wait(until(), kGoesOn), Status::Failed);
    EXPECT_EQ(lookup.Reason(), ::gai_strerror(EAI_AGAIN));
    EXPECT_TRUE(lookup.Addresses().empty());
    EXPECT_EQ(lookup.Wait(until(), kGoesOn), Status::Failed);
    EXPECT_EQ(lookup.Reason(), ::gai_strerror(EAI_FAIL));
    EXPECT_EQ(lookup.Wait(until(), kGoesOn), Status::Found);
    EXPECT_EQ(lookup.Addresses(), Addresses{"192.0.2.1"});
    EXPECT_EQ(calls, 3);
}

TEST(HostLookup, AResolverThatDoesNotAnswerHoldsAWaitUntilItsBoundOrAStopAndIsWaitedForAgain)
{
    Blocking resolver;
    HostLookup lookup("console", resolver.Resolver());
    Clock::time_point start = Clock::now();
    EXPECT_EQ(lookup.Wait(start + std::chrono::milliseconds(300), kGoesOn), Status::Pending);
    const double bounded = SecondsSince(start);
    // The lower limit leaves 10 ms for the clocks' rounding below the 0.3 s bound; the upper one
    // is wide, so that a busy machine does not fail the test.
    EXPECT_GE(bounded, 0.29);
    EXPECT_LT(bounded, 2.0);

    std::atomic<bool> stop{false};
    start = Clock::now();
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        stop = true;
    });
    // The bound is a minute away, so an end within two seconds can only be the stop's doing. The
    // check is called while the wait goes on, from another thread than the one that sets stop,
    // hence the atomic.
    EXPECT_EQ(lookup.Wait(start + std::chrono::seconds(60), [&] { return stop.load(); }), Status::Interrupted);
    stopper.join();
    const double stopped = SecondsSince(start);
    EXPECT_LT(stopped, 2.0);
    std::cout << "[ FIGURES  ] bound 0.3 s held " << bounded << " s; a stop after 0.2 s ended the wait after "
              << stopped << " s" << std::endl;

    // The two waits above gave up waiting, but the resolver's call stayed blocked. Released now,
    // it answers this third wait, which is why Calls() is still 1.
    resolver.Release();
    EXPECT_EQ(lookup.Wait(Clock::now() + std::chrono::seconds(30), kGoesOn), Status::Found);
    EXPECT_EQ(lookup.Addresses(), Addresses{"192.0.2.7"});
    EXPECT_EQ(resolver.Calls(), 1) << "the try under way is waited for, not begun anew";
}

TEST(HostLookup, AnIPv6AddressIsShownInBrackets)
{
    const struct {
        const char* host;
        const char* shown;
    } cases[] = {
        {"::1", "[::1]:4568"}, {"[::1]", "[::1]:4568"}, {"fe80::1%eth0", "[fe80::1%eth0]:4568"},
        {"127.0.0.1", "127.0.0.1:4568"}, {"console.example", "console.example:4568"},
    };
    // A colon in the host is what calls for brackets, to keep the address apart from the port.
    // Brackets already there are not doubled, and a zone such as %eth0 stays inside them.
    for (const auto& c : cases)
        EXPECT_EQ(kxagent::HostAndPort(c.host, 4568), c.shown) << c.host;
}

}  // namespace
