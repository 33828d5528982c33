#include "CancelRequest.h"

namespace kxpg {

void CancelRequest::Attach(PGconn* pConnection)
{
    std::unique_ptr<PGcancel, Free> next(pConnection ? PQgetCancel(pConnection) : nullptr);
    std::lock_guard<std::mutex> guard(m_Lock);
    m_pCancel.swap(next);
}

bool CancelRequest::Send(std::string& error)
{
    std::lock_guard<std::mutex> guard(m_Lock);
    if (!m_pCancel)
        return true;
    char buffer[256] = "";
    if (PQcancel(m_pCancel.get(), buffer, sizeof buffer))
        return true;
    error = buffer;
    return false;
}

}  // namespace kxpg
