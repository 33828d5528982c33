/*
 * Registers the jobs of the replication benchmark and keeps the bounded set of inserted rows that
 * its transactions share. GetBenchmarkClassInfo makes the benchmark, RegisterTransactions gives it
 * its jobs, and a job gets back to it through Of. Each operation on the set holds the lock only
 * for its own length, so another user can remove an entry between one user's GetFirst and Remove.
 */
#include "KXCoreStatics.h"

#include "CREP_ORA8.h"

#include "CREP_CreateObjects_ORA8.h"
#include "CREP_DeleteObjects_ORA8.h"
#include "CREP_InitObjects_ORA8.h"
#include "REP_RefreshTables_ORA8.h"
#include "Xact_Delete.h"
#include "Xact_Insert.h"
#include "Xact_Update.h"

bool CRepInsertedRows::Add(__int64 table, __int64 row)
{
    std::lock_guard<std::mutex> guard(m_Lock);
    // The limit is tested before the lookup: a full set refuses even a pair it already holds,
    // while below the limit a duplicate changes nothing and still returns true.
    if (m_Rows.size() >= MAX_ROWS)
        return false;
    // The row id goes first because the set sorts by it: row 5 of table 9 comes before row 7 of
    // table 1.
    m_Rows.insert(std::make_pair(row, table));
    return true;
}

bool CRepInsertedRows::GetFirst(__int64& table, __int64& row) const
{
    std::lock_guard<std::mutex> guard(m_Lock);
    if (m_Rows.empty())
        return false;
    row = m_Rows.begin()->first;
    table = m_Rows.begin()->second;
    return true;
}

bool CRepInsertedRows::Remove(__int64 table, __int64 row)
{
    std::lock_guard<std::mutex> guard(m_Lock);
    // Of several users removing the same entry only one gets true, so the result tells who took
    // the row.
    return m_Rows.erase(std::make_pair(row, table)) > 0;
}

int CRepInsertedRows::GetCount() const
{
    std::lock_guard<std::mutex> guard(m_Lock);
    return static_cast<int>(m_Rows.size());
}

void CRepInsertedRows::RemoveAll()
{
    std::lock_guard<std::mutex> guard(m_Lock);
    m_Rows.clear();
}

CREP_ORA8::CREP_ORA8()
{
    SetBenchmarkID(16);
    SetDriverID(9);
    SetName(KXString("Replication"));
}

CREP_ORA8::~CREP_ORA8() { m_MapTableNumToRowID.RemoveAll(); }

BOOL CREP_ORA8::RegisterTransactions(int all)
{
    if (all) {
        AddXact(new CXact_Create_RepTables);
        AddXact(new CXact_Drop_RepTables);
        AddXact(new CXact_LoadTable_ORA8);
        AddXact(new CXact_Create_Sequence);
        AddXact(new CXact_Drop_Sequence);
        AddXact(new CXact_Create_Replication_Properties_Table);
        AddXact(new CXact_Drop_Replication_Properties_Table);
        AddXact(new CREP_RefreshTable_ORA8);
        AddXact(new CREP_Refresh_Properties_Table);
        AddXact(new CREP_Refresh_Sequence);
    }
    AddXact(new CXact_Insert);
    AddXact(new CXact_Update);
    AddXact(new CXact_Delete);
    return TRUE;
}

CREP_ORA8* CREP_ORA8::Of(const CXact& job)
{
    PDNBenchmark* benchmark = job.GetBenchmark();
    // The class check is what makes the static_cast valid.
    return benchmark && benchmark->IsKindOf(wxCLASSINFO(CREP_ORA8)) ? static_cast<CREP_ORA8*>(benchmark) : nullptr;
}

wxIMPLEMENT_DYNAMIC_CLASS(CREP_ORA8, PDNBenchmark);

extern "C" KX_EXPORT BOOL GetBenchmarkClassInfo(PDNBenchmark** ppBenchmark)
{
    if (!ppBenchmark)
        return FALSE;
    *ppBenchmark = new CREP_ORA8;
    return TRUE;
}
