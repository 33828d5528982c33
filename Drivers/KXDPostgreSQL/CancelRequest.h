// The cancel object of a libpq connection: taken when the connection is
// made, freed when it goes, and usable from any thread to ask the server to
// stop what the connection runs.
#pragma once

#include <libpq-fe.h>

#include <memory>
#include <mutex>
#include <string>

namespace kxpg {

class CancelRequest {
public:
    CancelRequest() = default;
    CancelRequest(const CancelRequest&) = delete;
    CancelRequest& operator=(const CancelRequest&) = delete;

    // Takes the cancel object of the connection (none for null or a
    // connection without a socket), freeing the one before.
    void Attach(PGconn* pConnection);
    // Sends the cancel request of the connection. true when it was sent, or
    // when there is no connection; false with the reason otherwise. The
    // server ignores a request that comes while the connection is idle.
    bool Send(std::string& error);

private:
    struct Free {
        void operator()(PGcancel* pCancel) const noexcept { PQfreeCancel(pCancel); }
    };

    std::mutex m_Lock;       // Send may run while the connection is replaced
    std::unique_ptr<PGcancel, Free> m_pCancel;
};

}  // namespace kxpg
