#include "KXC_PostgreSQL_Load.h"

#include "CPostgreSQLDriver.h"
#include "KXC_PostgreSQL_DDL.h"
#include "KXC_PostgreSQL_Jobs.h"
#include "PDNDataset.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

typedef std::chrono::steady_clock Clock;

// How long the last set waits for a backup load that makes no progress.
const std::chrono::seconds kStallWait(60);
const std::chrono::milliseconds kPoll(100);

}  // namespace

// ---------------------------------------------------------------------------
// CPostgreSQLLoadProgressManager

int CPostgreSQLLoadProgressManager::HasRows(const KXString& strTableName)
{
    if (!HasDriver())
        return -1;
    KXString sql;
    sql.Format(L"SELECT 1 FROM %s LIMIT 1", Name(strTableName));
    Rows rows;
    if (!Query(sql, rows, 1))
        return -1;
    return rows.empty() ? 0 : 1;
}

// ---------------------------------------------------------------------------
// CXact_LoadTableBase_PostgreSQL

CXact_LoadTableBase_PostgreSQL::CXact_LoadTableBase_PostgreSQL()
    : m_nRows(0), m_nBytes(0), m_bReloadLastBackup(FALSE), m_bCreateBackup(FALSE)
{
    m_nXactKind = LOAD_TABLE;
}

void CXact_LoadTableBase_PostgreSQL::Info(const KXString& text)
{
    if (m_pDriver)
        m_pDriver->HandleInfoMsg(text, FALSE);
}

void CXact_LoadTableBase_PostgreSQL::Warning(const KXString& text)
{
    if (m_pDriver)
        m_pDriver->HandleWarningMsg(text, FALSE);
}

void CXact_LoadTableBase_PostgreSQL::Error(const KXString& text)
{
    if (m_pDriver)
        m_pDriver->HandleErrorMsg(text, FALSE);
}

bool CXact_LoadTableBase_PostgreSQL::IsRestoreCourse() const
{
    return !m_szTableName.IsEmpty() && m_bBackupMode && !m_bCreateBackup && !m_bReloadLastBackup;
}

bool CXact_LoadTableBase_PostgreSQL::IsRenameCourse() const
{
    return m_bBackupMode && m_bCreateBackup && m_bReloadObjects && !m_bUseLastBackup;
}

bool CXact_LoadTableBase_PostgreSQL::EndsWithRecreation() const
{
    return !m_szTableName.IsEmpty() && (m_bCreateBackup || (m_bReloadLastBackup && m_bBackupMode));
}

BOOL CXact_LoadTableBase_PostgreSQL::PreBenchmark()
{
    if (m_szTableName.IsEmpty())
        return TRUE;
    m_bCreateBackup = FALSE;
    if (m_bBackupMode && m_pDriver)
        m_bCreateBackup = m_pDriver->TableBackupExist(m_szTableName) ? FALSE : TRUE;
    m_bReloadLastBackup = m_bUseLastBackup && m_bReloadObjects ? TRUE : FALSE;
    return CXact::PreBenchmark();
}

BOOL CXact_LoadTableBase_PostgreSQL::PreIteration()
{
    if (m_szTableName.IsEmpty() || !IsLastSet())
        return CXact::PreIteration();
    CPostgreSQLDriver* driver = KXC_PostgreSQLDriver(*this);
    if (!driver)
        return FALSE;
    if (m_bBackupMode && m_bCreateBackup) {
        Info(L"Backup for table " + m_szTableName + L" could not be found.  Recreating backup using normal inserts.");
        if (!driver->CreateBackupTable(m_szTableName, KXString())) {
            Error(L"Failed to create initial backup for table " + m_szTableName);
            return FALSE;
        }
    }
    if (m_bReloadLastBackup && !m_bBackupMode && !TakeBackBackup(*driver))
        return FALSE;
    return CXact::PreIteration();
}

BOOL CXact_LoadTableBase_PostgreSQL::TakeBackBackup(CPostgreSQLDriver& driver)
{
    // Without a backup the table stays.
    if (driver.TableBackupExist(m_szTableName)) {
        driver.DropTable(m_szTableName);
        if (driver.ChangeTableName(m_szTableName, FALSE))
            return TRUE;
    }
    Error(L"Failed to change from backup name for table " + m_szTableName);
    return FALSE;
}

BOOL CXact_LoadTableBase_PostgreSQL::ReloadFromBackup(BOOL& bRestored)
{
    bRestored = TRUE;
    if (!IsRestoreCourse())
        return FALSE;
    if (!IsLastSet())
        return TRUE;
    Info(L"Recreating table " + m_szTableName + L" from backup");
    if (!m_pDriver || !m_pDriver->CreateTableFromBackup(m_szTableName)) {
        Error(L"Failed to restore backup of table " + m_szTableName);
        bRestored = FALSE;
    }
    return TRUE;
}

BOOL CXact_LoadTableBase_PostgreSQL::Execute()
{
    BOOL bRestored = TRUE;
    ReloadFromBackup(bRestored);
    return bRestored;
}

BOOL CXact_LoadTableBase_PostgreSQL::RecreateFromBackup()
{
    Info(L"Creating table " + m_szTableName + L" from backup.");
    if (m_pDriver && m_pDriver->CreateTableFromBackup(m_szTableName)) {
        Info(m_szTableName + L" created successfully from backup.");
        return TRUE;
    }
    Warning(L"Failed to create table " + m_szTableName + L" from backup.");
    return FALSE;
}

BOOL CXact_LoadTableBase_PostgreSQL::PostBenchmark()
{
    BOOL ok = TRUE;
    if (EndsWithRecreation() && IsLastSet() && !CancelXact())
        ok = RecreateFromBackup();
    const BOOL base = CXact::PostBenchmark();
    return ok && base;
}

// ---------------------------------------------------------------------------
// CXact_LoadTableBaseEx_PostgreSQL

CXact_LoadTableBaseEx_PostgreSQL::CXact_LoadTableBaseEx_PostgreSQL(int nRowsPerCommit)
    : m_nDefaultRowsPerCommit(nRowsPerCommit), m_nVersion(0), m_nSeenVersion(0), m_pTable(nullptr),
      m_bLoadCompleted(FALSE), m_nTableRows(0)
{
}

void CXact_LoadTableBaseEx_PostgreSQL::ReplaceCommaWithPeriod(std::string& text)
{
    std::replace(text.begin(), text.end(), ',', '.');
}

BOOL CXact_LoadTableBaseEx_PostgreSQL::UseDataSetTable(int nTable, double fScale)
{
    PDNDataset* dataSet = KXC_DataSet(*this);
    m_pTable = dataSet ? dataSet->GetTable(nTable) : nullptr;
    if (!m_pTable)
        return FALSE;
    dataSet->SetBenchmarkScale(fScale);
    m_pTable->Reset();
    return TRUE;
}

int CXact_LoadTableBaseEx_PostgreSQL::GetNextBlock(CLoadBlock& block, int nMaxBlock)
{
    return m_LoadProgressManager.GetNextBlock(ProgressName(), m_nVersion, m_nXactSetNumber, nMaxBlock, block);
}

BOOL CXact_LoadTableBaseEx_PostgreSQL::PreBenchmark()
{
    m_LoadProgressManager.SetDriver(m_pDriver);
    m_LoadProgressManager.SetBenchmarkName(m_nBenchmarkID);
    m_PropertyManager.SetDriver(m_pDriver);
    m_PropertyManager.SetBenchmarkName(m_nBenchmarkID);
    m_bLoadCompleted = FALSE;
    if (!CXact_LoadTableBase_PostgreSQL::PreBenchmark())
        return FALSE;
    const bool loads = !m_szTableName.IsEmpty() && !IsRestoreCourse();
    m_nSeenVersion = loads ? m_LoadProgressManager.GetHighestVersion() : 0;
    return m_nSeenVersion >= 0;
}

BOOL CXact_LoadTableBaseEx_PostgreSQL::MoveProgress(const KXString& from, const KXString& to)
{
    if (!m_LoadProgressManager.AllObjectExist())
        return TRUE;
    return m_LoadProgressManager.RemoveObject(to) && m_LoadProgressManager.UpdateObjectName(from, to);
}

BOOL CXact_LoadTableBaseEx_PostgreSQL::PrepareBackup(CPostgreSQLDriver& driver)
{
    const KXString& table = m_szTableName;
    if (m_bBackupMode && m_bCreateBackup) {
        Info(L"Backup for table " + table + L" could not be found.  Recreating backup using normal inserts.");
        if (IsRenameCourse()) {
            if (!driver.ChangeTableName(table, TRUE)) {
                Error(L"Failed to change to backup name for table " + table);
                return FALSE;
            }
            if (!MoveProgress(table, BackupName()))
                return FALSE;
        } else if (!driver.CreateBackupTable(table, KXString())) {
            Error(L"Failed to create initial backup for table " + table);
            return FALSE;
        }
        // T stays until B is complete, so a load that does not finish leaves it.
    }
    if (m_bReloadLastBackup && !m_bBackupMode)
        return TakeBackBackup(driver) && MoveProgress(BackupName(), table);
    return TRUE;
}

BOOL CXact_LoadTableBaseEx_PostgreSQL::PrepareProgress()
{
    CPostgreSQLLoadProgressManager& progress = m_LoadProgressManager;
    const KXString name = ProgressName();
    m_PropertyManager.SetProperties(m_BenchmarkProperties);
    // A restore loads nothing.
    if (IsRestoreCourse())
        return TRUE;
    const int hasRows = progress.HasRows(name);
    if (hasRows < 0)
        return FALSE;
    m_nVersion = progress.PrepareRun(name, m_nXactSetNumber, hasRows == 0, m_nSeenVersion);
    if (m_nVersion < 1)
        return FALSE;
    m_nSeenVersion = m_nVersion;
    return TRUE;
}

BOOL CXact_LoadTableBaseEx_PostgreSQL::JoinLastSetVersion(CPostgreSQLDriver& driver)
{
    const KXString name = ProgressName();
    // Without a backup step, the table must be there from the start.
    const bool tableFixed = !m_bBackupMode && !m_bReloadLastBackup;
    const int version = m_LoadProgressManager.JoinRun(name, m_nXactSetNumber, m_nXactSetCount, m_nSeenVersion, [&] {
        if (CancelXact())
            return true;
        if (tableFixed && !driver.TableExist(name)) {
            Error(L"Table " + name + L" does not exist.");
            return true;
        }
        return false;
    });
    if (version < 1)
        return FALSE;
    m_nVersion = m_nSeenVersion = version;
    return TRUE;
}

BOOL CXact_LoadTableBaseEx_PostgreSQL::PreIteration()
{
    if (m_szTableName.IsEmpty())
        return CXact_LoadTableBase_PostgreSQL::PreIteration();
    CPostgreSQLDriver* driver = KXC_PostgreSQLDriver(*this);
    if (!driver)
        return FALSE;
    if (IsLastSet())
        return PrepareBackup(*driver) && PrepareProgress();
    // The other sets of a restore load nothing.
    if (IsRestoreCourse())
        return TRUE;
    return JoinLastSetVersion(*driver);
}

BOOL CXact_LoadTableBaseEx_PostgreSQL::FailTransaction(CPostgreSQLDriver& driver, const wchar_t* lpContext)
{
    driver.HandleError(lpContext);
    m_Timer.Reset();
    driver.RollBackTransaction();
    return FALSE;
}

void CXact_LoadTableBaseEx_PostgreSQL::ReportLoad(const wchar_t* lpVerb)
{
    KXString text;
    if (m_nXactSetCount > 1)
        text.Format(L"%s loading table %s(set %d of %d).", lpVerb, m_szTableName, m_nXactSetNumber, m_nXactSetCount);
    else
        text.Format(L"%s loading table %s.", lpVerb, m_szTableName);
    Info(text);
}

BOOL CXact_LoadTableBaseEx_PostgreSQL::Execute()
{
    m_bLoadCompleted = FALSE;
    BOOL bRestored = TRUE;
    if (ReloadFromBackup(bRestored))
        return bRestored;
    CPostgreSQLDriver* driver = KXC_PostgreSQLDriver(*this);
    if (!driver)
        return FALSE;
    const KXString backup = BackupName();
    if (m_bBackupMode && m_szSQL.Find(backup) < 0)
        m_szSQL.Replace(m_szTableName, backup);
    if (!InitializeDataSet(m_dScale) || !m_pTable) {
        Error(L"Unable to set up the row generator of table " + m_szTableName);
        return FALSE;
    }
    m_nTableRows = m_pTable->GetRowCount();

    m_nRows = 0;
    m_nBytes = 0;
    m_Timer.SetStartTime();
    ReportLoad(L"Started");

    if (!m_LoadProgressManager.SetProgress(ProgressName(), m_nVersion, m_nXactSetNumber))
        return FALSE;
    if (!LoadBlocks(*driver, m_nTableRows))
        return FALSE;

    ReportLoad(L"Completed");
    m_Timer.SetEndTime(m_nRows, m_nBytes);
    m_bLoadCompleted = TRUE;
    return TRUE;
}

BOOL CXact_LoadTableBaseEx_PostgreSQL::LoadBlocks(CPostgreSQLDriver& driver, __int64 nRows)
{
    const KXString name = ProgressName();
    const __int64 blockSize = CLoadBlock::m_nBlockSize;
    const int maxBlock = static_cast<int>((nRows + blockSize - 1) / blockSize);
    const int rowsPerCommit = std::max(1, m_nDefaultRowsPerCommit);
    int previousVersion = -1;
    __int64 total = 0;
    CLoadBlock block;
    for (;;) {
        const int claimed = GetNextBlock(block, maxBlock);
        if (claimed == 0)
            return TRUE;
        if (claimed < 0) {
            Error(L"Unable to get the next block of table " + m_szTableName);
            return FALSE;
        }
        if (block.m_nVersion != m_nVersion)
            total = block.m_nTotalLoadedRows;
        else if (previousVersion != m_nVersion)
            total = 0;
        __int64 id = block.GetStartID();
        int loaded = block.m_nLoadedRows;
        // A full block, or the table's short last block, has nothing left.
        if (loaded >= blockSize || id > nRows)
            continue;
        m_pTable->SetStartID(id);
        int k = 0;
        for (;;) {
            if (CancelXact()) {
                m_Timer.Reset();
                if (k > 0)
                    driver.RollBackTransaction();
                return FALSE;
            }
            m_szRowBuffer.Clear();
            if (!SetRowData(k, id)) {
                KXString text;
                text.Format(L"Unable to generate row %lld of table %s.", id, m_szTableName);
                Error(text);
                m_Timer.Reset();
                if (k > 0)
                    driver.RollBackTransaction();
                return FALSE;
            }
            if (k == 0) {
                if (!driver.BeginTransaction()) {
                    Error(L"Unable to start transaction.");
                    return FALSE;
                }
                if (!driver.StartCopyData(name))
                    return FailTransaction(driver, L"StartCopyData");
            }
            char* line = m_szRowBuffer.End();
            if (!driver.CopyData(line))
                return FailTransaction(driver, L"CopyData");
            ++k;
            ++loaded;
            ++total;
            ++m_nRows;
            m_nBytes += static_cast<__int64>(m_szRowBuffer.GetLine().size());
            if (k == rowsPerCommit || loaded >= blockSize || id == nRows) {
                if (!driver.EndCopyData())
                    return FailTransaction(driver, L"EndCopyData");
                if (!m_LoadProgressManager.UpdateProgress(name, block.m_nVersion, block.m_nSetNumber,
                                                          block.m_nBlockID, loaded, total))
                    return FailTransaction(driver, L"UpdateProgress");
                if (!driver.CommitTransaction())
                    return FailTransaction(driver, L"CommitTransaction");
                m_nRowsProcessed += k;
                m_nElapsedTime = m_Timer.Read();
                k = 0;
            }
            if (loaded >= blockSize || id == nRows)
                break;
            ++id;
        }
        previousVersion = block.m_nVersion;
    }
}

bool CXact_LoadTableBaseEx_PostgreSQL::WaitForCompleteLoad()
{
    const KXString name = ProgressName();
    __int64 last = -1;
    Clock::time_point progressed = Clock::now();
    for (;;) {
        const __int64 loaded = m_LoadProgressManager.GetLoadedRows(name);
        if (loaded >= m_nTableRows)
            return true;
        if (loaded != last) {
            last = loaded;
            progressed = Clock::now();
        }
        if (loaded < 0 || CancelXact() || Clock::now() - progressed >= kStallWait)
            return false;
        std::this_thread::sleep_for(kPoll);
    }
}

void CXact_LoadTableBaseEx_PostgreSQL::UndoBackup()
{
    CPostgreSQLDriver* driver = dynamic_cast<CPostgreSQLDriver*>(m_pDriver);
    if (!driver || !m_bCreateBackup)
        return;
    if (IsRenameCourse()) {
        // T was renamed to B: rename it back, unless that rename never happened.
        if (driver->TableExist(m_szTableName) || !driver->TableBackupExist(m_szTableName))
            return;
        Info(L"Leaving table " + m_szTableName + L" as it was before the load.");
        if (driver->ChangeTableName(m_szTableName, FALSE))
            MoveProgress(BackupName(), m_szTableName);
        return;
    }
    Info(L"Leaving table " + m_szTableName + L" as it was before the load.");
    driver->DropTableBackup(m_szTableName);
    if (m_LoadProgressManager.AllObjectExist())
        m_LoadProgressManager.RemoveObject(BackupName());
}

BOOL CXact_LoadTableBaseEx_PostgreSQL::PostBenchmark()
{
    BOOL ok = TRUE;
    if (EndsWithRecreation() && IsLastSet()) {
        const bool complete = m_bLoadCompleted && WaitForCompleteLoad();
        if (complete && !CancelXact()) {
            ok = RecreateFromBackup();
        } else {
            if (m_bLoadCompleted && !complete && !CancelXact()) {
                Error(L"Loading of table " + m_szTableName + L" did not complete.");
                ok = FALSE;
            }
            // A complete copy stays for a later backup-mode run to restore T from.
            if (!complete || IsRenameCourse())
                UndoBackup();
        }
    }
    const BOOL base = CXact::PostBenchmark();
    return ok && base;
}
