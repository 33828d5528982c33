/*
 * Loads the holding history, the holdings and their summary as a single job, because the last two
 * come out of generating the first. PreBenchmark and PreIteration settle backups and decide
 * whether an earlier load is complete, Execute loads or restores the tables, and PostBenchmark
 * builds tables from backups or drops the backups of a failed run. LoadHistory generates every
 * trade in order, which fills a map of holdings inside the row generator, and LoadHoldings then
 * writes that map out twice. The work is done by the last set only, and the three tables count as
 * loaded only together.
 */
#include "KXCoreStatics.h"

#include "CTPCE_LoadTables_ORA8.h"

#include "COracle8Driver.h"

namespace {

const wchar_t kHistory[] = L"E_HOLDING_HISTORY";
const wchar_t kHolding[] = L"E_HOLDING";
const wchar_t kSummary[] = L"E_HOLDING_SUMMARY";

// The three tables in the order of their steps, with their bits.
struct HoldingTable {
    const wchar_t* name;
    int flag;
};
// The bits are combined in m_nFlag to mark the backups that were missing: history and summary
// together give 2 + 4 = 6.
const HoldingTable kTables[] = {{kHistory, 2}, {kHolding, 1}, {kSummary, 4}};

// Trades for a scale of 1. IsLoadComplete multiplies it by the scale, so a scale of 0.5 expects
// 8,640,000 loaded rows.
constexpr double kTradesPerUnit = 17280000.0;

}  // namespace

// The column arrays hold 1000 rows and LoadHistory fills them up to the rows per commit, so that
// number must not go above 1000.
CXact_Load_E_HOLDING_HISTORY_ORA8::CXact_Load_E_HOLDING_HISTORY_ORA8()
    : CXact_LoadTableBaseEx_ORA8(100, 1000), m_nFlag(0),
      m_Columns(TPCE_ORA8_COLUMNS(TPCE_ORA8_E_HOLDING_HISTORY_COLUMNS), 1000), m_bComplete(false), m_bLoaded(false)
{
    TPCE_ORA8_SetUpLoad(*this, TPCE_T_E_HOLDING_HISTORY,
                        "INSERT INTO E_HOLDING_HISTORY(HH_H_T_ID, HH_T_ID, HH_BEFORE_QTY, HH_AFTER_QTY) VALUES "
                        "(:hh_h_t_id, :hh_t_id, :hh_before_qty, :hh_after_qty)");
}

BOOL CXact_Load_E_HOLDING_HISTORY_ORA8::InitializeDataSet(double fScale)
{
    // The type is checked here because LoadHistory and LoadHoldings cast m_pTable without a check.
    // A table of another type is treated as none.
    if (!UseDataSetTable(CTB_E_HOLDING_HISTORY::kTable, fScale) || !dynamic_cast<CTB_E_HOLDING_HISTORY*>(m_pTable)) {
        m_pTable = nullptr;
        return FALSE;
    }
    return TRUE;
}

BOOL CXact_Load_E_HOLDING_HISTORY_ORA8::BindColumns(OCIStmt* pStmt)
{
    return TPCE_ORA8_BindColumns(*this, m_Columns, pStmt);
}

// The rows cannot be made one by one from a key, as they build on the trades before them.
// LoadHistory fills the arrays itself.
BOOL CXact_Load_E_HOLDING_HISTORY_ORA8::SetRowData(int nRowIndex, __int64 nKey)
{
    (void)nRowIndex;
    (void)nKey;
    return FALSE;
}

// Empties the table before it is filled. TRUNCATE commits in Oracle, so a later rollback does not
// bring the old rows back. The result is kept first so that the SQL is closed on failure too.
BOOL CXact_Load_E_HOLDING_HISTORY_ORA8::PreExecute(COracle8Driver* pDriver, KXString strTableName)
{
    KXString sql;
    sql.Format(L"TRUNCATE TABLE %s", strTableName);
    pDriver->SetSQL(sql, nullptr);
    const BOOL ok = pDriver->ExecuteSQL(FALSE);
    pDriver->CloseSQL();
    return ok;
}

BOOL CXact_Load_E_HOLDING_HISTORY_ORA8::PreBenchmark()
{
    m_bCreateBackup = FALSE;
    m_nFlag = 0;
    m_bComplete = m_bLoaded = false;
    m_LoadProgressManager.SetDriver(m_pDriver);
    m_LoadProgressManager.SetBenchmarkName(m_nBenchmarkID);
    m_PropertyManager.SetDriver(m_pDriver);
    m_PropertyManager.SetBenchmarkName(m_nBenchmarkID);
    // In backup mode each missing backup sets its bit. PrepareBackups creates just those, and
    // PostBenchmark knows by the bits which ones this run began.
    if (m_bBackupMode && m_pDriver)
        for (const HoldingTable& t : kTables)
            if (!m_pDriver->TableBackupExist(t.name)) {
                m_bCreateBackup = TRUE;
                m_nFlag |= t.flag;
            }
    m_bReloadLastBackup = m_bReloadObjects && m_bUseLastBackup ? TRUE : FALSE;
    // A negative version stops the benchmark here. The other sets and a restore take 0 and pass.
    m_nSeenVersion = IsLastSet() && !IsRestoreCourse() ? m_LoadProgressManager.GetHighestVersion() : 0;
    return m_nSeenVersion >= 0;
}

BOOL CXact_Load_E_HOLDING_HISTORY_ORA8::PrepareBackups()
{
    if (m_bBackupMode && m_bCreateBackup)
        for (const HoldingTable& t : kTables) {
            if (!(m_nFlag & t.flag))
                continue;
            Info(KXString(L"Backup for table ") + t.name +
                 L" could not be found.  Recreating backup using normal inserts.");
            if (!m_pDriver->CreateBackupTable(t.name, KXString())) {
                Error(KXString(L"Failed to create initial backup for table ") + t.name);
                return FALSE;
            }
        }
    // In backup mode the load writes to the backup tables, so the last backup is taken back only
    // outside it.
    if (!m_bReloadLastBackup || m_bBackupMode)
        return TRUE;
    BOOL ok = TRUE;
    // TakeBackBackup works on the table named by m_szTableName, so the job lends it each name in
    // turn and stops at the first failure.
    for (const wchar_t* name : {kHistory, kSummary, kHolding}) {
        m_szTableName = name;
        if (!TakeBackBackup()) {
            ok = FALSE;
            break;
        }
    }
    // Put back after a failure as well, since LoadAll and its messages use this name.
    m_szTableName = kHistory;
    CBenchmarkLoadProgressManager& progress = m_LoadProgressManager;
    // The progress records follow the tables: those of the replaced history go, and those of its
    // backup take over the name.
    if (ok && progress.AllObjectExist())
        ok = progress.RemoveObject(kHistory) && progress.UpdateObjectName(BackupName(), kHistory);
    return ok;
}

// Gives 1 for a complete load, 0 for a load from the first row and a negative value when the job
// must stop. A negative answer from HasRows is passed on as it is.
int CXact_Load_E_HOLDING_HISTORY_ORA8::IsLoadComplete(const KXString& name)
{
    // A reload driven by a refresh starts from emptied tables.
    if (m_dRefreshToScale > 0.0 || !m_LoadProgressManager.AllObjectExist())
        return 0;
    const int hasRows = HasRows(name);
    if (hasRows <= 0)
        return hasRows;
    const __int64 trades = static_cast<__int64>(m_dScale * kTradesPerUnit);
    if (m_LoadProgressManager.GetLoadedRows(name) == trades)
        return 1;
    // Started again from its first row only at the settings that made its
    // rows: the holdings name the trades of their scale.
    return HeldRowsFit(name) ? 0 : -1;
}

BOOL CXact_Load_E_HOLDING_HISTORY_ORA8::PreIteration()
{
    if (!IsLastSet())
        return TRUE;
    if (!HasDialectDriver())
        return FALSE;
    // The backups come first, because taking one back renames the progress records that Prepare
    // then reads.
    return PrepareAsLastSet([&] { return PrepareBackups() && Prepare(); });
}

BOOL CXact_Load_E_HOLDING_HISTORY_ORA8::Prepare()
{
    // A restore copies finished tables, so it needs neither a version nor a completeness check.
    if (IsRestoreCourse()) {
        RecordProperties();
        return TRUE;
    }
    CBenchmarkLoadProgressManager& progress = m_LoadProgressManager;
    const KXString name = ProgressName();
    const int complete = IsLoadComplete(name);
    if (complete < 0)
        return FALSE;
    m_bComplete = complete == 1;
    if (!m_bComplete) {
        // A load that did not complete starts again: its records go, and its
        // rows when the block is loaded.
        if (progress.AllObjectExist() && !progress.RemoveObject(name))
            return FALSE;
        m_nVersion = PrepareRun(name, true);
        if (m_nVersion < 1)
            return FALSE;
    }
    RecordProperties();
    return TRUE;
}

BOOL CXact_Load_E_HOLDING_HISTORY_ORA8::Execute()
{
    // The history is one block: the last set loads it.
    if (!IsLastSet())
        return TRUE;
    COracle8Driver* driver = KXC_OracleDriver(*this);
    if (!driver)
        return FALSE;
    m_bLoaded = false;
    if (IsRestoreCourse()) {
        BOOL ok = TRUE;
        // A table that cannot be restored does not stop the others, but the job still fails.
        for (const HoldingTable& t : kTables) {
            Info(KXString(L"Recreating table ") + t.name + L" from backup");
            if (!driver->CreateTableFromBackup(t.name)) {
                Error(KXString(L"Failed to restore backup of table ") + t.name);
                ok = FALSE;
            }
        }
        return ok;
    }
    if (m_bComplete)
        return TRUE;
    return LoadAll(*driver);
}

BOOL CXact_Load_E_HOLDING_HISTORY_ORA8::LoadAll(COracle8Driver& driver)
{
    // The generator has to exist before the block is claimed, because its row count decides
    // whether the block is complete.
    if (!InitializeDataSet(m_dScale)) {
        Error(L"Unable to set up the row generator of table " + m_szTableName);
        return FALSE;
    }
    const int nRowsPerCommit = RowsPerCommit();
    if (!OpenLoad())
        return FALSE;
    const KXString name = ProgressName();
    if (!m_LoadProgressManager.SetProgress(name, m_nVersion, m_nXactSetNumber)) {
        Cleanup();
        return FALSE;
    }
    m_nRows = 0;
    m_nBytes = 0;
    m_Timer.SetStartTime();
    CLoadBlock block;
    const int claimed = GetNextBlock(block, 1);
    // The block of a complete load (whatever hands it out) keeps its tables.
    m_bComplete = claimed > 0 && KXC_BlockIsComplete(block, m_pTable->GetRowCount());
    // No block left or a complete one is a success without any loading, while a negative claim is
    // an error. In each case the load opened above is closed again.
    if (claimed <= 0 || m_bComplete) {
        Cleanup();
        if (claimed >= 0)
            return TRUE;
        Error(L"Unable to get the next block of table " + m_szTableName);
        return FALSE;
    }
    const BOOL history = LoadHistory(driver, block, nRowsPerCommit);
    // Closes the history's statement before the other tables are written. LoadHoldings opens its
    // own, but still needs m_pTable for the holdings.
    Cleanup();
    // Completion is recorded only after all three tables are written, so a load broken off midway
    // is not taken for complete.
    if (!history || !LoadHoldings(false, nRowsPerCommit) || !LoadHoldings(true, nRowsPerCommit) ||
        !RecordCompletion(m_pTable->GetRowCount()))
        return FALSE;
    m_Timer.SetEndTime(m_nRows, m_nBytes);
    m_bLoaded = true;
    return TRUE;
}

BOOL CXact_Load_E_HOLDING_HISTORY_ORA8::LoadHistory(COracle8Driver& driver, const CLoadBlock& block,
                                                   int nRowsPerCommit)
{
    if (!PreExecute(&driver, ProgressName()))
        return FALSE;
    CTB_E_HOLDING_HISTORY& history = *static_cast<CTB_E_HOLDING_HISTORY*>(m_pTable);
    const __int64 nRows = history.GetRowCount();
    const KXString name = ProgressName();
    auto fail = [&](bool bRollback) {
        m_Timer.Reset();
        if (bRollback)
            OCITransRollback(driver.m_pSvcCtx, driver.m_pError, OCI_DEFAULT);
        return FALSE;
    };
    // Progress of the rows made so far; the load's total is recorded once
    // all three tables are in.
    auto record = [&](__int64 id) {
        return m_LoadProgressManager.UpdateProgress(name, block.m_nVersion, block.m_nSetNumber, block.m_nBlockID,
                                                    static_cast<int>(id), 0);
    };
    // The holdings build up from the first trade on.
    history.SetStartID(1);
    Info(L"Started loading table E_HOLDING_HISTORY.");
    int k = 0;
    for (__int64 id = 1; id <= nRows; ++id) {
        if (CancelXact()) {
            OCIBreak(driver.m_pSvcCtx, driver.m_pError);
            return fail(false);
        }
        if (!history.MakeRow(id)) {
            KXString text;
            text.Format(L"Unable to generate row %lld of table %s.", id, m_szTableName);
            Error(text);
            return fail(true);
        }
        TPCE_ORA8_Fill(history.GetRow(), m_Columns.At(k++));
        ++m_nRows;
        // Sends an array when it is full or the last row is in it: 2,500 rows at 1,000 per commit
        // go out after rows 1000, 2000 and 2500, the last time with 500 rows.
        if (k < nRowsPerCommit && id < nRows)
            continue;
        // With OCI_DEFAULT the insert does not commit by itself, so its rows can still be rolled
        // back if it or the progress record fails.
        const sword status = m_pStmt.Execute(static_cast<ub4>(k), 0, OCI_DEFAULT);
        if (status != OCI_SUCCESS) {
            driver.HandleError(status, driver.m_pError, 0, 0);
            return fail(true);
        }
        m_nRowsProcessed += k;
        m_nElapsedTime = m_Timer.Read();
        k = 0;
        if (!record(id))
            return fail(true);
    }
    // The loop records progress only after an insert, so an empty table needs its record made
    // here.
    if (nRows == 0 && !record(0))
        return fail(true);
    Info(L"Completed loading table E_HOLDING_HISTORY.");
    return TRUE;
}

// Writes the holdings map as E_HOLDING or as its summary. LoadHistory must have made every row
// first, or the map would miss trades.
BOOL CXact_Load_E_HOLDING_HISTORY_ORA8::LoadHoldings(bool bSummary, int nRowsPerCommit)
{
    COracle8Driver& driver = *KXC_OracleDriver(*this);
    const KXString table = bSummary ? kSummary : kHolding;
    const KXString target = m_bBackupMode ? table + L"_BAK" : table;
    if (!PreExecute(&driver, target))
        return FALSE;
    KXString sql = bSummary ? TPCE_ORA8_HOLDING_SUMMARY_INSERT : TPCE_ORA8_HOLDING_INSERT;
    // The opening bracket ties the match to the table name after INTO, so column names stay
    // untouched: "INTO E_HOLDING(" becomes "INTO E_HOLDING_BAK(".
    if (m_bBackupMode)
        sql.Replace(L"INTO " + table + L"(", L"INTO " + target + L"(");
    CKXOraStatement stmt;
    sword status = stmt.Allocate(driver);
    if (status == OCI_SUCCESS)
        status = stmt.Prepare(KXC_OraText(sql));
    if (status != OCI_SUCCESS) {
        m_Timer.SetEndTime(m_nRows, m_nBytes);
        driver.HandleError(status, driver.m_pError, 0, 0);
        return FALSE;
    }
    // The statement reads straight from these arrays, so they have to live until the last insert
    // is sent.
    CKXOraColumnArrays arrays(bSummary ? TPCE_ORA8_COLUMNS(TPCE_ORA8_HOLDING_SUMMARY_COLUMNS)
                                       : TPCE_ORA8_COLUMNS(TPCE_ORA8_E_HOLDING_COLUMNS),
                              nRowsPerCommit);
    if (!TPCE_ORA8_BindColumns(*this, arrays, stmt.Get()))
        return FALSE;
    Info(L"Started loading table " + table + L".");
    int k = 0;
    // Each array insert commits itself.
    auto send = [&] {
        const sword sent = stmt.Execute(static_cast<ub4>(k), 0, OCI_COMMIT_ON_SUCCESS);
        if (sent != OCI_SUCCESS) {
            m_Timer.Reset();
            driver.HandleError(sent, driver.m_pError, 0, 0);
            return false;
        }
        m_nRowsProcessed += k;
        m_nElapsedTime = m_Timer.Read();
        k = 0;
        return true;
    };
    const CHoldingMap& holdings = static_cast<CTB_E_HOLDING_HISTORY*>(m_pTable)->GetHoldings();
    for (const auto& entry : holdings) {
        if (CancelXact()) {
            m_Timer.Reset();
            OCIBreak(driver.m_pSvcCtx, driver.m_pError);
            return FALSE;
        }
        const E_HOLDING_ROW& holding = entry.second;
        // A position that was sold out has no summary row. It takes no place in the array, as k
        // moves only for rows that are kept.
        if (bSummary && holding.iQTY == 0)
            continue;
        if (bSummary)
            TPCE_ORA8_FillSummary(holding, arrays.At(k++));
        else
            TPCE_ORA8_Fill(holding, arrays.At(k++));
        ++m_nRows;
        if (k == nRowsPerCommit && !send())
            return FALSE;
    }
    // Sends the rest. Nothing is sent when the map is empty or the last array was just full, since
    // an insert needs at least one row.
    if (k > 0 && !send())
        return FALSE;
    Info(L"Completed loading table " + table + L".");
    return TRUE;
}

BOOL CXact_Load_E_HOLDING_HISTORY_ORA8::RecordCompletion(__int64 nRows)
{
    const KXString name = ProgressName();
    KXString rows;
    rows.Format(L"%lld", nRows);
    // The total is set to 0 before the count is stored under this version, so a failure between
    // the two leaves no count from this load.
    return m_LoadProgressManager.SetProperty(name, KX_PROP_TOTAL_LOADED_ROWS, L"0") &&
           m_LoadProgressManager.SetProperty(name, m_nVersion, 1, KX_PROP_TOTAL_LOADED_ROWS, rows, true);
}

BOOL CXact_Load_E_HOLDING_HISTORY_ORA8::PostBenchmark()
{
    EndLoad();
    // Tables are built from backups only if this run created backups or reloads the last one in
    // backup mode. Otherwise closing the load is enough.
    if (!IsLastSet() || !(m_bCreateBackup || (m_bReloadLastBackup && m_bBackupMode)) || !m_pDriver)
        return TRUE;
    // A cancelled run counts as not done even if its rows went in, so its tables are not replaced.
    const bool done = (m_bLoaded || m_bComplete) && !CancelXact();
    BOOL ok = TRUE;
    for (const HoldingTable& t : kTables) {
        const KXString table = t.name;
        // Without a reload, only tables whose backup this run began are touched. After a failed
        // load the same bit decides which backups are dropped, so older ones survive.
        if (!(m_nFlag & t.flag) && !m_bReloadLastBackup)
            continue;
        if (done) {
            Info(L"Creating table " + table + L" from backup.");
            if (m_pDriver->CreateTableFromBackup(table)) {
                Info(table + L" created successfully from backup.");
            } else {
                Warning(L"Failed to create table " + table + L" from backup.");
                ok = FALSE;
            }
        } else if (m_nFlag & t.flag) {
            // The table stays as it was; the backup this run began goes.
            Info(L"Leaving table " + table + L" as it was before the load.");
            m_pDriver->DropTableBackup(table);
        }
    }
    return ok;
}
