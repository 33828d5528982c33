// An owned libpq result: PQclear runs in one place, when the owner goes or
// takes another result.
#pragma once

#include "KXString.h"

#include <libpq-fe.h>

#include <memory>

namespace kxpg {

struct ResultClear {
    void operator()(PGresult* pResult) const noexcept { PQclear(pResult); }
};

// Holds one result (or none); the size of a plain PGresult*.
using Result = std::unique_ptr<PGresult, ResultClear>;
static_assert(sizeof(Result) == sizeof(PGresult*), "an owned result is one pointer");

// The result's status; PGRES_FATAL_ERROR when there is none.
inline ExecStatusType Status(const Result& result) { return PQresultStatus(result.get()); }

// Whether the status is one of a COPY state.
inline bool IsCopy(ExecStatusType status)
{
    return status == PGRES_COPY_IN || status == PGRES_COPY_OUT || status == PGRES_COPY_BOTH;
}

// The result's SQLSTATE; empty when it has none.
inline KXString SqlState(const PGresult* pResult)
{
    const char* state = PQresultErrorField(pResult, PG_DIAG_SQLSTATE);
    return KXString(state ? state : "");
}

}  // namespace kxpg
