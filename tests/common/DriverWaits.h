// Waits of the driver tests: for a condition, and for a step that a server
// may hold.
#pragma once

#include "DriverContract.h"
#include "SilentServer.h"

#include <chrono>
#include <functional>
#include <future>
#include <thread>

namespace kxtest {

// Waits up to timeoutMs until ready() holds.
inline bool Eventually(const std::function<bool()>& ready, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (ready())
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

inline KXString FirstValue(CDatabaseDriver* driver, const KXString& sql)
{
    const QueryRows rows = Query(driver, sql);
    return rows.empty() || rows[0].empty() ? KXString() : rows[0][0];
}

// Runs step on a thread of its own and, while it runs, interrupt on this
// one; true when step ended within timeoutMs. When it did not, the server
// (a SilentServer, a TlsProxy) is closed, so that step ends, and the answer
// is false.
template <class Server>
bool EndsWithin(const std::function<void()>& step, const std::function<void()>& interrupt, int timeoutMs,
                Server& server)
{
    std::promise<void> done;
    std::future<void> ended = done.get_future();
    std::thread worker([&] {
        step();
        done.set_value();
    });
    interrupt();
    const bool inTime = ended.wait_for(std::chrono::milliseconds(timeoutMs)) == std::future_status::ready;
    if (!inTime)
        server.Close();
    worker.join();
    return inTime;
}

// Runs step on a thread of its own and, once ready() holds, signals the
// driver's stop and sends its cancel request, as the runner does. The
// seconds from the stop to the end of step; -1 when ready() did not hold
// within 30 s or step did not end within timeoutMs of the stop (the server
// is then closed, so that it ends).
template <class Server>
double SecondsFromStopToEnd(CDatabaseDriver* driver, const std::function<void()>& step,
                            const std::function<bool()>& ready, Server& server, int timeoutMs = 60000)
{
    typedef std::chrono::steady_clock Clock;
    Clock::time_point stop, end;
    bool signalled = false;
    const bool ended = EndsWithin(
        [&] {
            step();
            end = Clock::now();
        },
        [&] {
            if (!Eventually(ready, 30000))
                return;
            stop = Clock::now();
            driver->SignalStop(stop);
            driver->CancelQuery();
            signalled = true;
        },
        timeoutMs, server);
    return ended && signalled ? std::chrono::duration<double>(end - stop).count() : -1.0;
}

}  // namespace kxtest
