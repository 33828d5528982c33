#include "NonBlocking.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>

namespace kxmy {

namespace {

using kxdriver::Clock;

// The stack the library keeps for a suspended call: its default leaves
// little room for authentication plug-ins.
const size_t kStackSize = 256 * 1024;

// An ended call gives up at its next wait; a few waits may follow on its
// way out (another address of the host, say).
const int kEndingWaits = 16;

short PollEvents(int status)
{
    return static_cast<short>((status & MYSQL_WAIT_READ ? POLLIN : 0) | (status & MYSQL_WAIT_WRITE ? POLLOUT : 0) |
                              (status & MYSQL_WAIT_EXCEPT ? POLLPRI : 0));
}

// The library's events for what poll saw; a fault wakes every wait, so
// that the call finds it.
int Happened(short revents, int status)
{
    if (revents & (POLLERR | POLLHUP | POLLNVAL))
        return status & (MYSQL_WAIT_READ | MYSQL_WAIT_WRITE | MYSQL_WAIT_EXCEPT);
    return (revents & POLLIN ? MYSQL_WAIT_READ : 0) | (revents & POLLOUT ? MYSQL_WAIT_WRITE : 0) |
           (revents & POLLPRI ? MYSQL_WAIT_EXCEPT : 0);
}

}  // namespace

bool EnableNonBlocking(MYSQL* pConnection)
{
    size_t stack = kStackSize;
    return mysql_options(pConnection, MYSQL_OPT_NONBLOCK, &stack) == 0;
}

namespace detail {

bool StopAsked(const Watch& watch) { return watch.stopped && watch.stopped(); }

namespace {

// The watch's bound once the stop is there.
Clock::time_point StopBound(const Watch& watch)
{
    return std::min(watch.deadline, watch.giveUpAt ? watch.giveUpAt() : Clock::time_point::min());
}

WaitEnd Ended(const Watch& watch, WaitEnd end)
{
    if (end == WaitEnd::Stopped && watch.onEnded)
        watch.onEnded();
    return end;
}

}  // namespace

WaitEnd Complete(const Watch& watch, bool stopSeen, MYSQL* pConnection, int status,
                 const std::function<int(int events)>& resume)
{
    Clock::time_point deadline = stopSeen ? StopBound(watch) : watch.deadline;
    const std::function<bool()> never = [] { return false; };
    const std::function<bool()> asked = [&] { return StopAsked(watch); };
    while (status != 0) {
        const Clock::time_point own = status & MYSQL_WAIT_TIMEOUT
                                          ? Clock::now() + std::chrono::milliseconds(
                                                               mysql_get_timeout_value_ms(pConnection))
                                          : Clock::time_point::max();
        short revents = 0;
        const WaitEnd wait = kxdriver::WaitForSocket(static_cast<int>(mysql_get_socket(pConnection)),
                                                     PollEvents(status), std::min(own, deadline),
                                                     stopSeen ? never : asked, revents);
        if (wait == WaitEnd::Stopped && watch.giveUpAt) {
            // The call may still end by itself until the stop's bound.
            stopSeen = true;
            deadline = StopBound(watch);
            continue;
        }
        if (wait == WaitEnd::Stopped || (wait == WaitEnd::TimedOut && Clock::now() < own)) {
            for (int i = 0; status != 0 && i < kEndingWaits; ++i)
                status = resume(MYSQL_WAIT_TIMEOUT);
            return Ended(watch, stopSeen || wait == WaitEnd::Stopped ? WaitEnd::Stopped : WaitEnd::TimedOut);
        }
        if (wait == WaitEnd::TimedOut) {
            // The library's own time-out: its error text names the system
            // error as its blocking calls do.
            errno = ETIMEDOUT;
            status = resume(MYSQL_WAIT_TIMEOUT);
        } else {
            status = resume(Happened(revents, status));
        }
    }
    return WaitEnd::Done;
}

}  // namespace detail

WaitEnd Connect(MYSQL* pConnection, const Endpoint& to, const Watch& watch, bool& connected)
{
    // A server may answer any statement with a request for a file of the
    // client's: this client sends none.
    const unsigned int localInfile = 0;
    mysql_options(pConnection, MYSQL_OPT_LOCAL_INFILE, &localInfile);
    MYSQL* answer = nullptr;
    const WaitEnd end = Call(watch, pConnection, answer, mysql_real_connect_start, mysql_real_connect_cont,
                             pConnection, to.host, to.user, to.password, to.database, to.port, nullptr, to.flags);
    connected = end == WaitEnd::Done && answer != nullptr;
    return end;
}

WaitEnd Query(MYSQL* pConnection, const std::string& sql, const Watch& watch, int& error)
{
    error = 0;
    return Call(watch, pConnection, error, mysql_real_query_start, mysql_real_query_cont, pConnection, sql.data(),
                static_cast<unsigned long>(sql.size()));
}

}  // namespace kxmy
