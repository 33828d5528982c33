/*
 * Runs a TPC-H query described by a table entry: SQL, binds, column kinds and a fill function.
 * Execute draws values, lets fill put them into the job's buffers, cuts the texts to size and
 * prepares the statement if there is none yet. It then pulls results one by one, handing each row
 * to ReadRow. The buffers are bound once, so later runs need just new contents in them. A run that
 * breaks off while reading goes through Fail.
 */
#include "CTPCH_Query_PostgreSQL.h"

#include "CPostgreSQLBenchmarkPropertyManager.h"
#include "CPostgreSQLDriver.h"
#include "KXBenchmark.h"
#include "KXC_LoadedScale.h"
#include "KXC_PostgreSQL_DDL.h"
#include "TPCH_Defs.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

#define TPCH_PG_QUERY_ADDRESS(n) &TPCH_PG_Q##n,
// Entries must stay in query order, as the lookup below uses the number minus one as index.
const TPCH_PG_QUERY* const kQueries[TPCH_QUERY_COUNT] = {TPCH_PG_QUERIES(TPCH_PG_QUERY_ADDRESS)};
#undef TPCH_PG_QUERY_ADDRESS

}  // namespace

const TPCH_PG_QUERY& TPCH_PG_Query(int nQuery) { return *kQueries[nQuery - 1]; }

void TPCH_PG_Put(TPCH_PG_BUFFERS& b, int slot, const std::string& text)
{
    // At most 127 characters are copied, keeping one for the terminator.
    const size_t n = std::min(text.size(), sizeof b.text[slot] - 1);
    std::memcpy(b.text[slot], text.data(), n);
    b.text[slot][n] = '\0';
}

void TPCH_PG_PutQuarter(TPCH_PG_BUFFERS& b, const TPCH_VALUE& month, int beginSlot, int endSlot)
{
    // Local copies, because TPCH_AddMonths moves both in place; a quarter from November 1995 has
    // to end in February 1996.
    int year = month.year, m = month.month;
    TPCH_PG_Put(b, beginSlot, TPCH_ShortDate(year, m, 1));
    TPCH_AddMonths(year, m, 3);
    TPCH_PG_Put(b, endSlot, TPCH_ShortDate(year, m, 1));
}

void TPCH_PG_PutYear(TPCH_PG_BUFFERS& b, const TPCH_VALUE& year, int beginSlot, int endSlot)
{
    TPCH_PG_Put(b, beginSlot, TPCH_ShortDate(year.year, 1, 1));
    TPCH_PG_Put(b, endSlot, TPCH_ShortDate(year.year + 1, 1, 1));
}

void TPCH_PG_PutFraction(TPCH_PG_BUFFERS& b, int slot, double numerator, double scale)
{
    char text[64];
    // A scale of zero or less divides by 1. Seventeen significant digits let the text convert back
    // to the same double.
    std::snprintf(text, sizeof text, "%.17g", numerator / (scale > 0.0 ? scale : 1.0));
    TPCH_PG_Put(b, slot, text);
}

CTPCH_Query_PostgreSQL::CTPCH_Query_PostgreSQL(int nQuery)
    : m_nRows(0), m_pStatement(nullptr), m_Buffers(), m_Query(TPCH_PG_Query(nQuery)), m_pPG(nullptr)
{
    m_szXactName = TPCH_QueryTitle(nQuery);
    m_szXactDescription = TPCH_QueryDescription(nQuery);
    m_szSQL = m_Query.sql;
    m_nXactKind = QUERY;
    m_nXactID = TPCH_ID_QUERY + nQuery;
}

CTPCH_Query_PostgreSQL::~CTPCH_Query_PostgreSQL() = default;

void CTPCH_Query_PostgreSQL::Report(const KXString& text) { m_pPG->HandleErrorMsg(text, FALSE); }

bool CTPCH_Query_PostgreSQL::Prepare(CPostgreSQLDriver& driver)
{
    const int n = m_Query.number;
    const KXString name = TPCH_QueryName(n);
    KXString prepFailure;
    if (m_Query.generation == 1)
        prepFailure.Format(L"Prepare Q%d failed.", n);
    else
        prepFailure = name + L" : Statement 1 Prep";
    if (!m_Statements.Prepare(driver, m_pStatement, m_szSQL.ToUTF8().c_str(), {}, prepFailure)) {
        // Forgotten, so the next execution prepares again.
        m_Statements.Clear();
        return false;
    }
    // Table order gives $1, $2 and so on. The table's size counts for texts alone; numbers pass 4
    // or 8 bytes whatever it says.
    for (const TPCH_PG_BIND& b : m_Query.binds) {
        switch (b.kind) {
        case TPCH_PG_TEXT: m_pStatement->AddBindParameter(CStatement::KIND_TEXT, m_Buffers.text[b.slot], b.size, 0); break;
        case TPCH_PG_WHOLE: m_pStatement->AddBindParameter(CStatement::KIND_INT, &m_Buffers.whole[b.slot], 4, 1); break;
        case TPCH_PG_REAL: m_pStatement->AddBindParameter(CStatement::KIND_DOUBLE, &m_Buffers.real[b.slot], 8, 1); break;
        }
    }
    return true;
}

void CTPCH_Query_PostgreSQL::ReadRow(const PGresult* pResult)
{
    ++m_nRows;
    const bool output = OutputResults();
    std::wostream& out = GetResultsFile();
    for (size_t i = 0; i < m_Query.columns.size(); ++i) {
        // The row index is 0 because the result holds a single row. A NULL comes back as an empty
        // string, so it counts 0 bytes as text and reads as 0 as a number.
        const char* text = PQgetvalue(pResult, 0, static_cast<int>(i));
        if (output && i > 0)
            out << L'\t';
        switch (m_Query.columns[i]) {
        case TPCH_PG_COL_TEXT:
            m_nXactBytes += static_cast<__int64>(std::strlen(text));
            if (output)
                out << KXString::FromUTF8(text).ToUnicode();
            break;
        case TPCH_PG_COL_WHOLE:
            m_nXactBytes += 8;
            if (output)
                out << std::strtoll(text, nullptr, 10);
            break;
        case TPCH_PG_COL_DECIMAL:
            m_nXactBytes += 8;
            if (output)
                out << std::strtod(text, nullptr);
            break;
        }
    }
    if (output)
        out << std::endl;
}

BOOL CTPCH_Query_PostgreSQL::Fail(kxpg::Result& result)
{
    result.reset();
    // libpq accepts no new command on the connection until the pending results have been read.
    m_pStatement->DiscardPendingResults();
    return FALSE;
}

BOOL CTPCH_Query_PostgreSQL::PreBenchmark()
{
    return KXC_PostgreSQLDriver(*this) && KXC_LoadedScaleFits<CPostgreSQLBenchmarkPropertyManager>(*this, KXC_SCALE_RUN);
}

BOOL CTPCH_Query_PostgreSQL::Execute()
{
    m_pPG = KXC_PostgreSQLDriver(*this);
    if (!m_pPG)
        return FALSE;
    const double scale = m_pBenchmark ? m_pBenchmark->GetBenchmarkScale() : 1.0;
    m_Query.fill(TPCH_Draw(m_Query.number, GetRandomGenerator(), GetUniqueGenerator(), m_nUserID), scale, m_Buffers);
    // Has to follow fill, which may store up to 127 characters: size 11 puts a zero at index 10,
    // leaving 10 characters.
    for (const TPCH_PG_BIND& b : m_Query.binds)
        if (b.kind == TPCH_PG_TEXT && b.size > 0 && b.size <= static_cast<int>(sizeof m_Buffers.text[b.slot]))
            m_Buffers.text[b.slot][b.size - 1] = '\0';
    if (!m_pStatement && !Prepare(*m_pPG))
        return FALSE;

    const bool second = m_Query.generation == 2;
    m_nRows = 0;
    m_nXactBytes = 0;
    // Drawing, and the preparation in a first run, stay out of the measured time.
    m_Timer.SetStartTime();
    if (!m_pStatement->Execute()) {
        if (second)
            Report(TPCH_QueryName(m_Query.number) + L" Statement m_pStatement Exec fail");
        return FALSE;
    }
    m_Timer.SetResponseTime();
    for (kxpg::Result result(m_pStatement->GetResult()); result; result.reset(m_pStatement->GetResult())) {
        // Generation 1 looks for a cancel ahead of the status, so one that arrives with the
        // closing result still fails the run; generation 2 looks just when it holds a row.
        if (!second && CancelXact()) {
            m_Timer.SetEndTime(m_nRows, 0);
            return Fail(result);
        }
        const ExecStatusType status = PQresultStatus(result.get());
        if (status == PGRES_SINGLE_TUPLE) {
            if (second && CancelXact()) {
                m_Timer.SetEndTime(m_nRows, 0);
                return Fail(result);
            }
            ReadRow(result.get());
            continue;
        }
        // In single-row mode a result with no rows and this status closes the row stream.
        if (status == PGRES_TUPLES_OK)
            break;
        // The first generation passes over what is neither a row nor an error.
        if (!second && status != PGRES_BAD_RESPONSE && status != PGRES_FATAL_ERROR)
            continue;
        m_Timer.SetEndTime(m_nRows, 0);
        // Must come before Fail, which frees the result the message is taken from.
        if (second)
            m_pPG->HandleError(result.get(), L"Fetch sql fail ");
        return Fail(result);
    }
    // Leaving the loop at PGRES_TUPLES_OK has not yet read the null result that ends the command.
    m_pStatement->DiscardPendingResults();
    m_Timer.SetEndTime(m_nRows, m_nXactBytes);
    return TRUE;
}
