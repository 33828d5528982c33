// What the load bases of every database share: the backup courses with the
// last set's one-time work, the sets' meeting in the load-progress tables,
// and the claim of blocks and their rows. A dialect supplies its driver's
// table operations and, for block loading, how a batch of rows reaches the
// database with its progress.
//
// A load job runs as several sets (m_nXactSetNumber of m_nXactSetCount),
// the users of one agent or of several; the last set does the one-time
// work: it builds, renames or restores the backup table <T>_BAK and
// prepares the load-progress tables. Every set notes the highest version in
// PreBenchmark; the last set takes one above it and the others join the
// first version the last set records above it, or, when the last set runs
// in another agent that prepared first, its newest run within the join
// bound (the manager's PrepareRun and JoinRun). So every set claims blocks
// only after the preparation and never an unfinished block of its own run.
// The last set prepares, from its backup step on, holding the table's
// session lock alone, and refuses when another load of the table runs; every
// loading set holds it shared until its PostIteration (KXLoadProgress.h).
//
// Courses (T the table, B = T + "_BAK"):
//   no backup mode, no reload      load T
//   no backup mode, reload         drop T, rename B (and its progress) to T, load T
//   backup mode, no B yet          build B (empty copy, or T renamed to B when
//                                  reloading without the last backup), load B,
//                                  then recreate T from B once every block is in
//   backup mode, B exists          the last set recreates T from B, nothing loaded
//   backup mode, B exists, reload  load B on from its progress, recreate T from B
// A backup-mode load that is cancelled or fails before its backup is
// complete leaves T as it was: the B it built is dropped with its progress,
// or renamed back to T. A complete copy B of a cancelled run stays, for a
// later backup-mode run to restore T from.
#pragma once

#include "KXLoadProgress.h"
#include "KXPropertyManager.h"
#include "KXXact.h"

#include <algorithm>
#include <functional>

class PDNTable;

// Whether a block handed out has all its nKeys keys in: a block of a
// complete load, which is never loaded again.
inline bool KXC_BlockIsComplete(const CLoadBlock& block, __int64 nKeys)
{
    return block.m_nLoadedRows > 0 && block.m_nLoadedRows >= nKeys;
}

class CKXC_LoadTableBase : public CXact {
public:
    CKXC_LoadTableBase();

    // ---- The plain load base: backups only, no rows.

    // Fixes the backup flags; an empty table name returns 1 at once.
    BOOL PreBenchmark() override;
    // The last set builds B as an empty copy of T, or renames B back to T.
    BOOL PreIteration() override;
    // Restores T from B when that is the run's work; loads nothing.
    BOOL Execute() override;
    // After a backup-mode run, the last set recreates T from B.
    BOOL PostBenchmark() override;
    // The set's load of the table ends: its session lock goes.
    BOOL PostIteration() override;

    // Non-zero when this run's work is restoring T from an existing backup
    // (the last set restores, the others skip); bRestored then tells whether
    // the restore succeeded.
    BOOL ReloadFromBackup(BOOL& bRestored);

    KXString m_szSQL;
    KXString m_szTableName;
    __int64 m_nRows;
    __int64 m_nBytes;
    BOOL m_bCreateBackup;
    BOOL m_bReloadLastBackup;

    // ---- Block loading (the block loaders of the dialects).

    // The manager's claim: the block id, 0 when none is left, -1 on failure.
    int GetNextBlock(CLoadBlock& block, int nMaxBlock);
    // Uses generator nTable of the benchmark's data set at fScale (reset).
    BOOL UseDataSetTable(int nTable, double fScale);
    // Takes the table's session lock alone (bound managers, after
    // PreBenchmark); FALSE, reported, while another load of the table runs.
    // A refresh that empties the table first holds it so.
    BOOL ReserveLoad();

    int m_nVersion;                 // this run's load version
    // The highest version recorded before the run could prepare (or the
    // version of the set's last run): the run's version is above it.
    int m_nSeenVersion;
    PDNTable* m_pTable;             // the rows' generator; not owned

protected:
    // ---- The dialect's tables.

    // The job's driver is the dialect's; reported when it is not.
    virtual bool HasDialectDriver() = 0;
    virtual BOOL TableExist(const KXString& strTableName) = 0;
    // Renames T to B (bToBackup) or B back to T.
    virtual BOOL ChangeTableName(const KXString& strTableName, BOOL bToBackup) = 0;

    bool IsLastSet() const { return m_nXactSetNumber == m_nXactSetCount; }
    KXString BackupName() const { return m_szTableName + L"_BAK"; }
    // The name the progress is recorded under: B in backup mode, else T.
    KXString ProgressName() const { return m_bBackupMode ? BackupName() : m_szTableName; }
    // The load statement: m_szSQL with T replaced by B in backup mode.
    KXString LoadSQL() const;
    // Backup mode with an existing B and no reload.
    bool IsRestoreCourse() const;
    // The last set of a load run by a refresh (an end fraction above 0),
    // which loads the table it emptied.
    bool ReloadsForRefresh() const { return m_dRefreshToScale > 0.0 && IsLastSet() && !IsRestoreCourse(); }
    // Backup mode without B, reloading without the last backup: T becomes B.
    bool IsRenameCourse() const;
    // The runs that end by recreating T from B.
    bool EndsWithRecreation() const;
    // Drops T and renames B to T; fails, keeping T, when there is no B.
    BOOL TakeBackBackup();
    // Recreates T from B, with the messages of that step. A job that loads
    // several tables recreates each.
    virtual BOOL RecreateFromBackup();
    // Runs step with table as the job's table and bCreateBackup as its
    // backup flag; both are restored after.
    template <class Step>
    BOOL ForTable(const KXString& table, BOOL bCreateBackup, Step step)
    {
        const KXString savedTable = m_szTableName;
        const BOOL savedFlag = m_bCreateBackup;
        m_szTableName = table;
        m_bCreateBackup = bCreateBackup;
        const BOOL result = step();
        m_szTableName = savedTable;
        m_bCreateBackup = savedFlag;
        return result;
    }
    void Info(const KXString& text);
    void Warning(const KXString& text);
    void Error(const KXString& text);

    // ---- Block loading: the phases of a block loader.

    // Binds the managers; a set that loads notes the highest version so far.
    BOOL BlockPreBenchmark();
    // The last set's backup step and preparation; the other sets join.
    BOOL BlockPreIteration();
    // Sets up the generator and the dialect's load, records the set's
    // progress and loads the blocks it claims. 0 on failure or cancellation.
    BOOL BlockExecute();
    // Recreates T from B once every row is in, or puts T back as it was.
    BOOL BlockPostBenchmark();

    // ---- What a block loader supplies.

    virtual CBenchmarkLoadProgressManager* LoadProgress() { return nullptr; }
    virtual CBenchmarkPropertyManager* LoadProperties() { return nullptr; }
    // 1 when the table holds a row, 0 when it is empty, -1 on failure.
    virtual int HasRows(const KXString& strTableName)
    {
        (void)strTableName;
        return -1;
    }
    // Chooses m_pTable, sets the scale and resets the generator.
    virtual BOOL InitializeDataSet(double fScale)
    {
        (void)fScale;
        return FALSE;
    }
    // Before each row is made.
    virtual void BeforeRow() {}
    // Makes row nKey into batch place nRowIndex; 0 when it cannot be made.
    virtual BOOL SetRowData(int nRowIndex, __int64 nKey)
    {
        (void)nRowIndex;
        (void)nKey;
        return FALSE;
    }
    // Rows per batch (at least 1).
    virtual int BatchRows() { return 1; }
    // Before the first block (statements, binds); false when the load
    // cannot start (reported).
    virtual bool OpenLoad() { return true; }
    // After the last block and on every failure.
    virtual void CloseLoad() {}
    // Row k of the open batch was made: send it; false on a failure
    // (reported, the batch rolled back).
    virtual bool SendRow(int k)
    {
        (void)k;
        return true;
    }
    // Bytes of the row just made.
    virtual __int64 RowBytes() { return 0; }
    // Rows the key just made counts for in m_nRows (a key may make none or
    // several).
    virtual int RowCount() { return 1; }
    // Whether the key just made starts a new batch: the open batch of k
    // rows (k > 0) is sent first.
    virtual bool RowStartsBatch(int k)
    {
        (void)k;
        return false;
    }
    // Whether the open batch of k rows is sent after its last row.
    virtual bool IsBatchFull(int k) { return k >= std::max(1, BatchRows()); }
    // Ends a batch of k rows of block (k may be 0): the rows and the block's
    // progress (loaded rows, running total) become durable together. false
    // on a failure (reported, rolled back).
    // (A plain load job sends none.)
    virtual bool SendBatch(int k, const CLoadBlock& block, int nLoaded, __int64 nTotal)
    {
        (void)k;
        (void)block;
        (void)nLoaded;
        (void)nTotal;
        return false;
    }
    // Drops the open batch of k rows after a failure or on cancellation.
    virtual void AbortBatch(int k, bool bCancelled)
    {
        (void)k;
        (void)bCancelled;
    }
    // A block handed out with all its rows in gets its progress written
    // again (an empty batch); else it is passed over.
    virtual bool RecordsFullBlocks() { return false; }
    // Rows with ids up to this were in the table before the run: a claimed
    // block records them as loaded without making them again.
    virtual __int64 PresentRows() { return 0; }
    // "<verb> loading table T." with the set when there are several.
    virtual void ReportLoad(const wchar_t* lpVerb);

    // The set's last BlockExecute loaded every block it claimed.
    BOOL m_bLoadCompleted;
    // The set found the table complete at its settings: it loads nothing.
    BOOL m_bNothingToLoad;

    // ---- The phases' steps, for a loader that runs its own phases or
    // loads several tables (each step on the job's table).

    // The last set's preparation: prepare runs under the table's session
    // lock held alone, which stays shared when it succeeds and goes when it
    // fails.
    BOOL PrepareAsLastSet(const std::function<BOOL()>& prepare);
    // Releases the table's session lock, when the set holds it.
    void EndLoad();
    // The last set records the benchmark's properties (not for a refresh),
    // alone among the loads of every agent: the property table has no key.
    void RecordProperties();
    // The keys of the table's generator at the job's scale; -1 (reported)
    // without a generator.
    __int64 GeneratorRows();
    // The set's settings for a table of nRows keys.
    CLoadSettings Settings(__int64 nRows) const;
    // " (set s of n)" with several sets; else empty.
    KXString SetText() const;
    // The last set's backup step.
    virtual BOOL PrepareBackup();
    // Moves the records of one name to another, dropping the target's.
    BOOL MoveProgress(const KXString& from, const KXString& to);
    // The last set's preparation of the progress tables and the version.
    virtual BOOL PrepareProgress();
    // The manager's PrepareRun for the job's table, with its rows and blocks
    // from the generator; the version, or -1 (reported).
    int PrepareRun(const KXString& name, bool bTableEmpty);
    // Whether the rows the table holds were made at the job's settings (or
    // by a load that recorded none); FALSE when not (reported) or on
    // failure. For a loader that starts a table again from its first row.
    BOOL HeldRowsFit(const KXString& name);
    // The blocks of a table of nRows keys; the last may be short.
    virtual int MaxBlock(__int64 nRows) const;
    // The last set runs in another agent: the users of an agent take
    // consecutive sets, user 1 the first.
    bool IsLastSetElsewhere() const;
    // The other sets: wait for the last set's version and join it. A set
    // that gave up on an earlier table of the run (its benchmark's record)
    // does not wait again.
    BOOL JoinLastSetVersion();
    // Sets up the generator (m_pTable, m_nTableRows) and starts the
    // counters and the timer; FALSE (reported) without a generator.
    BOOL StartLoad();
    BOOL LoadBlocks();
    // The last set waits until every row of the table is recorded as loaded.
    bool WaitForCompleteLoad();
    // Whether the records, which sum nLoadedRows loaded rows, hold every row
    // of the table: by default one row a key.
    virtual bool IsRecordedComplete(__int64 nLoadedRows) { return nLoadedRows >= m_nTableRows; }
    // Whether every block is recorded with all its keys, once the set's
    // claims are done (for keys that make no row or several).
    bool EveryBlockRecorded();
    // Puts T back as it was before a backup-mode load that did not complete.
    virtual void UndoBackup();

    __int64 m_nTableRows;           // the keys the generator makes
};
