#include "KXCoreStatics.h"

#include "CTPCH_Refresh_PostgreSQL.h"

#include "CPostgreSQLDriver.h"
#include "KXC_PostgreSQL_DDL.h"
#include "KXC_PostgreSQL_Jobs.h"
#include "PDNDataset.h"
#include "TPCH_Defs.h"
#include "TPCH_Refresh.h"

CTPCH_Refresh_Base_PostgreSQL::CTPCH_Refresh_Base_PostgreSQL() : m_iRowsPerBatch(5000), m_nTable(-1) {}

void CTPCH_Refresh_Base_PostgreSQL::SetUp(int nTable)
{
    const TPCH_TABLE_DEF& table = TPCH_TABLES[nTable];
    const TPCH_REFRESH_DEF& refresh = TPCH_REFRESH[nTable];
    m_nTable = nTable;
    m_nXactID = TPCH_ID_REFRESH + nTable;
    m_nXactKind = TRANSACTION;   // kind 4: refresh
    m_szXactName = KXString(L"Refresh ") + table.name;
    if (refresh.kind != TPCH_REFRESH_FIXED) {
        m_strTableName = table.name;
        m_strColumnName = refresh.column;
        m_iRowsPerBatch = refresh.rowsPerBatch;
    }
}

void CTPCH_Refresh_Base_PostgreSQL::Info(const KXString& text)
{
    if (m_pDriver)
        m_pDriver->HandleInfoMsg(text, FALSE);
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

__int64 CTPCH_Refresh_Base_PostgreSQL::BaseRows()
{
    const PDNDataset* dataSet = KXC_DataSet(*this);
    const PDNTable* table = dataSet ? dataSet->GetTable(TPCH_REFRESH[m_nTable].baseGenerator) : nullptr;
    if (table)
        return table->GetBaseRowCount();
    if (m_pDriver)
        m_pDriver->HandleErrorMsg(L"The refresh of " + m_strTableName + L" needs the TPC-H data set of its benchmark.",
                                  FALSE);
    return -1;
}

BOOL CTPCH_Refresh_Base_PostgreSQL::Range(long& iStartRows, long& iTotalRows)
{
    const __int64 rows = BaseRows();
    if (rows < 0)
        return FALSE;
    const TPCH_REFRESH_RANGE range = TPCH_RefreshRange(m_dRefreshFromScale, m_dRefreshToScale, rows);
    iStartRows = range.start;
    iTotalRows = range.end;
    return TRUE;
}

BOOL CTPCH_Refresh_Base_PostgreSQL::GetRowInfo(long& iStartRows, long& iTotalRows)
{
    if (m_nTable < 0 || TPCH_REFRESH[m_nTable].kind != TPCH_REFRESH_KEYS)
        return FALSE;
    return Range(iStartRows, iTotalRows);
}

BOOL CTPCH_Refresh_Base_PostgreSQL::Execute()
{
    if (m_nTable < 0)
        return FALSE;
    const TPCH_REFRESH_DEF& refresh = TPCH_REFRESH[m_nTable];
    const KXString table(TPCH_TABLES[m_nTable].name);
    if (refresh.kind == TPCH_REFRESH_FIXED) {
        if (m_dRefreshFromScale == 0.0)
            m_strSQL = L"TRUNCATE TABLE " + table;
        else
            m_strSQL.Format(L"DELETE FROM %s WHERE %s > %d", table, KXString(refresh.column), refresh.lastKey);
        return Execute(m_strSQL);
    }
    // Tables keyed by order count their range in orders.
    long iStartRows = 0, iTotalRows = 0;
    if (!(refresh.kind == TPCH_REFRESH_KEYS ? GetRowInfo(iStartRows, iTotalRows) : Range(iStartRows, iTotalRows)))
        return FALSE;
    if (iStartRows == 0) {
        m_strSQL = L"TRUNCATE TABLE " + table;
        return Execute(m_strSQL);
    }
    return DeleteBatches(iStartRows, iTotalRows, refresh.kind == TPCH_REFRESH_ORDER_KEYS);
}

BOOL CTPCH_Refresh_Base_PostgreSQL::DeleteBatches(long iStartRows, long iTotalRows, bool bOrderKeys)
{
    CTPCH_RefreshBatches batches({iStartRows, iTotalRows}, m_iRowsPerBatch, bOrderKeys);
    const wchar_t* format = bOrderKeys ? L"DELETE FROM %s WHERE %s > %lld and %s <= %lld"
                                       : L"DELETE FROM %s WHERE %s > %lld AND %s <= %lld";
    __int64 low = 0, high = 0;
    while (batches.Next(low, high)) {
        if (CancelXact())
            return TRUE;
        m_strSQL.Format(format, m_strTableName, m_strColumnName, low, m_strColumnName, high);
        if (!Execute(m_strSQL))
            return FALSE;
        Info(TPCH_RefreshMessage(m_strTableName, batches.Percent()));
    }
    return TRUE;
}

wxIMPLEMENT_DYNAMIC_CLASS(CTPCH_Refresh_Base_PostgreSQL, CXact);

#define TPCH_PG_IMPLEMENT_REFRESH(name, n) \
    wxIMPLEMENT_DYNAMIC_CLASS(CTPCH_Refresh_H_##name##_PostgreSQL, CTPCH_Refresh_Base_PostgreSQL);
TPCH_REFRESH_JOBS(TPCH_PG_IMPLEMENT_REFRESH)
