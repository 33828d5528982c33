#include "Results.h"

#include "Wait.h"

#include <cctype>
#include <cstring>
#include <strings.h>

namespace kxpg {

const char* const szNoCopyRows = "the driver sends no rows to COPY FROM STDIN";
const wchar_t* const szRolledBack = L"The transaction failed and was rolled back.";

namespace {

// Reads a COPY OUT through to its end, dropping its data. Ends early when
// the connection fails or is given up: the next result says so.
void ReadCopyOut(PGconn* pConnection)
{
    for (;;) {
        char* data = nullptr;
        const int length = PQgetCopyData(pConnection, &data, 1);
        if (data)
            PQfreemem(data);
        if (length > 0)
            continue;
        // -1: the COPY ended; -2: it failed.
        if (length < 0 || AwaitInput(pConnection) == kxdriver::WaitEnd::Stopped
            || PQstatus(pConnection) == CONNECTION_BAD)
            return;
    }
}

// Ends the COPY state the connection is in: a COPY IN (or the sending half
// of a COPY BOTH) with an error, a COPY OUT by reading it through.
void EndCopy(PGconn* pConnection, ExecStatusType status)
{
    if (status != PGRES_COPY_OUT && PutCopyEnd(pConnection, szNoCopyRows) < 0)
        return;
    if (status != PGRES_COPY_IN)
        ReadCopyOut(pConnection);
}

const char* SkipBlanksAndComments(const char* p)
{
    for (;;) {
        while (std::isspace(static_cast<unsigned char>(*p)))
            ++p;
        if (p[0] == '-' && p[1] == '-') {
            p += std::strcspn(p, "\n");
        } else if (p[0] == '/' && p[1] == '*') {
            const char* end = std::strstr(p + 2, "*/");
            return end ? SkipBlanksAndComments(end + 2) : p + std::strlen(p);
        } else {
            return p;
        }
    }
}

bool IsWord(const char* p, const char* word)
{
    const size_t n = std::strlen(word);
    return strncasecmp(p, word, n) == 0 && !std::isalnum(static_cast<unsigned char>(p[n])) && p[n] != '_';
}

}  // namespace

Result NextCommandResult(PGconn* pConnection)
{
    Result result = NextResult(pConnection);
    while (result && IsCopy(Status(result))) {
        EndCopy(pConnection, Status(result));
        result = NextResult(pConnection);
    }
    return result;
}

Result DrainResults(PGconn* pConnection)
{
    Result failure;
    while (Result result = NextCommandResult(pConnection))
        if (!failure && IsFailure(result.get()))
            failure = std::move(result);
    return failure;
}

bool IsCommit(const char* lpSQL)
{
    const char* p = SkipBlanksAndComments(lpSQL ? lpSQL : "");
    return IsWord(p, "COMMIT") || IsWord(p, "END");
}

bool RolledBack(const PGresult* pResult)
{
    const char* tag = pResult ? PQcmdStatus(const_cast<PGresult*>(pResult)) : nullptr;
    return tag && std::strcmp(tag, "ROLLBACK") == 0;
}

}  // namespace kxpg
