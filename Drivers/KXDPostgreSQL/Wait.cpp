#include "Wait.h"

#include "Results.h"

#include <libpq-events.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>

#include <cstring>

namespace kxpg {

namespace {

// The owner of the watch data libpq keeps with a connection; it has nothing
// to do for libpq's events.
int WatchEvents(PGEventId id, void* pInfo, void* pPassThrough)
{
    (void)id;
    (void)pInfo;
    (void)pPassThrough;
    return 1;
}

// Whether the connection's TLS layer holds bytes it decrypted that libpq
// has not read: a record larger than the room in libpq's buffer is read in
// part, and the rest no longer shows on the socket.
bool HoldsDecrypted(PGconn* pConnection)
{
    if (!PQsslInUse(pConnection))
        return false;
    const SSL* ssl = static_cast<const SSL*>(PQsslStruct(pConnection, "OpenSSL"));
    return ssl && SSL_pending(ssl) > 0;
}

// Shuts the socket down: libpq reads the end of the connection, marks it
// lost and hands out its failure at once.
void GiveUp(PGconn* pConnection, Watch* pWatch)
{
    ::shutdown(PQsocket(pConnection), SHUT_RDWR);
    PQconsumeInput(pConnection);
    if (pWatch && !pWatch->bGivenUp.exchange(true) && pWatch->onGivenUp)
        pWatch->onGivenUp();
}

void NoteEndedByStop(const Watch* pWatch)
{
    if (pWatch && pWatch->onEndedByStop)
        pWatch->onEndedByStop();
}

// Takes off and frees the notifications libpq parsed from what it read:
// nothing asks for them, and a flood of them must not pile up while a
// statement waits for its answer behind them.
void DropNotifications(PGconn* pConnection)
{
    while (PGnotify* notification = PQnotifies(pConnection))
        PQfreemem(notification);
}

// The moment the watch gives the connection up; none without a watch.
kxdriver::Clock::time_point GiveUpAt(const Watch* pWatch)
{
    return pWatch && pWatch->giveUpAt ? pWatch->giveUpAt() : kxdriver::Clock::time_point::max();
}

// What a wait waits for, after all that libpq holds for the server is sent.
enum class Until {
    Sent,      // nothing more
    Result,    // the next result can be taken without blocking
    Input,     // something more arrived
};

// Waits as AwaitSent, AwaitResult or AwaitInput do; pLost, when given,
// tells whether the wait found the connection broken.
kxdriver::WaitEnd Await(PGconn* pConnection, Until until, bool* pLost = nullptr)
{
    if (!pConnection)
        return kxdriver::WaitEnd::Done;
    Watch* watch = WatchOf(pConnection);
    if (watch && watch->bGivenUp.load()) {
        NoteEndedByStop(watch);
        return kxdriver::WaitEnd::Stopped;
    }
    // The stop's bound, read from the watch: every wait of a command counts
    // to the same moment.
    kxdriver::Clock::time_point giveUp = GiveUpAt(watch);
    const std::function<bool()> stopCame = [&] {
        return giveUp == kxdriver::Clock::time_point::max() && GiveUpAt(watch) != giveUp;
    };
    bool arrived = false;
    for (;;) {
        const int unsent = PQflush(pConnection);     // 0 all sent, 1 more to send, -1 failed
        if (unsent < 0 || PQsocket(pConnection) < 0)
            return kxdriver::WaitEnd::Done;
        if (unsent == 0
            && (until == Until::Sent || (until == Until::Result && !PQisBusy(pConnection))
                || (until == Until::Input && arrived)))
            return kxdriver::WaitEnd::Done;
        short ready = 0;
        const short events = static_cast<short>(POLLIN | (unsent ? POLLOUT : 0));
        switch (WaitForConnection(pConnection, events, giveUp, stopCame, ready)) {
        case kxdriver::WaitEnd::Stopped:
            giveUp = GiveUpAt(watch);
            continue;
        case kxdriver::WaitEnd::TimedOut:
            GiveUp(pConnection, watch);
            NoteEndedByStop(watch);
            return kxdriver::WaitEnd::Stopped;
        case kxdriver::WaitEnd::Done:
            break;
        }
        // Readable, or an error to read: what arrived goes to libpq.
        if (ready & ~POLLOUT) {
            if (!PQconsumeInput(pConnection)) {
                if (pLost)
                    *pLost = PQstatus(pConnection) == CONNECTION_BAD;
                return kxdriver::WaitEnd::Done;
            }
            DropNotifications(pConnection);
            arrived = true;
        }
    }
}

// Whether the server failed the command for a cancel request (SQLSTATE
// 57014) once the stop had come.
bool CancelledByStop(const PGresult* pResult, const Watch* pWatch)
{
    if (PQresultStatus(pResult) != PGRES_FATAL_ERROR || GiveUpAt(pWatch) == kxdriver::Clock::time_point::max())
        return false;
    const char* state = PQresultErrorField(pResult, PG_DIAG_SQLSTATE);
    return state && std::strcmp(state, "57014") == 0;
}

// NextResult on a connection given up: what libpq still holds of the
// command (rows read as the connection was given up, from bytes the TLS
// layer had kept, say) is no answer of the server's. It is dropped, and the
// command ends with a failure; null when no command was running.
Result GivenUpResult(PGconn* pConnection)
{
    bool running = false;
    for (Result dropped(PQgetResult(pConnection)); dropped; dropped.reset(PQgetResult(pConnection))) {
        running = true;
        // libpq hands out a COPY result for as long as the COPY lasts.
        if (IsCopy(Status(dropped)))
            break;
    }
    return running ? Result(PQmakeEmptyPGresult(pConnection, PGRES_FATAL_ERROR)) : Result();
}

// The end of PQexec: the last result of what was sent, or the first COPY
// result.
Result LastResult(PGconn* pConnection)
{
    Result last;
    while (Result result = NextResult(pConnection)) {
        last = std::move(result);
        if (IsCopy(Status(last)) || PQstatus(pConnection) == CONNECTION_BAD)
            break;
    }
    return last;
}

// The start of PQexec: whether a command may be sent now, after the results
// an earlier one left (a COPY it left is ended).
bool ReadyToSend(PGconn* pConnection)
{
    DrainResults(pConnection);
    return PQstatus(pConnection) != CONNECTION_BAD;
}

// Waits for room in libpq's output buffer after a put answered 0.
int Put(PGconn* pConnection, const std::function<int()>& put)
{
    for (;;) {
        const int queued = put();
        if (queued != 0)
            return queued;
        if (AwaitSent(pConnection) == kxdriver::WaitEnd::Stopped)
            return -1;
    }
}

}  // namespace

bool AttachWatch(PGconn* pConnection, Watch* pWatch)
{
    if (!pConnection)
        return false;
    // Refused when registered already.
    PQregisterEventProc(pConnection, WatchEvents, "kxpg", nullptr);
    return PQsetInstanceData(pConnection, WatchEvents, pWatch) != 0;
}

Watch* WatchOf(const PGconn* pConnection)
{
    return pConnection ? static_cast<Watch*>(PQinstanceData(pConnection, WatchEvents)) : nullptr;
}

kxdriver::WaitEnd WaitForConnection(PGconn* pConnection, short events, kxdriver::Clock::time_point deadline,
                                    const std::function<bool()>& stopped, short& revents)
{
    if (!(events & POLLIN) || !HoldsDecrypted(pConnection))
        return kxdriver::WaitForSocket(PQsocket(pConnection), events, deadline, stopped, revents);
    // Ready to read, after what the socket's wait asks first.
    revents = 0;
    if (stopped())
        return kxdriver::WaitEnd::Stopped;
    if (kxdriver::Clock::now() >= deadline)
        return kxdriver::WaitEnd::TimedOut;
    revents = POLLIN;
    return kxdriver::WaitEnd::Done;
}

kxdriver::WaitEnd AwaitSent(PGconn* pConnection) { return Await(pConnection, Until::Sent); }

kxdriver::WaitEnd AwaitResult(PGconn* pConnection) { return Await(pConnection, Until::Result); }

kxdriver::WaitEnd AwaitInput(PGconn* pConnection) { return Await(pConnection, Until::Input); }

Result NextResult(PGconn* pConnection)
{
    if (!pConnection)
        return Result();
    bool lost = false;
    const bool givenUp = Await(pConnection, Until::Result, &lost) == kxdriver::WaitEnd::Stopped;
    Result result;
    if (givenUp) {
        result = GivenUpResult(pConnection);
    } else if (lost) {
        // The failure as libpq said it when it read the end of the
        // connection; PQgetResult, which ends the command, would add that
        // the socket is gone.
        result.reset(PQmakeEmptyPGresult(pConnection, PGRES_FATAL_ERROR));
        Result(PQgetResult(pConnection));
    } else {
        result.reset(PQgetResult(pConnection));
    }
    DropNotifications(pConnection);
    Watch* watch = WatchOf(pConnection);
    if (!givenUp && CancelledByStop(result.get(), watch))
        NoteEndedByStop(watch);
    if (PQstatus(pConnection) == CONNECTION_BAD && watch && watch->onLost)
        watch->onLost();
    return result;
}

Result Exec(PGconn* pConnection, const char* lpSQL)
{
    if (!pConnection)
        return Result();
    // Not allowed in pipeline mode: libpq says so at once.
    if (PQpipelineStatus(pConnection) != PQ_PIPELINE_OFF)
        return Result(PQexec(pConnection, lpSQL));
    if (!SendQuery(pConnection, lpSQL))
        return Result();
    return LastResult(pConnection);
}

bool SendQuery(PGconn* pConnection, const char* lpSQL)
{
    return pConnection && ReadyToSend(pConnection) && PQsendQuery(pConnection, lpSQL);
}

Result ExecParams(PGconn* pConnection, const char* lpSQL, const std::vector<const char*>& params)
{
    if (!pConnection)
        return Result();
    const int n = static_cast<int>(params.size());
    if (PQpipelineStatus(pConnection) != PQ_PIPELINE_OFF)
        return Result(PQexecParams(pConnection, lpSQL, n, nullptr, n ? params.data() : nullptr, nullptr, nullptr, 0));
    if (!ReadyToSend(pConnection) ||
        !PQsendQueryParams(pConnection, lpSQL, n, nullptr, n ? params.data() : nullptr, nullptr, nullptr, 0))
        return Result();
    return LastResult(pConnection);
}

int PutCopyData(PGconn* pConnection, const char* pBuffer, int nBytes)
{
    if (!pConnection)
        return -1;
    return Put(pConnection, [&] { return PQputCopyData(pConnection, pBuffer, nBytes); });
}

int PutCopyEnd(PGconn* pConnection, const char* lpError)
{
    if (!pConnection)
        return -1;
    const int queued = Put(pConnection, [&] { return PQputCopyEnd(pConnection, lpError); });
    return queued == 1 && AwaitSent(pConnection) == kxdriver::WaitEnd::Stopped ? -1 : queued;
}

}  // namespace kxpg
