#include "Connect.h"

#include "KXDriverSupport.h"

#include <poll.h>

#include <algorithm>
#include <memory>

namespace kxpg {

namespace {

struct Finish {
    void operator()(PGconn* pConnection) const noexcept { PQfinish(pConnection); }
};

// The start of libpq's line about a failed attempt: the server it tried.
std::string AttemptLine(const PGconn* pConnection)
{
    const std::string host = PQhost(pConnection) ? PQhost(pConnection) : "";
    const std::string address = PQhostaddr(pConnection) ? PQhostaddr(pConnection) : "";
    const std::string port = PQport(pConnection) ? PQport(pConnection) : "";
    if (!host.empty() && (host[0] == '/' || host[0] == '@'))
        return "connection to server on socket \"" + host + "/.s.PGSQL." + port + "\" failed: ";
    if (!address.empty() && address != host)
        return "connection to server at \"" + host + "\" (" + address + "), port " + port + " failed: ";
    return "connection to server at \"" + host + "\", port " + port + " failed: ";
}

// libpq's text for an attempt whose time ran out: what it said so far (it
// may have begun the attempt's line already) and the time-out.
std::string TimeoutMessage(const PGconn* pConnection)
{
    std::string text = PQerrorMessage(pConnection);
    if (text.empty() || text.back() == '\n')
        text += AttemptLine(pConnection);
    return text + "timeout expired\n";
}

}  // namespace

ConnectOutcome Connect(const char* const* keywords, const char* const* values, int timeoutSeconds,
                       const std::function<bool()>& stopped)
{
    ConnectOutcome outcome;
    if (stopped()) {
        outcome.end = ConnectEnd::Stopped;
        return outcome;
    }
    const kxdriver::Clock::time_point deadline =
        timeoutSeconds > 0 ? kxdriver::Clock::now() + std::chrono::seconds(std::max(timeoutSeconds, 2))
                           : kxdriver::Clock::time_point::max();
    std::unique_ptr<PGconn, Finish> connection(PQconnectStartParams(keywords, values, 0));
    // Before the first poll, libpq waits to write.
    PostgresPollingStatusType state =
        connection && PQstatus(connection.get()) != CONNECTION_BAD ? PGRES_POLLING_WRITING : PGRES_POLLING_FAILED;
    while (state != PGRES_POLLING_OK && state != PGRES_POLLING_FAILED) {
        short ready = 0;
        const kxdriver::WaitEnd wait =
            kxdriver::WaitForSocket(PQsocket(connection.get()), state == PGRES_POLLING_READING ? POLLIN : POLLOUT,
                                    deadline, stopped, ready);
        if (wait == kxdriver::WaitEnd::Stopped) {
            outcome.end = ConnectEnd::Stopped;
            return outcome;
        }
        if (wait == kxdriver::WaitEnd::TimedOut) {
            outcome.end = ConnectEnd::TimedOut;
            outcome.error = TimeoutMessage(connection.get());
            return outcome;
        }
        state = PQconnectPoll(connection.get());
    }
    outcome.connection = connection.release();
    return outcome;
}

}  // namespace kxpg
