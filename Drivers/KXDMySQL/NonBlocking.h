// Calls of the client library that a stop or a deadline can end: the call
// is started with its _start form and continued with its _cont form
// whenever its socket (or the library's own time-out) allows, while the
// socket is waited for in short slices. A call ended early is made to fail
// as if the library's own time-out had passed: the library then drops the
// connection's socket, and the connection is of no further use.
#pragma once

#include "KXDriverSupport.h"

#include <mysql.h>

#include <functional>
#include <string>
#include <utility>

namespace kxmy {

using kxdriver::WaitEnd;

// What a call watches besides its socket. stopped (null: nothing) is asked
// when the call starts and about every 100 ms while it waits. Once the
// stop is there, a call may end by itself (the server answering a cancel
// request, say) until the moment giveUpAt gives, the same for every call
// of a command (the stop's moment plus the stop's grace), and is ended
// there; a call that begins past it is ended at its first wait. Without
// giveUpAt the stop ends a call at its next wait. onEnded (null: nothing)
// is called for each call the stop ended. The deadline
// (Clock::time_point::max(): none) is kept besides the connection's own
// time-outs.
struct Watch {
    std::function<bool()> stopped;
    std::function<kxdriver::Clock::time_point()> giveUpAt;
    std::function<void()> onEnded;
    kxdriver::Clock::time_point deadline = kxdriver::Clock::time_point::max();
};

// Lets the connection run such calls (every call below needs it); after
// each mysql_init, before it connects. false when the client library has
// no memory for it (its error says so).
bool EnableNonBlocking(MYSQL* pConnection);

namespace detail {

// Whether the watch's stop is there.
bool StopAsked(const Watch& watch);
// Continues a call from the status its _start form answered; stopSeen: the
// stop was there when it started.
WaitEnd Complete(const Watch& watch, bool stopSeen, MYSQL* pConnection, int status,
                 const std::function<int(int events)>& resume);

}  // namespace detail

// Runs start(&result, handle, args...) and then resume(&result, handle,
// events) on the connection's socket until the call ends. Done: the call
// finished and result holds its own answer (the client's error tells a
// failure); Stopped (the stop) or TimedOut (the deadline): the watch ended
// it first, and it failed.
template <typename Result, typename Handle, typename... Params, typename... Args>
WaitEnd Call(const Watch& watch, MYSQL* pConnection, Result& result, int (*start)(Result*, Handle, Params...),
             int (*resume)(Result*, Handle, int), Handle handle, Args&&... args)
{
    const bool stopSeen = detail::StopAsked(watch);
    const int status = start(&result, handle, std::forward<Args>(args)...);
    return detail::Complete(watch, stopSeen, pConnection, status,
                            [&](int events) { return resume(&result, handle, events); });
}

struct Endpoint {
    const char* host = nullptr;       // null: the client's default
    const char* user = nullptr;
    const char* password = nullptr;
    const char* database = nullptr;   // null: none
    unsigned int port = 0;
    unsigned long flags = 0;
};

// mysql_real_connect; when Done, connected tells whether it connected.
// The connection never sends a file of the client's machine (LOAD DATA
// LOCAL INFILE is off, whatever the server asks).
WaitEnd Connect(MYSQL* pConnection, const Endpoint& to, const Watch& watch, bool& connected);
// mysql_real_query of the text; when Done, error is its answer (0: success).
WaitEnd Query(MYSQL* pConnection, const std::string& sql, const Watch& watch, int& error);

}  // namespace kxmy
