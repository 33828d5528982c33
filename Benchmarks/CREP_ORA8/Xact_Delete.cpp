#include "Xact_Delete.h"

#include "CREP_ORA8.h"

#include <wx/log.h>

CXact_Delete::CXact_Delete() : m_bInsertedRow(FALSE), m_nTableID(0), m_nRowID(0)
{
    SetXactID(151);
    SetName(L"Delete Transaction");
    SetDescription(L"Replication benchmark delete transaction");
}

BOOL CXact_Delete::PreBenchmark() { return PrepareRun(L"Unable statement handle in Delete Transaction!", 3) != nullptr; }

void CXact_Delete::BuildSQL()
{
    m_szSQL.Empty();
    CREP_ORA8* benchmark = CREP_ORA8::Of(*this);
    __int64 table = 0, row = 0;
    m_bInsertedRow = benchmark && benchmark->m_MapTableNumToRowID.GetFirst(table, row);
    if (m_bInsertedRow) {
        m_nTableID = table;
        m_nRowID = row;
    } else {
        m_nTableID = GetRandomGenerator().GetRandomInt(1, m_nNumberOfTables);
        m_nRowID = GetRandomGenerator().GetRandomInt(1, LoadedRows());
    }
    const KXString name = rep::TableName(m_nTableID);
    m_szSQL.Format(L"delete from %s where id = %lld", name, m_nRowID);
    wxLogDebug(L"Delete --- User [%d] Table [%s]\n", GetUserID(), name.wx());
}

BOOL CXact_Delete::Execute()
{
    COracle8Driver* driver = rep::OracleDriver(*this);
    if (!driver)
        return FALSE;
    GetTimer().SetStartTime();
    long long rows = 0;
    if (CREP_ORA8* benchmark = CREP_ORA8::Of(*this)) {
        BuildSQL();
        GetTimer().SetResponseTime();
        rows = RunChange(*driver, m_szSQL, L"Unable to prepare statement for delete transaction.");
        if (rows < 0) {
            GetTimer().SetEndTime(0, 0);
            return FALSE;
        }
        if (m_bInsertedRow)
            benchmark->m_MapTableNumToRowID.Remove(m_nTableID, m_nRowID);
    }
    GetTimer().SetEndTime(rows, 0);
    return TRUE;
}

wxIMPLEMENT_DYNAMIC_CLASS(CXact_Delete, CXact);
