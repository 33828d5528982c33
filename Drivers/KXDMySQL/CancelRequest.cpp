#include "CancelRequest.h"

#include <mysql.h>
#include <mysqld_error.h>

#include <memory>

namespace kxmy {

namespace {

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
    if (!connection) {
        error = "out of memory";
        return false;
    }
    if (target.connectTimeout > 0)
        mysql_options(connection.get(), MYSQL_OPT_CONNECT_TIMEOUT, &target.connectTimeout);
    const std::string kill = "KILL QUERY " + std::to_string(target.id);
    if (!mysql_real_connect(connection.get(), target.host.empty() ? nullptr : target.host.c_str(),
                            target.user.c_str(), target.password.c_str(), nullptr, target.port, nullptr, 0) ||
        (mysql_query(connection.get(), kill.c_str()) != 0 && mysql_errno(connection.get()) != ER_NO_SUCH_THREAD)) {
        error = mysql_error(connection.get());
        return false;
    }
    return true;
}

}  // namespace kxmy
