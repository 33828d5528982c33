/*
 * Runs the refresh of one TPC-H table per job class. SetUp copies the table's entry from the
 * shared definitions into the job, PreBenchmark checks the driver and the loaded scale, and
 * Execute() then picks a TRUNCATE, one keyed DELETE or a series of batches. Their SQL goes through
 * Execute(lpSQL), which commits each statement by itself, so batches already committed stay
 * deleted when a later one fails.
 */
#include "KXCoreStatics.h"

#include "CTPCH_Refresh_PostgreSQL.h"

#include "CPostgreSQLBenchmarkPropertyManager.h"
#include "CPostgreSQLDriver.h"
#include "KXC_LoadedScale.h"
#include "KXC_PostgreSQL_DDL.h"
#include "KXC_PostgreSQL_Jobs.h"
#include "TPCH_Defs.h"
#include "TPCH_Refresh.h"

// A table of -1 means SetUp has not run, as in a plain base object; GetRowInfo and Execute() then
// return FALSE instead of indexing the definitions with it.
CTPCH_Refresh_Base_PostgreSQL::CTPCH_Refresh_Base_PostgreSQL() : m_iRowsPerBatch(5000), m_nTable(-1) {}

void CTPCH_Refresh_Base_PostgreSQL::SetUp(int nTable)
{
    const TPCH_TABLE_DEF& table = TPCH_TABLES[nTable];
    const TPCH_REFRESH_DEF& refresh = TPCH_REFRESH[nTable];
    m_nTable = nTable;
    m_nXactID = TPCH_ID_REFRESH + nTable;
    m_nXactKind = TRANSACTION;   // kind 4: refresh
    m_szXactName = KXString(L"Refresh ") + table.name;
    // Fixed tables leave the names empty and the batch size at 5000, because their branch in
    // Execute() reads the definitions directly.
    if (refresh.kind != TPCH_REFRESH_FIXED) {
        m_strTableName = table.name;
        m_strColumnName = refresh.column;
        m_iRowsPerBatch = refresh.rowsPerBatch;
    }
}

BOOL CTPCH_Refresh_Base_PostgreSQL::PreBenchmark()
{
    return KXC_PostgreSQLDriver(*this) &&
           KXC_LoadedScaleFits<CPostgreSQLBenchmarkPropertyManager>(*this, KXC_SCALE_REFRESH_NOT_BELOW);
}

BOOL CTPCH_Refresh_Base_PostgreSQL::Execute(const wchar_t* lpSQL)
{
    CPostgreSQLDriver* driver = KXC_PostgreSQLDriver(*this);
    if (!driver)
        return FALSE;
    if (!driver->BeginTransaction()) {
        driver->HandleErrorMsg(L"Unable to start transaction.", FALSE);
        return FALSE;
    }
    driver->SetSQL(lpSQL, nullptr);
    const BOOL executed = driver->ExecuteSQL(FALSE);
    // Closed before the result is examined, so commit and rollback both run with no statement
    // open.
    driver->CloseSQL();
    // A failed statement has aborted the transaction: a commit would only
    // roll it back.
    if (!executed) {
        driver->RollBackTransaction();
        return FALSE;
    }
    if (!driver->CommitTransaction()) {
        driver->HandleError(L"Unable to commit transaction");
        driver->RollBackTransaction();
        return FALSE;
    }
    return TRUE;
}

BOOL CTPCH_Refresh_Base_PostgreSQL::GetRowInfo(long& iStartRows, long& iTotalRows)
{
    // Tables keyed by order are refused here because their range counts orders, not their own
    // rows; Execute() asks for that range directly.
    if (m_nTable < 0 || TPCH_REFRESH[m_nTable].kind != TPCH_REFRESH_KEYS)
        return FALSE;
    return TPCH_JobRefreshRange(*this, m_nTable, iStartRows, iTotalRows);
}

BOOL CTPCH_Refresh_Base_PostgreSQL::Execute()
{
    if (m_nTable < 0)
        return FALSE;
    // Refused values refuse every job of the refresh, the fixed tables' too.
    if (!TPCH_RefreshValuesFit(*this))
        return FALSE;
    const TPCH_REFRESH_DEF& refresh = TPCH_REFRESH[m_nTable];
    const KXString table(TPCH_TABLES[m_nTable].name);
    if (refresh.kind == TPCH_REFRESH_FIXED) {
        // Only a start of exactly 0 removes the fixed rows. Any other accepted scale keeps the
        // keys up to lastKey: in H_Nation, 0 to 24 stay and an added 25 goes.
        if (m_dRefreshFromScale == 0.0)
            m_strSQL = L"TRUNCATE TABLE " + table;
        else
            m_strSQL.Format(L"DELETE FROM %s WHERE %s > %d", table, KXString(refresh.column), refresh.lastKey);
        return Execute(m_strSQL);
    }
    // Tables keyed by order count their range in orders.
    long iStartRows = 0, iTotalRows = 0;
    const BOOL ranged = refresh.kind == TPCH_REFRESH_KEYS
                            ? GetRowInfo(iStartRows, iTotalRows)
                            : TPCH_JobRefreshRange(*this, m_nTable, iStartRows, iTotalRows);
    if (!ranged)
        return FALSE;
    // With no row to keep, one TRUNCATE replaces the batches.
    if (iStartRows == 0) {
        m_strSQL = L"TRUNCATE TABLE " + table;
        return Execute(m_strSQL);
    }
    return TPCH_DeleteBatches(*this, {iStartRows, iTotalRows}, m_iRowsPerBatch,
                              refresh.kind == TPCH_REFRESH_ORDER_KEYS, m_strTableName, m_strColumnName, m_strSQL,
                              [this](const KXString& text) { return Execute(text) != FALSE; });
}

wxIMPLEMENT_DYNAMIC_CLASS(CTPCH_Refresh_Base_PostgreSQL, CXact);

#define TPCH_PG_IMPLEMENT_REFRESH(name, n) \
    wxIMPLEMENT_DYNAMIC_CLASS(CTPCH_Refresh_H_##name##_PostgreSQL, CTPCH_Refresh_Base_PostgreSQL);
// The header declares the classes from this same list, so each declared job also gets its class
// record.
TPCH_REFRESH_JOBS(TPCH_PG_IMPLEMENT_REFRESH)
