/*
 * Removes the rows between two scales from the TPC-E tables, so that this part of the data can be
 * loaded again. Execute checks the refresh values and calls the virtual Refresh, which picks a
 * deletion method by the group in the job's definition; two jobs go further and run an embedded
 * loader after emptying their tables. A start of 0 means the whole table goes, by truncation.
 * Deletes run in many small transactions, so a cancelled or failed refresh keeps what it has
 * already deleted.
 */
#include "KXCoreStatics.h"

#include "CTPCE_RefreshTables_PostgreSQL.h"

#include "KXC_EmbeddedJob.h"
#include "CPostgreSQLBenchmarkPropertyManager.h"
#include "CPostgreSQLDriver.h"
#include "KXC_LoadedScale.h"
#include "KXC_PostgreSQL_DDL.h"
#include "TPCE_Refresh.h"

#include <cmath>

CTPCE_Refresh_Base_PostgreSQL::CTPCE_Refresh_Base_PostgreSQL() : m_iRowsPerBatch(5000), m_pDef(nullptr) {}

// Copies the definition of job nID into the job's own fields. An unknown id leaves them as they
// were and m_pDef null.
void CTPCE_Refresh_Base_PostgreSQL::SetUp(int nID)
{
    m_pDef = TPCE_RefreshDef(nID);
    if (!m_pDef)
        return;
    const bool truncateJob = m_pDef->group == TPCE_REFRESH_TRUNCATE_JOB;
    m_szXactName = m_pDef->caption;
    m_nXactID = nID;
    m_nXactKind = truncateJob ? LOAD_TABLE : TRANSACTION;
    // The truncate jobs name their table in their definition only.
    if (!truncateJob) {
        m_strTableName = m_pDef->table;
        m_strColumnName = m_pDef->column;
    }
    m_iRowsPerBatch = m_pDef->rowsPerBatch;
}

void CTPCE_Refresh_Base_PostgreSQL::Info(const KXString& text)
{
    if (m_pDriver)
        m_pDriver->HandleInfoMsg(text, FALSE);
}

// Runs one statement as a transaction of its own: a failure rolls back this statement only, not
// those of earlier calls.
BOOL CTPCE_Refresh_Base_PostgreSQL::ExecuteSQL(const KXString& sql)
{
    CPostgreSQLDriver* driver = KXC_PostgreSQLDriver(*this);
    if (!driver || !driver->BeginTransaction())
        return FALSE;
    if (!driver->ExecCommand(sql, L"Sql execute fail ")) {
        driver->RollBackTransaction();
        return FALSE;
    }
    return driver->CommitTransaction();
}

BOOL CTPCE_Refresh_Base_PostgreSQL::TruncateTable(const wchar_t* lpTableName)
{
    CPostgreSQLDriver* driver = KXC_PostgreSQLDriver(*this);
    return driver && driver->TruncateTable(KXString(lpTableName));
}

// Returns 0 and leaves both arguments untouched when the job has no table to count by. Callers
// therefore set them to 0 first, which RefreshKeys takes as a request to truncate.
int CTPCE_Refresh_Base_PostgreSQL::GetRowInfo(long& iStartRows, long& iTotalRows)
{
    if (!m_pDef || m_pDef->countTable < 0)
        return 0;
    const TPCE_KEY_RANGE range = Range();
    iStartRows = static_cast<long>(range.start);
    iTotalRows = static_cast<long>(range.end);
    return 1;
}

// Needs m_pDef to be set; GetRowInfo checks this before it calls.
TPCE_KEY_RANGE CTPCE_Refresh_Base_PostgreSQL::Range() const
{
    return TPCE_RefreshRange(*m_pDef, m_dRefreshFromScale, m_dRefreshToScale);
}

// Deletes the key range batch by batch, or truncates when the range starts at 0. *pBound is
// written only after batches have run to the end, so a caller that presets it can tell a truncated
// table from a batched one, as both return DONE.
CTPCE_Refresh_Base_PostgreSQL::Outcome CTPCE_Refresh_Base_PostgreSQL::RefreshKeys(__int64* pBound)
{
    long start = 0, end = 0;
    GetRowInfo(start, end);
    if (start == 0)
        return TruncateTable(m_strTableName) ? DONE : FAILED;
    CTPCE_RefreshBatches batches({start, end}, m_iRowsPerBatch);
    for (; batches.More(); batches.Done()) {
        if (CancelXact())
            return CANCELLED;
        m_strSQL = TPCE_RefreshBatchSQL(*m_pDef, batches.Low(), batches.High());
        if (!ExecuteSQL(m_strSQL))
            return FAILED;
        // The loop advances batches only after its body, so a copy is moved on to report a
        // percentage that includes the batch just deleted.
        CTPCE_RefreshBatches after = batches;
        after.Done();
        Info(TPCE_RefreshMessage(m_pDef->table, after.Percent()));
    }
    if (pBound)
        *pBound = batches.Low();
    return DONE;
}

BOOL CTPCE_Refresh_Base_PostgreSQL::RefreshKeyTable()
{
    // No batch bound is negative, so -1 surviving the call means the table was truncated and has
    // no tail to delete.
    __int64 bound = -1;
    if (RefreshKeys(&bound) != DONE)
        return FALSE;
    if (bound < 0)
        return TRUE;   // emptied
    // Rows above the batches, of a larger earlier load, go too.
    m_strSQL = TPCE_RefreshTailSQL(*m_pDef, bound);
    return ExecuteSQL(m_strSQL);
}

BOOL CTPCE_Refresh_Base_PostgreSQL::RefreshCustomerKeys()
{
    const Outcome outcome = RefreshKeys();
    // Only a failure stops here. A cancelled loop still goes on to the tail delete, but the job
    // then returns FALSE.
    if (outcome == FAILED)
        return FALSE;
    // Everything above the start goes, also after a cancelled loop.
    long start = 0, end = 0;
    // RefreshKeys does not hand back its start, so the range is worked out again.
    GetRowInfo(start, end);
    const BOOL tail = ExecuteSQL(TPCE_RefreshTailSQL(*m_pDef, start));
    return tail && outcome == DONE;
}

// Unlike the customer keys, trades get their tail delete even after a failed batch, and the job
// still reports the failure or cancellation.
BOOL CTPCE_Refresh_Base_PostgreSQL::RefreshTrades()
{
    const TPCE_KEY_RANGE range = Range();
    if (range.start == 0)
        return TruncateTable(m_strTableName);
    bool failed = false, cancelled = false;
    CTPCE_RefreshBatches batches(range, m_iRowsPerBatch);
    for (; batches.More(); batches.Done()) {
        if ((cancelled = CancelXact() != FALSE))
            break;
        m_strSQL = TPCE_RefreshBatchSQL(*m_pDef, batches.Low(), batches.High());
        if ((failed = !ExecuteSQL(m_strSQL)))
            break;
        CTPCE_RefreshBatches after = batches;
        after.Done();
        Info(TPCE_RefreshMessage(m_pDef->table, after.Percent()));
    }
    // One statement deletes what the batches left above the bound.
    m_strSQL = TPCE_RefreshTailSQL(*m_pDef, m_pDef->tailFromStart ? range.start : batches.Low());
    const BOOL tail = ExecuteSQL(m_strSQL);
    return tail && !failed && !cancelled;
}

BOOL CTPCE_Refresh_Base_PostgreSQL::RefreshSymbols()
{
    const TPCE_KEY_RANGE range = Range();
    if (range.start == 0)
        return TruncateTable(m_strTableName);
    const TPCE_SYMBOL_RANGE symbols = TPCE_SymbolRange(range);
    CESymbGen generator;
    // The generator gets a whole scale, rounded up: 2.5 becomes 3.
    generator.SetScale(std::ceil(m_dRefreshToScale));
    __int64 count = 0;
    // Both ends are included. Each symbol is a transaction of its own, so cancelling keeps the
    // deletes done so far.
    for (__int64 id = symbols.first; id <= symbols.end; ++id) {
        if (CancelXact())
            return FALSE;
        m_strSQL = TPCE_RefreshSymbolSQL(*m_pDef, generator.GetSymbol(static_cast<int>(id)));
        if (!ExecuteSQL(m_strSQL))
            return FALSE;
        // Here the batch size only spaces out the messages and counts symbols, not rows: with
        // 5000, the first message comes after the 5000th symbol, and a shorter range gives none.
        if (++count % m_iRowsPerBatch == 0)
            Info(TPCE_RefreshMessage(m_pDef->table, TPCE_SymbolPercent(count, symbols.total)));
    }
    return TRUE;
}

BOOL CTPCE_Refresh_Base_PostgreSQL::PreBenchmark()
{
    // The driver is tested first, so the scale check runs only with a PostgreSQL driver at hand.
    return KXC_PostgreSQLDriver(*this) &&
           KXC_LoadedScaleFits<CPostgreSQLBenchmarkPropertyManager>(*this, KXC_SCALE_REFRESH_LOADED);
}

BOOL CTPCE_Refresh_Base_PostgreSQL::Execute()
{
    // Refused values refuse every job of the refresh before it runs a
    // statement: the fixed-table, truncate and reload jobs too.
    if (!TPCE_RefreshValuesFit(*this))
        return FALSE;
    // Jobs with special needs override Refresh rather than Execute, which keeps the check above in
    // front of their work too.
    return Refresh();
}

BOOL CTPCE_Refresh_Base_PostgreSQL::Refresh()
{
    switch (m_pDef ? m_pDef->group : TPCE_REFRESH_KEYS) {
    case TPCE_REFRESH_CUSTOMER_KEYS:
        return RefreshCustomerKeys();
    case TPCE_REFRESH_TRADES:
        return RefreshTrades();
    case TPCE_REFRESH_SYMBOLS:
        return RefreshSymbols();
    case TPCE_REFRESH_TRUNCATE:
        return TruncateTable(m_strTableName);
    case TPCE_REFRESH_TRUNCATE_JOB:
        // Takes the name from the definition because SetUp leaves m_strTableName unset for this
        // group; the case above can use the member.
        return TruncateTable(KXString(m_pDef->table));
    default:
        return RefreshKeyTable();
    }
}

BOOL CTPCE_Refresh_Base_PostgreSQL::RunLoader(CXact& loader) { return KXC_RunEmbeddedJob(*this, loader); }

wxIMPLEMENT_DYNAMIC_CLASS(CTPCE_Refresh_Base_PostgreSQL, CXact);

BOOL CTPCE_Refresh_FixedTable_PostgreSQL::Refresh()
{
    // A fixed table is emptied only by a refresh that starts from scale 0. From 0 to 5 truncates
    // it; from 2 to 5 leaves it alone and succeeds.
    if (m_dRefreshFromScale != 0.0)
        return TRUE;
    return TruncateTable(m_strTableName);
}

wxIMPLEMENT_DYNAMIC_CLASS(CTPCE_Refresh_FixedTable_PostgreSQL, CTPCE_Refresh_Base_PostgreSQL);

#define TPCE_PG_IMPLEMENT_FIXED_REFRESH(name, id) \
    wxIMPLEMENT_DYNAMIC_CLASS(CTPCE_Refresh_##name##_PostgreSQL, CTPCE_Refresh_FixedTable_PostgreSQL);
// The base named here has to match the one in the class declaration, which is why fixed and range
// jobs need separate macros.
#define TPCE_PG_IMPLEMENT_RANGE_REFRESH(name, id) \
    wxIMPLEMENT_DYNAMIC_CLASS(CTPCE_Refresh_##name##_PostgreSQL, CTPCE_Refresh_Base_PostgreSQL);
TPCE_REFRESH_FIXED_JOBS(TPCE_PG_IMPLEMENT_FIXED_REFRESH)
TPCE_REFRESH_RANGE_JOBS(TPCE_PG_IMPLEMENT_RANGE_REFRESH)

// ---------------------------------------------------------------------------

CTPCE_Refresh_E_Dialy_Market_PostgreSQL::CTPCE_Refresh_E_Dialy_Market_PostgreSQL() { SetUp(918); }

BOOL CTPCE_Refresh_E_Dialy_Market_PostgreSQL::Refresh()
{
    // The loader must not run over rows that are still there, since it hands out every block
    // again, so a failed truncation ends the job.
    if (!TruncateTable(L"E_DAILY_MARKET"))
        return FALSE;
    // The emptied table's progress records are dropped by the loader, which
    // then hands out every block again.
    return RunLoader(m_DailyMarketLoader);
}

wxIMPLEMENT_DYNAMIC_CLASS(CTPCE_Refresh_E_Dialy_Market_PostgreSQL, CTPCE_Refresh_Base_PostgreSQL);

CTPCE_Refresh_E_Holding_History_PostgreSQL::CTPCE_Refresh_E_Holding_History_PostgreSQL()
{
    SetUp(932);
    // Comes after SetUp, which would overwrite it with the definition's caption; the new one names
    // all three tables the job reloads.
    m_szXactName = L"Refresh E_HOLDING_HISOTRY, E_HOLDING, E_HOLDING_SUMMARY";
}

BOOL CTPCE_Refresh_E_Holding_History_PostgreSQL::Refresh()
{
    // One loader fills all three tables, so all are emptied before it runs. If a truncation fails,
    // the loader is not started and the tables before it in the list stay empty.
    for (const wchar_t* table : {L"E_HOLDING_SUMMARY", L"E_HOLDING", L"E_HOLDING_HISTORY"})
        if (!TruncateTable(table))
            return FALSE;
    return RunLoader(m_HoldingHistoryLoader);
}

wxIMPLEMENT_DYNAMIC_CLASS(CTPCE_Refresh_E_Holding_History_PostgreSQL, CTPCE_Refresh_Base_PostgreSQL);

CXact_Truncate_E_Holding_PostgreSQL::CXact_Truncate_E_Holding_PostgreSQL() { SetUp(TPCE_ID_TRUNCATE_HOLDING); }

wxIMPLEMENT_DYNAMIC_CLASS(CXact_Truncate_E_Holding_PostgreSQL, CTPCE_Refresh_Base_PostgreSQL);

CXact_Truncate_E_Holding_History_PostgreSQL::CXact_Truncate_E_Holding_History_PostgreSQL()
{
    SetUp(TPCE_ID_TRUNCATE_HOLDING_HISTORY);
}

wxIMPLEMENT_DYNAMIC_CLASS(CXact_Truncate_E_Holding_History_PostgreSQL, CTPCE_Refresh_Base_PostgreSQL);

// Creates the job for a refresh id; the caller owns it. The cases come from the same lists that
// implement the classes above, and the four jobs outside those lists are written out by hand.
CXact* TPCE_PG_NewRefreshJob(int nID)
{
    switch (nID) {
#define TPCE_PG_NEW_REFRESH(name, id) \
    case id:                          \
        return new CTPCE_Refresh_##name##_PostgreSQL;
        TPCE_REFRESH_FIXED_JOBS(TPCE_PG_NEW_REFRESH)
        TPCE_REFRESH_RANGE_JOBS(TPCE_PG_NEW_REFRESH)
#undef TPCE_PG_NEW_REFRESH
    case 918:
        return new CTPCE_Refresh_E_Dialy_Market_PostgreSQL;
    case 932:
        return new CTPCE_Refresh_E_Holding_History_PostgreSQL;
    case TPCE_ID_TRUNCATE_HOLDING:
        return new CXact_Truncate_E_Holding_PostgreSQL;
    case TPCE_ID_TRUNCATE_HOLDING_HISTORY:
        return new CXact_Truncate_E_Holding_History_PostgreSQL;
    // An id that belongs to no refresh job gives nullptr, which the caller has to expect.
    default:
        return nullptr;
    }
}
