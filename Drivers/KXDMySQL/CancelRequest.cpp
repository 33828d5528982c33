/*
 * Sends KILL QUERY for the attached connection over a second, short-lived one, because the first
 * is occupied by the statement to be stopped. Attach replaces the stored target and Send works on
 * its own copy, so the two can run on different threads.
 */
#include "CancelRequest.h"

#include "NonBlocking.h"

#include <mysql.h>
#include <mysqld_error.h>

#include <memory>

namespace kxmy {

namespace {

// A server that has not taken the request by then is not waited for.
const std::chrono::seconds kRequestBound(2);

struct Close {
    void operator()(MYSQL* pConnection) const noexcept { mysql_close(pConnection); }
};

}  // namespace

void CancelRequest::Attach(const Target& target)
{
    std::lock_guard<std::mutex> guard(m_Lock);
    m_Target = target;
}

bool CancelRequest::Send(std::string& error)
{
    Target target;
    {
        // Held only for the copy, so that Attach never waits for the network calls below.
        std::lock_guard<std::mutex> guard(m_Lock);
        target = m_Target;
    }
    if (target.id == 0)
        return true;
    std::unique_ptr<MYSQL, Close> connection(mysql_init(nullptr));
    if (!connection || !EnableNonBlocking(connection.get())) {
        error = "out of memory";
        return false;
    }
    if (target.connectTimeout > 0)
        mysql_options(connection.get(), MYSQL_OPT_CONNECT_TIMEOUT, &target.connectTimeout);
    Watch watch;
    // One deadline covers both steps: if connecting takes 1.5 seconds, the query has 0.5 left.
    watch.deadline = kxdriver::Clock::now() + kRequestBound;
    Endpoint to;
    to.host = target.host.empty() ? nullptr : target.host.c_str();
    to.user = target.user.c_str();
    to.password = target.password.c_str();
    to.port = target.port;
    bool connected = false;
    WaitEnd end = Connect(connection.get(), to, watch, connected);
    if (end == WaitEnd::Done && connected) {
        int failed = 0;
        end = Query(connection.get(), "KILL QUERY " + std::to_string(target.id), watch, failed);
        if (end == WaitEnd::Done && !failed)
            return true;
        // The connection has already ended, so there is nothing left to stop.
        if (end == WaitEnd::Done && mysql_errno(connection.get()) == ER_NO_SUCH_THREAD)
            return true;
    }
    if (end != WaitEnd::Done) {
        error = "the server did not take the request within 2 seconds";
        return false;
    }
    // Copied while the connection, which owns the text, is still open.
    error = mysql_error(connection.get());
    return false;
}

}  // namespace kxmy
