// The one reader of what a statement answers on a libpq connection, over
// the waits of Wait.h. Every path that takes a statement's results (its
// execution and rows, the discard of what is left, the driver's drains
// and its direct commands) reads them here, so each ends the same way:
// - a COPY the statement entered is ended before anything else is read: a
//   COPY OUT is read through to its end and its data dropped, a COPY IN is
//   ended with an error (the driver has no rows to send it); the COPY's own
//   result, with the server's status, comes next;
// - the first failure among the results is what a drain answers, so the
//   caller can report it;
// - notifications (LISTEN) are taken off and freed as the waits read them
//   (see Wait.h).
#pragma once

#include "PGResult.h"

#include <libpq-fe.h>

namespace kxpg {

// The error text a COPY IN is ended with; the server's failure quotes it.
extern const char* const szNoCopyRows;
// The failure of a COMMIT or END the server answered with ROLLBACK.
extern const wchar_t* const szRolledBack;

// The next result of the command that runs (NextResult), a COPY ended
// first: its final result comes instead of the COPY's. Null at the end.
KX_EXPORT Result NextCommandResult(PGconn* pConnection);

// Reads the rest of the command's results; answers the first failure among
// them (PGRES_FATAL_ERROR, PGRES_BAD_RESPONSE), null when there was none.
KX_EXPORT Result DrainResults(PGconn* pConnection);

// Whether the result is a failure of the server's or of the connection.
inline bool IsFailure(const PGresult* pResult)
{
    const ExecStatusType status = PQresultStatus(pResult);
    return pResult && (status == PGRES_FATAL_ERROR || status == PGRES_BAD_RESPONSE);
}

// Whether the text's first word (after blanks and comments) is COMMIT or
// END: a statement whose ROLLBACK tag means the transaction failed.
KX_EXPORT bool IsCommit(const char* lpSQL);
// Whether the command's tag is ROLLBACK.
KX_EXPORT bool RolledBack(const PGresult* pResult);

}  // namespace kxpg
