/*
 * Keeps a queue of markers, m_Items, in step with what libpq was given: Send adds one per call,
 * Sync one per accepted synchronisation point, and Next pops the front marker and reads the
 * results that belong to it. A result read too many or too few would hand later callers the wrong
 * item's answer. Finish drains the queue and lets go of the connection, as the destructor does
 * through it. ResultRow reads fields out of a result it doesn't own.
 */
#include "Pipeline.h"

#include "BindValue.h"
#include "Wait.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace kxpg {

CPipeline::~CPipeline() { Finish(); }

bool CPipeline::Enter(PGconn* pConnection)
{
    // Once entered, the pipeline stays with one connection until Finish; the queue has no note of
    // which connection an item went to.
    if (!pConnection || (m_pConnection && m_pConnection != pConnection))
        return false;
    if (PQpipelineStatus(pConnection) == PQ_PIPELINE_OFF && !PQenterPipelineMode(pConnection))
        return false;
    m_pConnection = pConnection;
    return true;
}

bool CPipeline::Values(const CStatement& statement)
{
    // In the order of the parameter numbers, as the statement sends them.
    std::vector<CStatement::_bind_info> binds = statement.m_Binds;
    std::stable_sort(binds.begin(), binds.end(), [](const CStatement::_bind_info& a, const CStatement::_bind_info& b) {
        return a.nParamNumber < b.nParamNumber;
    });
    const size_t n = binds.size();
    m_Texts.resize(n);
    m_Values.resize(n);
    m_Lengths.resize(n);
    m_Formats.resize(n);
    for (size_t i = 0; i < n; ++i) {
        bool isNull = false;
        if (!FormatBindValue(binds[i], m_Texts[i], m_Formats[i], isNull))
            return false;
        // libpq takes a null pointer for NULL. The other pointers stay good because m_Texts got
        // its full size before the loop, so no string moves.
        m_Values[i] = isNull ? nullptr : m_Texts[i].c_str();
        m_Lengths[i] = isNull ? 0 : static_cast<int>(m_Texts[i].size());
    }
    return true;
}

void CPipeline::Queued(bool bQueued)
{
    // A refused item takes a place too, so that the n-th Next answers the n-th Send; only an
    // accepted one makes a Sync due.
    m_Items.push_back(bQueued ? QUEUED : NOT_QUEUED);
    m_bUnsent = m_bUnsent || bQueued;
}

bool CPipeline::Send(CStatement& statement)
{
    const bool queued = Enter(statement.Connection()) && Values(statement);
    const int n = static_cast<int>(m_Values.size());
    const bool sent = queued && PQsendQueryPrepared(m_pConnection, statement.GetName().c_str(), n,
                                                    n ? m_Values.data() : nullptr, n ? m_Lengths.data() : nullptr,
                                                    n ? m_Formats.data() : nullptr, 0);
    Queued(sent);
    return sent;
}

bool CPipeline::Send(PGconn* pConnection, const char* lpSQL, const std::vector<std::string>& params)
{
    // These pointers lead into params and serve only this call: libpq copies the values into its
    // own buffer.
    m_Values.clear();
    for (const std::string& p : params)
        m_Values.push_back(p.c_str());
    const int n = static_cast<int>(m_Values.size());
    const bool sent = Enter(pConnection) && PQsendQueryParams(m_pConnection, lpSQL, n, nullptr,
                                                              n ? m_Values.data() : nullptr, nullptr, nullptr, 0);
    Queued(sent);
    return sent;
}

void CPipeline::Sync()
{
    m_bUnsent = false;
    // The marker goes in only when libpq took the Sync, so Next doesn't wait for a result that
    // won't come.
    if (PQpipelineSync(m_pConnection)) {
        m_Items.push_back(SYNC);
        ++m_nSyncs;
    }
}

Result CPipeline::Next()
{
    // After two Sends the first Next makes the queue QUEUED, QUEUED, SYNC; Unread counts 3 - 1 = 2
    // before the pop. A third Next takes the SYNC, finds the queue empty and answers null.
    if (m_bUnsent)
        Sync();
    for (;;) {
        if (m_Items.empty())
            return Result();
        const Item item = m_Items.front();
        m_Items.pop_front();
        if (item == NOT_QUEUED)
            return Result();
        Result result = NextResult(m_pConnection);
        // A Sync answers with a single result and no null after it, so it is dropped without the
        // draining that follows for queries.
        if (item == SYNC) {
            --m_nSyncs;
            continue;
        }
        if (Status(result) == PGRES_SINGLE_TUPLE)
            result = Gather(std::move(result));
        // The null that ends the item's results.
        if (result)
            while (Result extra = NextResult(m_pConnection))
                if (PQstatus(m_pConnection) == CONNECTION_BAD)
                    break;
        return result;
    }
}

// libpq keeps single-row mode set by the last query before pipeline mode for
// the first query in the pipeline: its rows are gathered into one result.
Result CPipeline::Gather(Result first)
{
    Result whole(PQcopyResult(first.get(), PG_COPYRES_ATTRS | PG_COPYRES_TUPLES));
    for (;;) {
        Result row = NextResult(m_pConnection);
        // Rows that stop without the result that ends them are no result.
        if (Status(row) != PGRES_SINGLE_TUPLE)
            return Status(row) == PGRES_TUPLES_OK ? std::move(whole) : std::move(row);
        // Taken before the columns are set, since PQsetvalue appends a row when the index equals
        // the row count: with two rows held, n is 2 for each column of the third. Length -1 stores
        // NULL.
        const int n = whole ? PQntuples(whole.get()) : 0;
        for (int c = 0; whole && c < PQnfields(row.get()); ++c)
            PQsetvalue(whole.get(), n, c, PQgetvalue(row.get(), 0, c),
                       PQgetisnull(row.get(), 0, c) ? -1 : PQgetlength(row.get(), 0, c));
    }
}

void CPipeline::Finish()
{
    if (m_pConnection) {
        // PQexitPipelineMode refuses while results are unread, so what is queued is synchronised
        // and read first.
        if (m_bUnsent)
            Sync();
        while (!m_Items.empty() && PQstatus(m_pConnection) != CONNECTION_BAD)
            Next();
        PQexitPipelineMode(m_pConnection);
    }
    m_Items.clear();
    m_nSyncs = 0;
    m_bUnsent = false;
    m_pConnection = nullptr;
}

// ---------------------------------------------------------------------------
// ResultRow

bool ResultRow::Present() const
{
    const ExecStatusType status = PQresultStatus(m_pResult);
    // A null result has the status PGRES_FATAL_ERROR in libpq and so counts as no row.
    return (status == PGRES_TUPLES_OK || status == PGRES_SINGLE_TUPLE) && m_nRow >= 0 && m_nRow < PQntuples(m_pResult);
}

const char* ResultRow::Text(int nColumn) const
{
    const char* text = Present() ? PQgetvalue(m_pResult, m_nRow, nColumn) : nullptr;
    return text ? text : "";
}

long ResultRow::Long(int nColumn) const { return std::strtol(Text(nColumn), nullptr, 10); }

double ResultRow::Double(int nColumn) const { return std::strtod(Text(nColumn), nullptr); }

void ResultRow::CopyText(int nColumn, char* pBuffer, std::size_t nSize) const
{
    const char* text = Text(nColumn);
    // Leaves one place for the terminator: a buffer of 4 takes "abcdef" as "abc".
    const std::size_t n = std::min(std::strlen(text), nSize - 1);
    std::memcpy(pBuffer, text, n);
    pBuffer[n] = '\0';
}

}  // namespace kxpg
