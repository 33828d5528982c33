// Asks the server to stop the statement a connection runs: "KILL QUERY" of
// the connection's id, sent on a short connection of its own made with the
// same settings. Usable from any thread; the server ignores it while the
// connection is idle. A server that has not taken the request within two
// seconds is not waited for longer.
#pragma once

#include <mutex>
#include <string>

namespace kxmy {

class CancelRequest {
public:
    // The connection to stop and how to reach its server (id 0: none).
    struct Target {
        std::string host, user, password;
        unsigned int port = 0;
        unsigned int connectTimeout = 0;     // seconds; 0: the client's default
        unsigned long id = 0;
    };

    CancelRequest() = default;
    CancelRequest(const CancelRequest&) = delete;
    CancelRequest& operator=(const CancelRequest&) = delete;

    // The connection from now on; an empty target after it closed.
    void Attach(const Target& target);
    // true when the request was sent, when there is no connection, or when
    // the server no longer knows it; false with the reason otherwise (also
    // when the server did not take it in time).
    bool Send(std::string& error);

private:
    std::mutex m_Lock;
    Target m_Target;
};

}  // namespace kxmy
