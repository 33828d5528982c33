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
    const kxdriver::Clock::time_point deadline = kxdriver::Clock::now() + kRequestBound;
    const auto never = [] { return false; };
    Endpoint to;
    to.host = target.host.empty() ? nullptr : target.host.c_str();
    to.user = target.user.c_str();
    to.password = target.password.c_str();
    to.port = target.port;
    Outcome outcome = Connect(connection.get(), to, deadline, never);
    if (outcome == Outcome::Succeeded) {
        outcome = Query(connection.get(), "KILL QUERY " + std::to_string(target.id), deadline, never);
        if (outcome == Outcome::Failed && mysql_errno(connection.get()) == ER_NO_SUCH_THREAD)
            return true;
    }
    if (outcome == Outcome::Interrupted) {
        error = "the server did not take the request within 2 seconds";
        return false;
    }
    if (outcome == Outcome::Failed) {
        error = mysql_error(connection.get());
        return false;
    }
    return true;
}

}  // namespace kxmy
