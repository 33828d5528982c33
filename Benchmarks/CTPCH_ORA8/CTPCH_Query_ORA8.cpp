/*
 * Runs a TPC-H query from its TPCH_ORA_QUERY description. The constructor joins the SQL pieces,
 * and each Execute draws fresh marker values, prepares and runs the text, defines one buffer per
 * described column and passes these to FetchRows. Rows and bytes gather in members that are reset
 * just before the timer starts and reported when it ends. The option bits of the description
 * decide on the fraction bind, the NULL indicators, the fetch rule and the timing of failures.
 */
#include "CTPCH_Query_ORA8.h"

#include "COraBenchmarkPropertyManager.h"
#include "COracle8Driver.h"
#include "KXBenchmark.h"
#include "KXC_LoadedScale.h"
#include "KXC_ORA8_Statement.h"
#include "KXConvert.h"
#include "TPCH_Defs.h"

#include <cstring>
#include <ostream>

// The buffer of one result column.
struct CTPCH_Query_ORA8::Column {
    TPCH_ORA_COLUMN def;
    std::vector<char> text;
    long long whole = 0;
    double decimal = 0.0;
    // OCI sets -1 here for a NULL; without an indicator it stays 0.
    sb2 indicator = 0;
};

namespace {

typedef std::vector<CTPCH_Query_ORA8::Column> Columns;

// Gives OCI the addresses of the buffers inside columns, so the vector must not grow or move until
// the last fetch is done.
sword DefineColumns(CKXOraStatement& stmt, bool bIndicator, Columns& columns)
{
    for (size_t i = 0; i < columns.size(); ++i) {
        CTPCH_Query_ORA8::Column& c = columns[i];
        void* ind = bIndicator ? &c.indicator : nullptr;
        const ub4 position = static_cast<ub4>(i + 1);
        sword status;
        if (c.def.kind == TPCH_ORA_TEXT_COLUMN) {
            // The size counts the closing zero of SQLT_STR, so 26 holds a text of 25 bytes.
            c.text.assign(static_cast<size_t>(c.def.size), '\0');
            status = stmt.DefineByPos(position, c.text.data(), c.def.size, SQLT_STR, ind);
        } else if (c.def.kind == TPCH_ORA_WHOLE_COLUMN) {
            status = stmt.DefineByPos(position, &c.whole, sizeof c.whole, SQLT_INT, ind);
        } else {
            status = stmt.DefineByPos(position, &c.decimal, sizeof c.decimal, SQLT_FLT, ind);
        }
        if (KXC_OraFailed(status))
            return status;
    }
    return OCI_SUCCESS;
}

// The bytes of the fetched row: each text's length, 8 for each number. A
// NULL (seen through an indicator) leaves its buffer as it was; it counts
// and is written as 0.
__int64 TakeRow(bool bIndicator, Columns& columns)
{
    __int64 bytes = 0;
    for (CTPCH_Query_ORA8::Column& c : columns) {
        bytes += c.def.kind == TPCH_ORA_TEXT_COLUMN ? static_cast<__int64>(std::strlen(c.text.data())) : 8;
        if (bIndicator && c.indicator == -1) {
            c.whole = 0;
            c.decimal = 0.0;
        }
    }
    return bytes;
}

// The columns in select order, one tab between two, and a line end.
void WriteRow(std::wostream& out, const Columns& columns)
{
    for (size_t i = 0; i < columns.size(); ++i) {
        const CTPCH_Query_ORA8::Column& c = columns[i];
        if (i > 0)
            out << tab;
        if (c.def.kind == TPCH_ORA_TEXT_COLUMN) {
            // Going through unsigned char keeps a byte such as 0xE9 from turning negative where
            // char is signed.
            for (const char* p = c.text.data(); *p; ++p)
                out << static_cast<wchar_t>(static_cast<unsigned char>(*p));
        } else if (c.def.kind == TPCH_ORA_WHOLE_COLUMN) {
            out << c.whole;
        } else {
            out << c.decimal;
        }
    }
    out << std::endl;
}

}  // namespace

// The pieces are joined with nothing between them, so each must bring the blanks it needs at its
// ends.
CTPCH_Query_ORA8::CTPCH_Query_ORA8(const TPCH_ORA_QUERY& query) : m_nRows(0), m_Query(query)
{
    SetName(TPCH_QueryTitle(query.number));
    SetDescription(TPCH_QueryDescription(query.number));
    for (size_t i = 0; i < query.pieces.size(); ++i) {
        if (i == 0)
            m_szSQL = query.pieces[i];
        else
            m_szSQL += query.pieces[i];
    }
    SetTransactionType(QUERY);
    SetXactID(TPCH_ID_QUERY + query.number);
}

// Works on a copy, so m_szSQL keeps its markers for the next run.
KXString CTPCH_Query_ORA8::Substitute()
{
    int count = 0;
    const TPCH_DRAW* draws = TPCH_Draws(m_Query.number, count);
    const std::vector<TPCH_VALUE> values =
        TPCH_Draw(m_Query.number, GetRandomGenerator(), GetUniqueGenerator(), GetUserID());
    KXString sql = m_szSQL;
    for (int i = 0; i < count && i < static_cast<int>(values.size()); ++i) {
        // The index tells markerText which marker it serves: query 6 turns a 5 at draw 1 into 0.05
        // and takes the other draws as they are.
        const std::string text = m_Query.markerText ? m_Query.markerText(i, values[i]) : values[i].text;
        // With its brackets the marker cannot match the same word elsewhere in the SQL.
        const KXString marker = KXString(L"<") + KXString(draws[i].marker) + L">";
        const KXString value(text);
        sql.Replace(marker.ToUnicode(), value.ToUnicode());
    }
    return sql;
}

BOOL CTPCH_Query_ORA8::FailStatement(COracle8Driver& driver, sword status, bool bDefine)
{
    // Up to the execute, a query with this option closes its timer with no rows and no bytes; a
    // failed define leaves the timer open.
    if ((m_Query.options & TPCH_ORA_ENDS_TIMER_ON_FAILURE) && !bDefine)
        m_Timer.SetEndTime(m_nRows, m_nXactBytes);
    driver.HandleError(status, driver.GetOCIError(), FALSE, FALSE);
    return FALSE;
}

// The scale check is reached only when there is an Oracle driver.
BOOL CTPCH_Query_ORA8::PreBenchmark()
{
    return KXC_OracleDriver(*this) && KXC_LoadedScaleFits<COraBenchmarkPropertyManager>(*this, KXC_SCALE_RUN);
}

BOOL CTPCH_Query_ORA8::Execute()
{
    COracle8Driver* driver = KXC_OracleDriver(*this);
    if (!driver)
        return FALSE;
    double fraction = 0.0;
    if (m_Query.options & TPCH_ORA_BINDS_FRACTION) {
        if (!m_pBenchmark) {
            driver->HandleErrorMsg(L"The query " + GetName() + L" needs the scale of its benchmark.", FALSE);
            return FALSE;
        }
        fraction = 0.0001 / m_pBenchmark->GetBenchmarkScale();
    }
    // Drawing and substitution happen before the timer starts, so they are not part of the
    // measured time.
    const std::string text = KXC_OraText(Substitute());

    m_nRows = 0;
    m_nXactBytes = 0;
    m_Timer.SetStartTime();
    CKXOraStatement stmt;
    sword status = stmt.Allocate(*driver);
    if (!KXC_OraFailed(status))
        status = stmt.Prepare(text);
    // OCI reads the bound variable at execute time, so fraction has to stay in scope until then.
    if (!KXC_OraFailed(status) && (m_Query.options & TPCH_ORA_BINDS_FRACTION))
        status = stmt.BindByName(":fraction", &fraction, sizeof fraction, SQLT_FLT);
    // Zero iterations run a SELECT without fetching, which is why the columns can be defined
    // afterwards.
    if (!KXC_OraFailed(status))
        status = stmt.Execute(0);
    if (KXC_OraFailed(status))
        return FailStatement(*driver, status, false);

    std::vector<Column> columns(m_Query.columns.size());
    for (size_t i = 0; i < columns.size(); ++i)
        columns[i].def = m_Query.columns[i];
    status = DefineColumns(stmt, (m_Query.options & TPCH_ORA_NULL_INDICATOR) != 0, columns);
    if (KXC_OraFailed(status))
        return FailStatement(*driver, status, true);
    // The response time covers everything up to the defines, but no fetch.
    m_Timer.SetResponseTime();
    return FetchRows(*driver, stmt, columns);
}

BOOL CTPCH_Query_ORA8::FetchRows(COracle8Driver& driver, CKXOraStatement& stmt, std::vector<Column>& columns)
{
    OCIError* error = driver.GetOCIError();
    const bool indicator = (m_Query.options & TPCH_ORA_NULL_INDICATOR) != 0;
    // Under the strict rule a fetch that succeeds with information ends the loop and fails the
    // run; query 13 asks for the milder rule.
    const KXC_OraRule rule =
        (m_Query.options & TPCH_ORA_COUNTS_INFO_ROWS) ? KXC_OraRule::INFO_SUCCEEDS : KXC_OraRule::STRICT;
    sword status;
    // Each fetch overwrites the same buffers, so a row must be counted and written before the next
    // one. The end of the data also leaves the loop and is told from an error below.
    while (!KXC_OraFailed(status = OCIStmtFetch(stmt.Get(), error, 1, OCI_FETCH_NEXT, OCI_DEFAULT), rule)) {
        ++m_nRows;
        m_nXactBytes += TakeRow(indicator, columns);
        // A row fetched just before a cancel is counted but not written.
        if (CancelXact()) {
            m_Timer.SetEndTime(m_nRows, m_nXactBytes);
            OCIBreak(driver.GetOCIServerContext(), error);
            stmt.Free();
            return FALSE;
        }
        if (OutputResults())
            WriteRow(GetResultsFile(), columns);
    }
    if (status == OCI_NO_DATA) {
        stmt.Free();
        m_Timer.SetEndTime(m_nRows, m_nXactBytes);
        return TRUE;
    }
    // A failed fetch (a NULL without indicator, a cut text, a lost
    // connection) fails the run.
    driver.HandleError(status, error, FALSE, FALSE);
    // The error is reported first, before the break and the freeing of the statement; the timer
    // then ends with the rows that did arrive.
    OCIBreak(driver.GetOCIServerContext(), error);
    stmt.Free();
    m_Timer.SetEndTime(m_nRows, m_nXactBytes);
    return FALSE;
}
