/*
 * Deletes one row per run and keeps the remembered rows in step with the table. BuildSQL notes in
 * m_bInsertedRow where the row came from, and Changed reads that note after the commit.
 */
#include "Xact_Delete.h"

#include "CREP_ORA8.h"

#include <wx/log.h>

CXact_Delete::CXact_Delete() : m_bInsertedRow(FALSE)
{
    SetXactID(151);
    SetName(L"Delete Transaction");
    SetDescription(L"Replication benchmark delete transaction");
}

BOOL CXact_Delete::PreBenchmark() { return PrepareRun(L"Unable statement handle in Delete Transaction!", 3) != nullptr; }

void CXact_Delete::BuildSQL()
{
    m_bInsertedRow = ChooseRow(true);
    const KXString name = rep::TableName(m_nTableID);
    m_szSQL.Format(L"delete from %s where id = %lld", name, m_nRowID);
    wxLogDebug(L"Delete --- User [%d] Table [%s]\n", GetUserID(), name.wx());
}

BOOL CXact_Delete::Execute() { return ExecuteChange(L"Unable to prepare statement for delete transaction."); }

void CXact_Delete::Changed(CREP_ORA8& benchmark)
{
    // Also reached when the delete matched no row, so an id already gone is not chosen again.
    if (m_bInsertedRow)
        benchmark.m_MapTableNumToRowID.Remove(m_nTableID, m_nRowID);
}

wxIMPLEMENT_DYNAMIC_CLASS(CXact_Delete, CXact);
