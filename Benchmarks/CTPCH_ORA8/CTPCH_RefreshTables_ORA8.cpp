/*
 * Shrinks one TPC-H table by building TRUNCATE or DELETE texts from its entries in TPCH_TABLES and
 * TPCH_REFRESH and running them on the job's kept statement handle. Execute() chooses by refresh
 * kind: a fixed table gets a single statement, the others first obtain a key range and then pass
 * it to TPCH_DeleteBatches, which hands each text back to Run. Run converts the text and calls
 * Execute(const char*), which sets up the handle when needed; PostBenchmark releases it.
 */
#include "KXCoreStatics.h"

#include "CTPCH_Refresh_ORA8.h"

#include "COraBenchmarkPropertyManager.h"
#include "COracle8Driver.h"
#include "KXC_LoadedScale.h"
#include "TPCH_Defs.h"
#include "TPCH_Refresh.h"

// Table -1 marks a job without a table: GetRowInfo and Execute() test for it before using the
// number as an array index.
CTPCH_Refresh_Base_ORA8::CTPCH_Refresh_Base_ORA8() : m_iRowsPerBatch(5000), m_nTable(-1) {}

CTPCH_Refresh_Base_ORA8::CTPCH_Refresh_Base_ORA8(int nTable) : m_iRowsPerBatch(5000), m_nTable(nTable)
{
    const TPCH_TABLE_DEF& table = TPCH_TABLES[nTable];
    const TPCH_REFRESH_DEF& refresh = TPCH_REFRESH[nTable];
    m_nXactID = TPCH_ID_REFRESH + nTable;
    m_nXactKind = TRANSACTION;   // kind 4: refresh
    m_szXactName = KXString(L"Refresh ") + table.name;
    m_strTableName = table.name;
    m_strColumnName = refresh.column;
    if (refresh.rowsPerBatch > 0)
        m_iRowsPerBatch = refresh.rowsPerBatch;
}

BOOL CTPCH_Refresh_Base_ORA8::PreBenchmark()
{
    return KXC_OracleDriver(*this) &&
           KXC_LoadedScaleFits<COraBenchmarkPropertyManager>(*this, KXC_SCALE_REFRESH_NOT_BELOW);
}

BOOL CTPCH_Refresh_Base_ORA8::PostBenchmark()
{
    m_hstmt.Free();
    return TRUE;
}

BOOL CTPCH_Refresh_Base_ORA8::Execute(const char* lpSQL)
{
    COracle8Driver* driver = KXC_OracleDriver(*this);
    if (!driver)
        return FALSE;
    // Each statement commits by itself, so when a later batch fails, the rows deleted by earlier
    // batches stay deleted.
    return KXC_OraEnsureStatement(m_hstmt, *driver) &&
                   KXC_OraRunText(m_hstmt, lpSQL, KXC_OraRule::INFO_SUCCEEDS, OCI_COMMIT_ON_SUCCESS)
               ? TRUE
               : FALSE;
}

BOOL CTPCH_Refresh_Base_ORA8::Run(const KXString& text) { return Execute(KXC_OraText(text).c_str()); }

BOOL CTPCH_Refresh_Base_ORA8::GetRowInfo(long& iStartRows, long& iTotalRows)
{
    if (m_nTable < 0 || TPCH_REFRESH[m_nTable].kind != TPCH_REFRESH_KEYS)
        return FALSE;
    return TPCH_JobRefreshRange(*this, m_nTable, iStartRows, iTotalRows);
}

BOOL CTPCH_Refresh_Base_ORA8::Execute()
{
    if (m_nTable < 0)
        return FALSE;
    // Refused values refuse every job of the refresh, the fixed tables' too.
    if (!TPCH_RefreshValuesFit(*this))
        return FALSE;
    const TPCH_REFRESH_DEF& refresh = TPCH_REFRESH[m_nTable];
    if (refresh.kind == TPCH_REFRESH_FIXED) {
        // Only an exact 0.0 empties a fixed table; with any other fraction the rows up to lastKey
        // stay, whatever the fraction is.
        if (m_dRefreshFromScale == 0.0)
            m_strSQL = L"TRUNCATE TABLE " + m_strTableName;
        else
            m_strSQL.Format(L"DELETE FROM %s WHERE %s > %d", m_strTableName, m_strColumnName, refresh.lastKey);
        return Run(m_strSQL);
    }
    // Without its range (no data set) the table is left alone: an empty
    // range would empty it. Tables keyed by order count their range in
    // orders.
    long iStartRows = 0, iTotalRows = 0;
    if (refresh.kind == TPCH_REFRESH_KEYS) {
        if (!GetRowInfo(iStartRows, iTotalRows))
            return FALSE;
    } else {
        // Set again on every run, so a batch size put on the job from outside lasts only for
        // tables keyed by row id.
        m_iRowsPerBatch = refresh.rowsPerBatch;
        if (!TPCH_JobRefreshRange(*this, m_nTable, iStartRows, iTotalRows))
            return FALSE;
    }
    if (iStartRows == 0) {
        m_strSQL = L"TRUNCATE TABLE " + m_strTableName;
        return Run(m_strSQL);
    }
    return TPCH_DeleteBatches(*this, {iStartRows, iTotalRows}, m_iRowsPerBatch,
                              refresh.kind == TPCH_REFRESH_ORDER_KEYS, m_strTableName, m_strColumnName, m_strSQL,
                              [this](const KXString& text) { return Run(text) != FALSE; });
}

wxIMPLEMENT_DYNAMIC_CLASS(CTPCH_Refresh_Base_ORA8, CXact);

#define TPCH_ORA_IMPLEMENT_REFRESH(name, n) \
    wxIMPLEMENT_DYNAMIC_CLASS(CTPCH_Refresh_H_##name##_ORA8, CTPCH_Refresh_Base_ORA8);
TPCH_REFRESH_JOBS(TPCH_ORA_IMPLEMENT_REFRESH)
