// Calls of the client library that a stop or a deadline can end: the call
// is started with its _start form and continued with its _cont form
// whenever its socket (or the library's own time-out) allows, while the
// socket is waited for in short slices. A call ended early is made to fail
// as if the library's own time-out had passed, which leaves a failed
// connection behind: close it.
#pragma once

#include "KXDriverSupport.h"

#include <mysql.h>

#include <functional>
#include <string>

namespace kxmy {

enum class Outcome { Succeeded, Failed, Interrupted };

// Lets the connection run such calls; before it connects. false when the
// client library has no memory for it (its error says so).
bool EnableNonBlocking(MYSQL* pConnection);

struct Endpoint {
    const char* host = nullptr;       // null: the client's default
    const char* user = nullptr;
    const char* password = nullptr;
    const char* database = nullptr;   // null: none
    unsigned int port = 0;
    unsigned long flags = 0;
};

// mysql_real_connect; stopped() is asked before it starts and about every
// 100 ms while it waits, the deadline (Clock::time_point::max(): none) is
// kept besides the connection's own time-outs.
Outcome Connect(MYSQL* pConnection, const Endpoint& to, kxdriver::Clock::time_point deadline,
                const std::function<bool()>& stopped);
// mysql_real_query of the text, the same way.
Outcome Query(MYSQL* pConnection, const std::string& sql, kxdriver::Clock::time_point deadline,
              const std::function<bool()>& stopped);

}  // namespace kxmy
