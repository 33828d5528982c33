// A libpq connection made in steps: it is started, then polled while its
// socket is waited for in short slices (as every wait on a connection is,
// Wait.h), so that a stop or the connect time-out ends the attempt also
// against a server that accepts the connection and never answers.
//
// The time-out holds for each host and address in turn, as for libpq's own
// blocking log-on: an address whose time is up is given up and the next one
// tried, with a time-out of its own.
#pragma once

#include "KXDriverSupport.h"

#include <libpq-fe.h>

#include <functional>
#include <string>

namespace kxpg {

struct ConnectOutcome {
    // Done: connected or failed (PQstatus tells which, PQerrorMessage why);
    // TimedOut: the time of the last address was up; Stopped: stopped()
    // answered true first.
    kxdriver::WaitEnd end = kxdriver::WaitEnd::Done;
    // Done: the caller's to finish (null only when libpq had no memory);
    // otherwise null, the attempt is finished.
    PGconn* connection = nullptr;
    // What libpq said of the addresses whose time was up, each line ending
    // in "timeout expired": the start of the failure's text, before the
    // connection's own message.
    std::string error;
};

// Connects with libpq's keywords and values (lists ending with null).
// timeoutSeconds above 0 bounds each address's attempt as libpq's
// connect_timeout does (1 counts as 2); 0 or less sets no bound. stopped()
// is asked before the attempt and about every 100 ms while it waits.
ConnectOutcome Connect(const char* const* keywords, const char* const* values, int timeoutSeconds,
                       const std::function<bool()>& stopped);

}  // namespace kxpg
