// A libpq connection made in steps: it is started, then polled while its
// socket is waited for in short slices, so that a stop or the connect
// time-out ends the attempt also against a server that accepts the
// connection and never answers.
#pragma once

#include <libpq-fe.h>

#include <functional>
#include <string>

namespace kxpg {

enum class ConnectEnd {
    Done,        // connected or failed: PQstatus tells which, PQerrorMessage why
    TimedOut,    // the time-out passed first
    Stopped,     // stopped() answered true first
};

struct ConnectOutcome {
    ConnectEnd end = ConnectEnd::Done;
    // Done: the caller's to finish (null only when libpq had no memory);
    // otherwise null, the attempt is finished.
    PGconn* connection = nullptr;
    std::string error;    // TimedOut: what libpq said so far and the time-out
};

// Connects with libpq's keywords and values (lists ending with null).
// timeoutSeconds above 0 bounds the attempt as libpq's connect_timeout does
// (1 counts as 2); 0 or less sets no bound. stopped() is asked before the
// attempt and about every 100 ms while it waits.
ConnectOutcome Connect(const char* const* keywords, const char* const* values, int timeoutSeconds,
                       const std::function<bool()>& stopped);

}  // namespace kxpg
