#include "CREP_InitObjects_ORA8.h"

#include "KXConfig.h"
#include "RepOracle.h"
#include "RepTable.h"
#include "TableLoader.h"

#include <memory>

namespace {

const wchar_t kBackupSuffix[] = L"_BAK";

}  // namespace

CXact_LoadTable_ORA8::CXact_LoadTable_ORA8() : m_bCreateBackup(FALSE), m_bReloadLastBackup(FALSE)
{
    SetXactID(110);
    SetTransactionType(7);
    SetName(L"Load Replication tables");
    SetDescription(L"Loading Replication Benchmark tables");
}

int CXact_LoadTable_ORA8::GetRowsPerCommit(int nDefault, int nMaximum)
{
    const int value = KXGetConfig()->GetProfileInt(L"Settings", L"RowsPerCommit", nDefault);
    if (value > nMaximum)
        return nMaximum;
    return value < 1 ? nDefault : value;
}

int CXact_LoadTable_ORA8::InitializeTables()
{
    m_TableArray.RemoveAll();
    const int first = GetIntAttribute3();
    const int tables = GetRepBenchmarkProperties().GetTableNumber() - first;
    const int users = GetUserLoad();
    const int user = GetUserID();
    if (tables < 1 || user < 1 || user > users)
        return 0;
    const int share = users / tables;
    int set = 1, sets = 1;
    if (share < 1) {
        for (int t = user; t <= tables; t += users)
            m_TableArray.Add(rep::TableName(first + t));
    } else {
        int table;
        if (user <= tables * share) {
            table = (user + share - 1) / share;
            set = user % share + 1;
            sets = table <= users % tables ? share + 1 : share;
        } else {
            table = user - tables * share;
            set = sets = share + 1;
        }
        m_TableArray.Add(rep::TableName(first + table));
    }
    SetXactSetNumber(set);
    SetXactSetCount(sets);
    return static_cast<int>(m_TableArray.GetSize());
}

BOOL CXact_LoadTable_ORA8::PreBenchmark()
{
    m_bCreateBackup = FALSE;
    // Copies noted by an earlier run exist by now.
    m_BackupTableMap.RemoveAll();
    if (InitializeTables() < 1) {
        if (CDriverBase* driver = GetDriver()) {
            KXString text;
            text.Format(L"No replication table to load for user %d: tables %d to %d are loaded by %d users.",
                        GetUserID(), GetIntAttribute3() + 1, GetRepBenchmarkProperties().GetTableNumber(),
                        GetUserLoad());
            driver->HandleErrorMsg(text);
        }
        return FALSE;
    }
    COracle8Driver* driver = KXC_OracleDriver(*this);
    if (!driver)
        return FALSE;
    if (IsCreateUseBackup())
        for (const KXString& name : m_TableArray)
            if (!driver->TableBackupExist(name)) {
                m_bCreateBackup = TRUE;
                m_BackupTableMap.SetAt(name, 1);
            }
    return TRUE;
}

BOOL CXact_LoadTable_ORA8::PreIteration()
{
    COracle8Driver* driver = KXC_OracleDriver(*this);
    if (!driver)
        return FALSE;
    if (!IsCreateUseBackup() || !m_bCreateBackup || GetXactSetNumber() != GetXactSetCount() ||
        m_BackupTableMap.GetCount() == 0)
        return TRUE;
    auto pos = m_BackupTableMap.GetStartPosition();
    while (pos != m_BackupTableMap.GetEndPosition()) {
        KXString name;
        int flag = 0;
        m_BackupTableMap.GetNextAssoc(pos, name, flag);
        driver->HandleInfoMsg(KXString(L"Backup for table ") + name +
                              L" could not be found.  Recreating backup using normal inserts.");
        if (!driver->CreateBackupTable(name, KXString())) {
            driver->HandleErrorMsg(KXString(L"Failed to create initial backup for table ") + name);
            return FALSE;
        }
    }
    return TRUE;
}

BOOL CXact_LoadTable_ORA8::SendBatch(CTableLoader& loader, int nRows)
{
    if (!loader.SendRows(nRows)) {
        GetTimer().Reset();
        return FALSE;
    }
    m_nRowsProcessed += nRows;
    m_nElapsedTime = GetTimer().Read();
    return TRUE;
}

BOOL CXact_LoadTable_ORA8::LoadTable(const KXString& table, int nRowsPerBatch)
{
    COracle8Driver* driver = KXC_OracleDriver(*this);
    if (!driver)
        return FALSE;
    const bool backup = IsCreateUseBackup() != 0;
    int flag = 0;
    m_szTableName = backup ? table + kBackupSuffix : table;
    const __int64 end = rep::RowsAtScale(m_BenchmarkProperties.GetScale());
    __int64 start = rep::RowsAtScale(m_BenchmarkProperties.GetCurrentScale());
    if (backup && m_bCreateBackup && m_BackupTableMap.Lookup(table, flag))
        start = 0;
    const int set = GetXactSetNumber(), sets = GetXactSetCount();
    const __int64 total = end - start;
    __int64 per = total / sets;
    const __int64 before = (set - 1) * per + start;
    if (set == sets)
        per = end - before;
    if (per < 1) {
        m_nRowsProcessed += start / sets;
        m_nElapsedTime = GetTimer().Read();
        return TRUE;
    }

    KXString text;
    if (sets < 2)
        text.Format(L"Started loading table %s.", m_szTableName);
    else
        text.Format(L"Started loading table %s (set %d of %d).", m_szTableName, set, sets);
    driver->HandleInfoMsg(text);

    CRepTable description(driver, m_szTableName);
    if (!description.Initialize())
        return FALSE;
    std::unique_ptr<CTableLoader> loader(description.CreateLoader(nRowsPerBatch, RepLoaderSeed(*this)));
    if (!loader)
        return FALSE;
    loader->SetStartingRows(before + 1);
    loader->SetTotalRows(total);
    if (!loader->BindColumns())
        return FALSE;
    int count = 0;
    for (__int64 r = 1; r <= per; ++r) {
        if (CancelXact()) {
            GetTimer().Reset();
            OCIBreak(driver->m_pSvcCtx, driver->m_pError);
            return FALSE;
        }
        if (!loader->MakeRecord(before + r))
            return FALSE;
        if (++count == nRowsPerBatch) {
            if (!SendBatch(*loader, count))
                return FALSE;
            count = 0;
        }
    }
    if (count > 0 && !SendBatch(*loader, count))
        return FALSE;
    loader.reset();
    if (sets < 2)
        text.Format(L"Completed loading table %s.", m_szTableName);
    else
        text.Format(L"Completed loading table %s(set %d of %d).", m_szTableName, set, sets);
    driver->HandleInfoMsg(text);
    return TRUE;
}

BOOL CXact_LoadTable_ORA8::Execute()
{
    GetTimer().SetStartTime();
    if (m_TableArray.IsEmpty()) {
        GetTimer().Reset();
        return TRUE;
    }
    const int rowsPerBatch = GetRowsPerCommit(500, 1000);
    for (const KXString& table : m_TableArray)
        if (!LoadTable(table, rowsPerBatch)) {
            GetTimer().Reset();
            return FALSE;
        }
    GetTimer().Reset();
    return TRUE;
}

void CXact_LoadTable_ORA8::DropAllBackupTables()
{
    COracle8Driver* driver = KXC_OracleDriver(*this);
    if (!driver)
        return;
    for (const KXString& name : m_TableArray)
        driver->DropTableBackup(name);
}

BOOL CXact_LoadTable_ORA8::PostBenchmark()
{
    COracle8Driver* driver = KXC_OracleDriver(*this);
    if (!driver)
        return FALSE;
    if (!IsCreateUseBackup() || GetXactSetNumber() != GetXactSetCount())
        return TRUE;
    BOOL rebuilt = TRUE;
    for (const KXString& name : m_TableArray) {
        if (CancelXact()) {
            DropAllBackupTables();
            return TRUE;
        }
        driver->HandleInfoMsg(KXString(L"Creating table ") + name + L" from backup.");
        if (driver->CreateTableFromBackup(name)) {
            driver->HandleInfoMsg(name + L" created successfully from backup.");
        } else {
            driver->HandleWarningMsg(KXString(L"Failed to create table ") + name + L" from backup.");
            rebuilt = FALSE;
        }
    }
    return rebuilt;
}

wxIMPLEMENT_DYNAMIC_CLASS(CXact_LoadTable_ORA8, CXact);
