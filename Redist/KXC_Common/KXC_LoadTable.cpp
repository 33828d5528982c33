/*
 * Loads a benchmark table, directly or through a backup copy, and lets several sets share the
 * work. The plain steps settle the backup options, then create, take back or restore the backup;
 * the Block steps add a load cut into blocks, handed out by a progress manager. There the last set
 * reserves the load and prepares a version, the other sets join it, and each set claims blocks
 * until none is left. The steps build on each other: PreBenchmark settles the flags, PreIteration
 * the version, Execute loads, and PostBenchmark makes the table from the backup or undoes the
 * backup.
 */
#include "KXC_LoadTable.h"

#include "KXBenchmark.h"
#include "KXDriverBase.h"
#include "PDNDataset.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

// A steady clock, so a change of the system time neither cuts the stall wait short nor draws it
// out.
typedef std::chrono::steady_clock Clock;

// How long the last set waits for a backup load that makes no progress.
const std::chrono::seconds kStallWait(60);
const std::chrono::milliseconds kPoll(100);

}  // namespace

CKXC_LoadTableBase::CKXC_LoadTableBase()
    : m_nRows(0), m_nBytes(0), m_bCreateBackup(FALSE), m_bReloadLastBackup(FALSE), m_nVersion(0),
      m_nSeenVersion(0), m_pTable(nullptr), m_bLoadCompleted(FALSE), m_bNothingToLoad(FALSE), m_nTableRows(0)
{
    m_nXactKind = LOAD_TABLE;
}

void CKXC_LoadTableBase::Info(const KXString& text)
{
    if (m_pDriver)
        m_pDriver->HandleInfoMsg(text, FALSE);
}

void CKXC_LoadTableBase::Warning(const KXString& text)
{
    if (m_pDriver)
        m_pDriver->HandleWarningMsg(text, FALSE);
}

void CKXC_LoadTableBase::Error(const KXString& text)
{
    if (m_pDriver)
        m_pDriver->HandleErrorMsg(text, FALSE);
}

KXString CKXC_LoadTableBase::LoadSQL() const
{
    // In backup mode the rows go into the backup, so the statement has to name it in place of the
    // table.
    KXString sql = m_szSQL;
    if (m_bBackupMode && !m_szTableName.IsEmpty())
        sql.Replace(m_szTableName, BackupName());
    return sql;
}

bool CKXC_LoadTableBase::IsRestoreCourse() const
{
    // The backup is there already, so the table is made from it and no row is generated. Holds
    // only once PreBenchmark has settled both flags.
    return !m_szTableName.IsEmpty() && m_bBackupMode && !m_bCreateBackup && !m_bReloadLastBackup;
}

bool CKXC_LoadTableBase::IsRenameCourse() const
{
    // The table itself becomes the backup by a rename and is loaded under that name, instead of a
    // second table being created beside it.
    return m_bBackupMode && m_bCreateBackup && m_bReloadObjects && !m_bUseLastBackup;
}

bool CKXC_LoadTableBase::EndsWithRecreation() const
{
    // In these courses the rows end up in the backup, so the table must be made from it
    // afterwards. A last backup reloaded outside backup mode has been renamed to the table by then
    // and needs no such step.
    return !m_szTableName.IsEmpty() && (m_bCreateBackup || (m_bReloadLastBackup && m_bBackupMode));
}

// ---------------------------------------------------------------------------
// The plain load base

BOOL CKXC_LoadTableBase::PreBenchmark()
{
    if (m_szTableName.IsEmpty())
        return TRUE;
    m_bCreateBackup = FALSE;
    // Asked once, before the backup is created: asked again later, it would find the new backup
    // and turn the load into a restore.
    if (m_bBackupMode && m_pDriver)
        m_bCreateBackup = m_pDriver->TableBackupExist(m_szTableName) ? FALSE : TRUE;
    m_bReloadLastBackup = m_bUseLastBackup && m_bReloadObjects ? TRUE : FALSE;
    return CXact::PreBenchmark();
}

BOOL CKXC_LoadTableBase::PreIteration()
{
    if (m_szTableName.IsEmpty() || !IsLastSet())
        return CXact::PreIteration();
    if (!HasDialectDriver())
        return FALSE;
    if (m_bBackupMode && m_bCreateBackup) {
        Info(L"Backup for table " + m_szTableName + L" could not be found.  Recreating backup using normal inserts.");
        if (!m_pDriver->CreateBackupTable(m_szTableName, KXString())) {
            Error(L"Failed to create initial backup for table " + m_szTableName);
            return FALSE;
        }
    }
    if (m_bReloadLastBackup && !m_bBackupMode && !TakeBackBackup())
        return FALSE;
    return CXact::PreIteration();
}

BOOL CKXC_LoadTableBase::TakeBackBackup()
{
    // Without a backup the table stays.
    if (m_pDriver->TableBackupExist(m_szTableName)) {
        // The table has to give up its name before the backup can take it.
        m_pDriver->DropTable(m_szTableName);
        if (ChangeTableName(m_szTableName, FALSE))
            return TRUE;
    }
    // Reached both when there is no backup and when the rename fails.
    Error(L"Failed to change from backup name for table " + m_szTableName);
    return FALSE;
}

BOOL CKXC_LoadTableBase::ReloadFromBackup(BOOL& bRestored)
{
    // The return value tells whether this is a restore, bRestored whether it went well. In a
    // restore by 4 sets, sets 1 to 3 return TRUE with bRestored TRUE and do nothing; set 4 creates
    // the table.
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

BOOL CKXC_LoadTableBase::Execute()
{
    BOOL bRestored = TRUE;
    ReloadFromBackup(bRestored);
    return bRestored;
}

BOOL CKXC_LoadTableBase::RecreateFromBackup()
{
    Info(L"Creating table " + m_szTableName + L" from backup.");
    if (m_pDriver && m_pDriver->CreateTableFromBackup(m_szTableName)) {
        Info(m_szTableName + L" created successfully from backup.");
        return TRUE;
    }
    // Only a warning is reported, but the FALSE still makes the caller's PostBenchmark fail.
    Warning(L"Failed to create table " + m_szTableName + L" from backup.");
    return FALSE;
}

BOOL CKXC_LoadTableBase::PostBenchmark()
{
    BOOL ok = TRUE;
    if (EndsWithRecreation() && IsLastSet() && !CancelXact())
        ok = RecreateFromBackup();
    // Called before the results are combined, so the base's step also runs after a failed
    // recreation.
    const BOOL base = CXact::PostBenchmark();
    return ok && base;
}

// ---------------------------------------------------------------------------
// Block loading

BOOL CKXC_LoadTableBase::UseDataSetTable(int nTable, double fScale)
{
    // Without a benchmark, a data set or the table, m_pTable ends up null, which GeneratorRows and
    // StartLoad test for.
    PDNDataset* dataSet = m_pBenchmark ? m_pBenchmark->m_pDataSet : nullptr;
    m_pTable = dataSet ? dataSet->GetTable(nTable) : nullptr;
    if (!m_pTable)
        return FALSE;
    dataSet->SetBenchmarkScale(fScale);
    m_pTable->Reset();
    return TRUE;
}

int CKXC_LoadTableBase::GetNextBlock(CLoadBlock& block, int nMaxBlock)
{
    CBenchmarkLoadProgressManager* progress = LoadProgress();
    // To LoadBlocks a missing manager is the same as a failed claim: negative is an error, 0 means
    // no block is left, and more than 0 is a claimed block.
    if (!progress)
        return -1;
    return progress->GetNextBlock(ProgressName(), m_nVersion, m_nXactSetNumber, nMaxBlock, block);
}

BOOL CKXC_LoadTableBase::BlockPreBenchmark()
{
    CBenchmarkLoadProgressManager& progress = *LoadProgress();
    CBenchmarkPropertyManager& properties = *LoadProperties();
    progress.SetDriver(m_pDriver);
    progress.SetBenchmarkName(m_nBenchmarkID);
    properties.SetDriver(m_pDriver);
    properties.SetBenchmarkName(m_nBenchmarkID);
    m_bLoadCompleted = FALSE;
    // Named with its class, the call goes to this class's own step even when a derived class
    // overrides PreBenchmark.
    if (!CKXC_LoadTableBase::PreBenchmark())
        return FALSE;
    const bool loads = !m_szTableName.IsEmpty() && !IsRestoreCourse();
    // The version is noted before this run prepares one, and goes to PrepareRun and JoinRun as the
    // version already seen. A restore, or a job without a table, uses 0; a negative answer fails
    // the step.
    m_nSeenVersion = loads ? progress.GetHighestVersion() : 0;
    return m_nSeenVersion >= 0;
}

BOOL CKXC_LoadTableBase::MoveProgress(const KXString& from, const KXString& to)
{
    CBenchmarkLoadProgressManager& progress = *LoadProgress();
    if (!progress.AllObjectExist())
        return TRUE;
    // Records under the target name are removed first, so that only the moved ones are left under
    // it.
    return progress.RemoveObject(to) && progress.UpdateObjectName(from, to);
}

BOOL CKXC_LoadTableBase::PrepareBackup()
{
    const KXString& table = m_szTableName;
    if (m_bBackupMode && m_bCreateBackup) {
        Info(L"Backup for table " + table + L" could not be found.  Recreating backup using normal inserts.");
        // In the rename course the progress records go along with the table. Otherwise a separate
        // backup is created and the table keeps its name and rows.
        if (IsRenameCourse()) {
            if (!ChangeTableName(table, TRUE)) {
                Error(L"Failed to change to backup name for table " + table);
                return FALSE;
            }
            if (!MoveProgress(table, BackupName()))
                return FALSE;
        } else if (!m_pDriver->CreateBackupTable(table, KXString())) {
            Error(L"Failed to create initial backup for table " + table);
            return FALSE;
        }
        // T stays until B is complete, so a load that does not finish leaves it.
    }
    if (m_bReloadLastBackup && !m_bBackupMode)
        return TakeBackBackup() && MoveProgress(BackupName(), table);
    return TRUE;
}

BOOL CKXC_LoadTableBase::PrepareProgress()
{
    const KXString name = ProgressName();
    // A restore loads nothing.
    if (IsRestoreCourse()) {
        RecordProperties();
        return TRUE;
    }
    const int hasRows = HasRows(name);
    if (hasRows < 0)
        return FALSE;
    // A refused start leaves the recorded properties as they were.
    m_nVersion = PrepareRun(name, hasRows == 0);
    // A prepared version is 1 or more; PrepareRun gives -1 when the row generator cannot be set
    // up.
    if (m_nVersion < 1)
        return FALSE;
    RecordProperties();
    m_nSeenVersion = m_nVersion;
    return TRUE;
}

int CKXC_LoadTableBase::PrepareRun(const KXString& name, bool bTableEmpty)
{
    const __int64 rows = GeneratorRows();
    if (rows < 0)
        return -1;
    return LoadProgress()->PrepareRun(name, Settings(rows), bTableEmpty, m_nSeenVersion, MaxBlock(rows));
}

BOOL CKXC_LoadTableBase::HeldRowsFit(const KXString& name)
{
    const __int64 rows = GeneratorRows();
    // A generator that cannot be set up counts as rows that do not fit.
    return rows >= 0 && LoadProgress()->HeldRowsFit(name, Settings(rows)) ? TRUE : FALSE;
}

__int64 CKXC_LoadTableBase::GeneratorRows()
{
    if (!InitializeDataSet(m_dScale) || !m_pTable) {
        Error(L"Unable to set up the row generator of table " + m_szTableName);
        return -1;
    }
    return m_pTable->GetRowCount();
}

CLoadSettings CKXC_LoadTableBase::Settings(__int64 nRows) const
{
    return {nRows, m_dScale, CLoadBlock::m_nBlockSize, m_nXactSetCount};
}

KXString CKXC_LoadTableBase::SetText() const
{
    KXString text;
    if (m_nXactSetCount > 1)
        text.Format(L" (set %d of %d)", m_nXactSetNumber, m_nXactSetCount);
    return text;
}

BOOL CKXC_LoadTableBase::ReserveLoad()
{
    const int taken = LoadProgress()->ReserveLoad(m_szTableName);
    // Only 0 means that another load holds the table and gets this message; a negative result also
    // fails the reservation, without a message from here.
    if (taken == 0) {
        KXString text;
        text.Format(L"Table %s was not loaded%s: another load of it is running (a set of it is loading the table, in "
                    L"this agent or another). Let that load end, or stop it, and start this one again.",
                    m_szTableName, SetText());
        Error(text);
    }
    return taken > 0;
}

void CKXC_LoadTableBase::RecordProperties()
{
    // A reload run by a refresh records no benchmark properties.
    if (m_dRefreshToScale > 0.0)
        return;
    CBenchmarkPropertyManager& properties = *LoadProperties();
    LoadProgress()->RunAlone(properties.m_strTableName,
                             [&] { return properties.SetProperties(m_BenchmarkProperties); });
}

BOOL CKXC_LoadTableBase::PrepareAsLastSet(const std::function<BOOL()>& prepare)
{
    // Reserved before prepare runs, because prepare may rename, drop or create tables that another
    // load is using.
    if (!ReserveLoad())
        return FALSE;
    // From here to the end of its load the set holds the lock shared.
    if (prepare() && LoadProgress()->ShareLoad(m_szTableName))
        return TRUE;
    // Given back here because PostIteration may not follow a failed PreIteration:
    // KXC_RunEmbeddedJob skips it in that case.
    EndLoad();
    return FALSE;
}

void CKXC_LoadTableBase::EndLoad()
{
    // PostIteration serves jobs without a progress manager too, so the pointer is tested.
    if (CBenchmarkLoadProgressManager* progress = LoadProgress())
        progress->ReleaseLoads();
}

BOOL CKXC_LoadTableBase::PostIteration()
{
    EndLoad();
    return CXact::PostIteration();
}

int CKXC_LoadTableBase::MaxBlock(__int64 nRows) const
{
    const __int64 size = CLoadBlock::m_nBlockSize;
    // Rounds up, so a short last block counts. With blocks of 1000, 2500 rows give 3499 / 1000 = 3
    // blocks, and 0 rows give none.
    return static_cast<int>((nRows + size - 1) / size);
}

bool CKXC_LoadTableBase::IsLastSetElsewhere() const
{
    // Works out which sets this agent runs, taking its users to have consecutive set numbers. User
    // 2 with set 2, in a load of 2 users, gives the sets 1 to 2; of 4 sets, the last is then
    // elsewhere. A user number or load below 1 counts as 1.
    const int firstHere = m_nXactSetNumber - (std::max(m_nUserID, 1) - 1);
    return firstHere + std::max(m_nUserLoad, 1) - 1 < m_nXactSetCount;
}

BOOL CKXC_LoadTableBase::JoinLastSetVersion()
{
    const KXString name = ProgressName();
    const __int64 rows = GeneratorRows();
    if (rows < 0)
        return FALSE;
    // Without a backup step, the table must be there from the start.
    const bool tableFixed = !m_bBackupMode && !m_bReloadLastBackup;
    CLoadJoin join;
    join.strObjectName = name;
    join.strTable = m_szTableName;
    join.nSetNumber = m_nXactSetNumber;
    join.settings = Settings(rows);
    join.nMaxBlock = MaxBlock(rows);
    join.nSeenVersion = m_nSeenVersion;
    join.bLastSetElsewhere = IsLastSetElsewhere();
    // A backup the last set has not built yet holds no row.
    join.fnHasRows = [&] { return TableExist(name) ? HasRows(name) : 0; };
    // The run's benchmark notes a set that gave up, for its later tables,
    // and one that has said it waits.
    CLoadJoinRecord* joins = m_pBenchmark ? &m_pBenchmark->GetLoadJoins() : nullptr;
    join.pJoins = joins;
    int looks = 0;
    join.fnStop = [&] {
        if (CancelXact())
            return true;
        // Asked only where no backup step is due: in the other courses the table may be missing
        // for a while as the last set renames or builds it.
        if (tableFixed && !TableExist(name)) {
            Error(L"Table " + name + L" does not exist.");
            return true;
        }
        // Asked before every look: a second look means the set waits.
        if (++looks == 2 && (!joins || joins->StartsWaiting(m_nXactSetNumber))) {
            KXString text;
            text.Format(L"Set %d of %d is waiting for the last set to prepare the load of table %s.",
                        m_nXactSetNumber, m_nXactSetCount, name);
            Info(text);
        }
        return false;
    };
    // The callbacks refer to local variables of this method, so they may be used only until
    // JoinRun returns.
    const int version = LoadProgress()->JoinRun(join);
    if (version == CBenchmarkLoadProgressManager::TABLE_COMPLETE) {
        KXString text;
        text.Format(L"Table %s is loaded already: set %d of %d has no rows to load.", name, m_nXactSetNumber,
                    m_nXactSetCount);
        Info(text);
        // Makes BlockExecute succeed at once, without opening a load or claiming a block.
        m_bNothingToLoad = TRUE;
        return TRUE;
    }
    if (version < 1)
        return FALSE;
    m_nVersion = m_nSeenVersion = version;
    return TRUE;
}

BOOL CKXC_LoadTableBase::BlockPreIteration()
{
    if (m_szTableName.IsEmpty())
        return CKXC_LoadTableBase::PreIteration();
    if (!HasDialectDriver())
        return FALSE;
    // Cleared for each iteration, so a table found complete in an earlier one does not make this
    // one skip its load.
    m_bNothingToLoad = FALSE;
    if (IsLastSet())
        return PrepareAsLastSet([&] { return PrepareBackup() && PrepareProgress(); });
    // The other sets of a restore load nothing.
    if (IsRestoreCourse())
        return TRUE;
    return JoinLastSetVersion();
}

void CKXC_LoadTableBase::ReportLoad(const wchar_t* lpVerb)
{
    KXString text;
    if (m_nXactSetCount > 1)
        text.Format(L"%s loading table %s(set %d of %d).", lpVerb, m_szTableName, m_nXactSetNumber, m_nXactSetCount);
    else
        text.Format(L"%s loading table %s.", lpVerb, m_szTableName);
    Info(text);
}

BOOL CKXC_LoadTableBase::BlockExecute()
{
    // Cleared first, so every early return leaves the load marked as not completed, and
    // BlockPostBenchmark then does not make the table from a partly filled backup.
    m_bLoadCompleted = FALSE;
    BOOL bRestored = TRUE;
    if (ReloadFromBackup(bRestored))
        return bRestored;
    if (m_bNothingToLoad) {
        m_bLoadCompleted = TRUE;
        return TRUE;
    }
    if (!HasDialectDriver() || !StartLoad() || !OpenLoad())
        return FALSE;
    ReportLoad(L"Started");

    const bool loaded = LoadProgress()->SetProgress(ProgressName(), m_nVersion, m_nXactSetNumber) && LoadBlocks();
    // Closed before the result is looked at, so a load that failed after OpenLoad is closed as
    // well.
    CloseLoad();
    if (!loaded)
        return FALSE;
    ReportLoad(L"Completed");
    m_Timer.SetEndTime(m_nRows, m_nBytes);
    m_bLoadCompleted = TRUE;
    return TRUE;
}

BOOL CKXC_LoadTableBase::StartLoad()
{
    if (!InitializeDataSet(m_dScale) || !m_pTable) {
        Error(L"Unable to set up the row generator of table " + m_szTableName);
        return FALSE;
    }
    m_nTableRows = m_pTable->GetRowCount();
    m_nRows = 0;
    m_nBytes = 0;
    // Started after the generator is set up, so the setup is not part of the measured time.
    m_Timer.SetStartTime();
    return TRUE;
}

BOOL CKXC_LoadTableBase::LoadBlocks()
{
    const __int64 nRows = m_nTableRows;
    const __int64 blockSize = CLoadBlock::m_nBlockSize;
    const int maxBlock = MaxBlock(nRows);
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
        // The total belongs to a version. With m_nVersion 3, a block left from version 2 goes on
        // from its recorded total; the next block of version 3 starts at 0, and later ones of
        // version 3 add to the running total.
        if (block.m_nVersion != m_nVersion)
            total = block.m_nTotalLoadedRows;
        else if (previousVersion != m_nVersion)
            total = 0;
        __int64 id = block.GetStartID();
        int loaded = block.m_nLoadedRows;
        const __int64 present = std::min(PresentRows(), nRows);
        if (id <= present) {
            // Keys already in the table are skipped up to the end of the block. With blocks of
            // 1000, block 2 at id 1201 with 200 keys loaded and 1500 rows present skips 300:
            // loaded becomes 500 and id 1501.
            const __int64 last = std::min(present, static_cast<__int64>(block.m_nBlockID) * blockSize);
            const int skipped = static_cast<int>(last - id + 1);
            loaded += skipped;
            total += skipped;
            id = last + 1;
            // A batch of 0 rows passes on the new counts for the skipped keys.
            if (!SendBatch(0, block, loaded, total))
                return FALSE;
            previousVersion = block.m_nVersion;
            if (loaded >= blockSize || id > nRows)
                continue;
        }
        // A full block, or the table's short last block, has nothing left.
        if (loaded >= blockSize || id > nRows) {
            if (loaded >= blockSize && RecordsFullBlocks()) {
                if (!SendBatch(0, block, loaded, total))
                    return FALSE;
                previousVersion = block.m_nVersion;
            }
            continue;
        }
        // The generator has to stand at the first missing key, since the rows are then made one
        // after the other.
        m_pTable->SetStartID(id);
        int k = 0;
        for (;;) {
            if (CancelXact()) {
                m_Timer.Reset();
                AbortBatch(k, true);
                return FALSE;
            }
            BeforeRow();
            if (!SetRowData(k, id)) {
                KXString text;
                text.Format(L"Unable to generate row %lld of table %s.", id, m_szTableName);
                Error(text);
                m_Timer.Reset();
                AbortBatch(k, false);
                return FALSE;
            }
            // The row just generated may call for a new batch. The k rows before it are sent
            // first, with counts that do not include it yet.
            if (k > 0 && RowStartsBatch(k)) {
                if (!SendBatch(k, block, loaded, total))
                    return FALSE;
                m_nRowsProcessed += k;
                m_nElapsedTime = m_Timer.Read();
                k = 0;
            }
            if (!SendRow(k))
                return FALSE;
            // The block counts keys, the total rows.
            const int rows = RowCount();
            ++k;
            ++loaded;
            total += rows;
            m_nRows += rows;
            m_nBytes += RowBytes();
            // A batch also ends with its block or the table, so it never holds rows of two blocks.
            // A new block of 1000 with batches of 300 is sent after 300, 600, 900 and 1000 keys.
            if (IsBatchFull(k) || loaded >= blockSize || id == nRows) {
                if (!SendBatch(k, block, loaded, total))
                    return FALSE;
                m_nRowsProcessed += k;
                m_nElapsedTime = m_Timer.Read();
                k = 0;
            }
            // The same conditions have just sent the batch, so no row is pending when the block is
            // left.
            if (loaded >= blockSize || id == nRows)
                break;
            ++id;
        }
        previousVersion = block.m_nVersion;
    }
}

bool CKXC_LoadTableBase::WaitForCompleteLoad()
{
    CBenchmarkLoadProgressManager& progress = *LoadProgress();
    const KXString name = ProgressName();
    __int64 last = -1;
    Clock::time_point progressed = Clock::now();
    for (;;) {
        const __int64 loaded = progress.GetLoadedRows(name);
        if (loaded >= 0 && IsRecordedComplete(loaded))
            return true;
        // Each change of the count starts the stall wait anew, so a slow load may take any time as
        // long as it moves within every 60 seconds.
        if (loaded != last) {
            last = loaded;
            progressed = Clock::now();
        }
        if (loaded < 0 || CancelXact() || Clock::now() - progressed >= kStallWait)
            return false;
        std::this_thread::sleep_for(kPoll);
    }
}

bool CKXC_LoadTableBase::EveryBlockRecorded()
{
    const int lastBlock = MaxBlock(m_nTableRows);
    CLoadBlockArray unfinished;
    if (!LoadProgress()->GetPendingBlocks(ProgressName(), unfinished))
        return false;
    // Every block is handed out once the set's claims ran dry; only the
    // table's short last block may hold fewer keys than a block.
    bool complete = true;
    for (CLoadBlock* block : unfinished) {
        complete = complete && block->m_nBlockID == lastBlock && block->HoldsAllRows(m_nTableRows, lastBlock);
        // The blocks in the list are this method's to delete, so the loop runs to its end even
        // after one has failed the test.
        delete block;
    }
    return complete;
}

void CKXC_LoadTableBase::UndoBackup()
{
    // Only a backup that this run set out to create is undone; a reloaded last backup stays.
    if (!m_pDriver || !m_bCreateBackup || !HasDialectDriver())
        return;
    if (IsRenameCourse()) {
        // T was renamed to B: rename it back, unless that rename never happened.
        if (TableExist(m_szTableName) || !m_pDriver->TableBackupExist(m_szTableName))
            return;
        Info(L"Leaving table " + m_szTableName + L" as it was before the load.");
        if (ChangeTableName(m_szTableName, FALSE))
            MoveProgress(BackupName(), m_szTableName);
        return;
    }
    Info(L"Leaving table " + m_szTableName + L" as it was before the load.");
    // The table was not touched in this course, so dropping the new backup and its progress
    // records is enough.
    m_pDriver->DropTableBackup(m_szTableName);
    CBenchmarkLoadProgressManager& progress = *LoadProgress();
    if (progress.AllObjectExist())
        progress.RemoveObject(BackupName());
}

BOOL CKXC_LoadTableBase::BlockPostBenchmark()
{
    BOOL ok = TRUE;
    if (EndsWithRecreation() && IsLastSet()) {
        // The last set's own success is not enough: other sets may still be loading their blocks,
        // and a table made from the backup now would lack their rows.
        const bool complete = m_bLoadCompleted && WaitForCompleteLoad();
        if (complete && !CancelXact()) {
            ok = RecreateFromBackup();
        } else {
            // Only a stalled or unreadable load is reported here. A failed load has already failed
            // BlockExecute, and a cancelled run is no error of the load.
            if (m_bLoadCompleted && !complete && !CancelXact()) {
                Error(L"Loading of table " + m_szTableName + L" did not complete.");
                ok = FALSE;
            }
            // A complete copy stays for a later backup-mode run to restore T from.
            if (!complete || IsRenameCourse())
                UndoBackup();
        }
    }
    // PostIteration has given the load back if it ran; this covers a run that stopped before it.
    EndLoad();
    const BOOL base = CXact::PostBenchmark();
    return ok && base;
}
