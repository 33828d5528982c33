// The cancel object of a libpq connection: taken when the connection is
// made, freed when it goes, and usable from any thread to ask the server to
// stop what the connection runs.
//
// libpq's cancel request waits for the server without a time limit, so it
// is sent from a thread of its own and its caller waits for the answer at
// most a second. A request the server has not answered by then goes on in
// the background (the library stays loaded for it); no other is sent for
// the connection until it ends.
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
    // when there is no connection; false with the reason otherwise, also
    // when the server did not answer within a second. The server ignores a
    // request that comes while the connection is idle.
    bool Send(std::string& error);

private:
    struct Pending;

    std::mutex m_Lock;                   // Send may run while the connection is replaced
    std::shared_ptr<PGcancel> m_pCancel;
    std::shared_ptr<Pending> m_pPending;  // the last request that went on in the background
};

}  // namespace kxpg
