// Waits on a libpq connection that a stop ends. Every wait of the driver,
// its log-on, statements, pipelines and the plug-ins on the server goes
// through here: what libpq holds for the server is sent and the answer
// awaited with the socket and the run's stop in view (the connection is in
// libpq's non-blocking mode). What the connection holds already, in libpq's
// buffer or decrypted in its TLS layer, is read before the socket is waited
// for.
//
// The stop is one moment: the server has until StopGrace after it to end
// what the connection runs (the stop's cancel request goes from another
// thread). A command that has not ended by then gives its connection up,
// however many waits it still makes: a result trickling in over a slow
// link restarts nothing. A wait that begins past that moment takes only
// what libpq holds already (rows it has read, a result that is complete)
// and otherwise gives the connection up at once, without reading the
// socket, where such a trickle would always find a little more. A
// connection given up has its socket shut down: libpq finds it lost, and
// every call on it fails at once from then on.
//
// Nothing of the system asks for notifications (LISTEN): the waits and
// NextResult take off and free each that libpq parsed from what they read,
// so a flood of them never piles up, also while a statement waits behind it.
//
// The stop a connection's waits watch is attached to the connection
// (AttachWatch), so a wait needs nothing but the connection. A connection
// without one waits without a stop, as libpq's blocking calls do.
#pragma once

#include "KXDriverSupport.h"
#include "PGResult.h"

#include <libpq-fe.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace kxpg {

// What the waits on a connection watch. The owner keeps it alive as long
// as the connection it is attached to.
struct Watch {
    // The moment the connection is given up (the stop's moment plus
    // StopGrace); Clock::time_point::max() while there is no stop. Asked
    // before each wait and about every 100 ms while it waits.
    std::function<kxdriver::Clock::time_point()> giveUpAt;
    std::function<void()> onGivenUp;      // called once, when the connection is given up
    // Called for each command the stop ended: a wait that found the
    // connection given up, a result the server cancelled after the stop.
    std::function<void()> onEndedByStop;
    std::function<void()> onLost;         // called when a read finds the connection broken
    std::atomic<bool> bGivenUp{false};
};

using kxdriver::StopGrace;

// Attaches the watch to the connection (null: the waits watch no stop);
// false when libpq refused.
KX_EXPORT bool AttachWatch(PGconn* pConnection, Watch* pWatch);
KX_EXPORT Watch* WatchOf(const PGconn* pConnection);

// Waits as kxdriver::WaitForSocket does on the connection's socket, but
// finds the connection readable at once while its TLS layer holds bytes
// that it decrypted and libpq has not read yet: the socket shows none of
// them. Every wait on a connection's socket goes through here.
kxdriver::WaitEnd WaitForConnection(PGconn* pConnection, short events, kxdriver::Clock::time_point deadline,
                                    const std::function<bool()>& stopped, short& revents);

// Sends what libpq holds for the server, reading what arrives meanwhile.
// Done when all is sent or the connection failed (the next call on it finds
// out); Stopped when the connection was given up.
KX_EXPORT kxdriver::WaitEnd AwaitSent(PGconn* pConnection);
// The same, then waits until the next result can be taken without blocking.
KX_EXPORT kxdriver::WaitEnd AwaitResult(PGconn* pConnection);
// The same, then waits until more has arrived from the server and hands it
// to libpq (a COPY OUT's next data).
kxdriver::WaitEnd AwaitInput(PGconn* pConnection);

// PQgetResult after AwaitResult: the next result of the command that runs;
// null at the end of its results, and when there is no connection. A
// connection found broken is told to the watch (onLost), and a failure the
// server gave for a cancel after the stop (SQLSTATE 57014) is one the stop
// ended (onEndedByStop). On a connection given up a running command ends
// with a failure, whatever libpq still holds of it: never as if its rows
// had ended. A COPY the command entered stays as it is (see Results.h for
// the reader that ends it).
KX_EXPORT Result NextResult(PGconn* pConnection);

// PQexec and PQexecParams (parameters as texts): the last result of the
// text, or the first COPY result; null when it could not be sent (see
// PQerrorMessage) and without a connection. Results left by an earlier
// command are dropped first (and a COPY it left ended).
KX_EXPORT Result Exec(PGconn* pConnection, const char* lpSQL);
// PQsendQuery as Exec sends: after the results an earlier command left;
// false when it could not be sent (see PQerrorMessage) and without a
// connection.
KX_EXPORT bool SendQuery(PGconn* pConnection, const char* lpSQL);
KX_EXPORT Result ExecParams(PGconn* pConnection, const char* lpSQL, const std::vector<const char*>& params);

// PQputCopyData and PQputCopyEnd (an error text makes the server fail the
// COPY), waiting for room to queue: 1 when queued, -1 when the connection
// failed or was given up.
KX_EXPORT int PutCopyData(PGconn* pConnection, const char* pBuffer, int nBytes);
KX_EXPORT int PutCopyEnd(PGconn* pConnection, const char* lpError = nullptr);

}  // namespace kxpg
