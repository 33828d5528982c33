#include "NonBlocking.h"

#include <poll.h>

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

// Continues the call from the status its _start form answered until it
// ends; false when stopped() or the deadline ended it first.
bool Complete(MYSQL* pConnection, int status, const std::function<int(int events)>& resume,
              Clock::time_point deadline, const std::function<bool()>& stopped)
{
    while (status != 0) {
        const Clock::time_point own = status & MYSQL_WAIT_TIMEOUT
                                          ? Clock::now() + std::chrono::milliseconds(
                                                               mysql_get_timeout_value_ms(pConnection))
                                          : Clock::time_point::max();
        short revents = 0;
        const kxdriver::WaitEnd wait = kxdriver::WaitForSocket(
            static_cast<int>(mysql_get_socket(pConnection)), PollEvents(status), std::min(own, deadline), stopped,
            revents);
        if (wait == kxdriver::WaitEnd::Stopped ||
            (wait == kxdriver::WaitEnd::TimedOut && Clock::now() < own)) {
            for (int i = 0; status != 0 && i < kEndingWaits; ++i)
                status = resume(MYSQL_WAIT_TIMEOUT);
            return false;
        }
        if (wait == kxdriver::WaitEnd::TimedOut) {
            // The library's own time-out: its error text names the system
            // error as its blocking calls do.
            errno = ETIMEDOUT;
            status = resume(MYSQL_WAIT_TIMEOUT);
        } else {
            status = resume(Happened(revents, status));
        }
    }
    return true;
}

}  // namespace

bool EnableNonBlocking(MYSQL* pConnection)
{
    size_t stack = kStackSize;
    return mysql_options(pConnection, MYSQL_OPT_NONBLOCK, &stack) == 0;
}

Outcome Connect(MYSQL* pConnection, const Endpoint& to, Clock::time_point deadline,
                const std::function<bool()>& stopped)
{
    if (stopped())
        return Outcome::Interrupted;
    MYSQL* connected = nullptr;
    const int status = mysql_real_connect_start(&connected, pConnection, to.host, to.user, to.password, to.database,
                                                to.port, nullptr, to.flags);
    const auto resume = [&](int events) { return mysql_real_connect_cont(&connected, pConnection, events); };
    if (!Complete(pConnection, status, resume, deadline, stopped))
        return Outcome::Interrupted;
    return connected ? Outcome::Succeeded : Outcome::Failed;
}

Outcome Query(MYSQL* pConnection, const std::string& sql, Clock::time_point deadline,
              const std::function<bool()>& stopped)
{
    if (stopped())
        return Outcome::Interrupted;
    int error = 0;
    const int status = mysql_real_query_start(&error, pConnection, sql.data(), sql.size());
    const auto resume = [&](int events) { return mysql_real_query_cont(&error, pConnection, events); };
    if (!Complete(pConnection, status, resume, deadline, stopped))
        return Outcome::Interrupted;
    return error == 0 ? Outcome::Succeeded : Outcome::Failed;
}

}  // namespace kxmy
