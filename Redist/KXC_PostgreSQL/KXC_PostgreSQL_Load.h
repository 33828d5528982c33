// Bases of the load jobs of the PostgreSQL plug-ins.
//
// A load job runs as several sets (m_nXactSetNumber of m_nXactSetCount); the
// last set does the one-time work: it builds, renames or restores the backup
// table <T>_BAK, prepares the load-progress tables and chooses the run's load
// version, which it records at once. Every set notes the highest version in
// PreBenchmark; the last set takes one above it and the others join the
// first version the last set records above it (the manager's PrepareRun and
// JoinRun), so every set claims blocks only after the preparation and never
// an unfinished block of its own run.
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

#include "CPostgreSQLBenchmarkLoadProgressManager.h"
#include "CPostgreSQLBenchmarkPropertyManager.h"
#include "KXC_CopyLine.h"
#include "KXXact.h"

#include <string>

class CPostgreSQLDriver;
class PDNTable;

// The driver's load-progress manager with the check the last set's
// preparation needs.
class CPostgreSQLLoadProgressManager : public CPostgreSQLBenchmarkLoadProgressManager {
public:
    // 1 when the table holds a row, 0 when it is empty, -1 on failure.
    int HasRows(const KXString& strTableName);
};

class CXact_LoadTableBase_PostgreSQL : public CXact {
public:
    CXact_LoadTableBase_PostgreSQL();

    // Fixes the backup flags; an empty table name returns 1 at once.
    BOOL PreBenchmark() override;
    // The last set builds B as an empty copy of T, or renames B back to T.
    BOOL PreIteration() override;
    // Restores T from B when that is the run's work; loads nothing.
    BOOL Execute() override;
    // After a backup-mode run, the last set recreates T from B.
    BOOL PostBenchmark() override;

    // Non-zero when this run's work is restoring T from an existing backup
    // (the last set restores, the others skip); bRestored then tells whether
    // the restore succeeded.
    BOOL ReloadFromBackup(BOOL& bRestored);

    KXString m_szSQL;
    KXString m_szTableName;
    __int64 m_nRows;
    __int64 m_nBytes;
    BOOL m_bReloadLastBackup;
    BOOL m_bCreateBackup;

protected:
    bool IsLastSet() const { return m_nXactSetNumber == m_nXactSetCount; }
    KXString BackupName() const { return m_szTableName + L"_BAK"; }
    // Backup mode with an existing B and no reload.
    bool IsRestoreCourse() const;
    // Backup mode without B, reloading without the last backup: T becomes B.
    bool IsRenameCourse() const;
    // The runs that end by recreating T from B.
    bool EndsWithRecreation() const;
    // Drops T and renames B to T; fails, keeping T, when there is no B.
    BOOL TakeBackBackup(CPostgreSQLDriver& driver);
    // Recreates T from B, with the messages of that step.
    BOOL RecreateFromBackup();
    void Info(const KXString& text);
    void Warning(const KXString& text);
    void Error(const KXString& text);
};

class CXact_LoadTableBaseEx_PostgreSQL : public CXact_LoadTableBase_PostgreSQL {
public:
    // nRowsPerCommit: rows per COPY transaction.
    explicit CXact_LoadTableBaseEx_PostgreSQL(int nRowsPerCommit);

    // Binds the managers; a set that loads notes the highest version
    // recorded so far.
    BOOL PreBenchmark() override;
    BOOL PreIteration() override;
    // Claims blocks and sends their rows as COPY lines, each transaction of
    // at most m_nDefaultRowsPerCommit rows of one block committed with the
    // block's progress. 0 on failure or cancellation.
    BOOL Execute() override;
    BOOL PostBenchmark() override;

    // Makes row nKey and writes its line into m_szRowBuffer; 0 when no row
    // could be made. nRowIndex: the row's place in the open transaction.
    virtual BOOL SetRowData(int nRowIndex, __int64 nKey) = 0;
    // Chooses m_pTable in the benchmark's data set, sets the scale and
    // resets the generator; 0 when that is not possible.
    virtual BOOL InitializeDataSet(double fScale) = 0;
    // InitializeDataSet of the generator at nTable of the benchmark's data
    // set (KXC_DataSet).
    BOOL UseDataSetTable(int nTable, double fScale);

    // The manager's claim: the block id, 0 when none is left, -1 on failure.
    int GetNextBlock(CLoadBlock& block, int nMaxBlock);
    // Every comma of text becomes a period.
    static void ReplaceCommaWithPeriod(std::string& text);

    const int m_nDefaultRowsPerCommit;
    CPostgreSQLLoadProgressManager m_LoadProgressManager;
    CPostgreSQLBenchmarkPropertyManager m_PropertyManager;
    int m_nVersion;
    // The highest version recorded before the run could prepare (or the
    // version of the set's last run): the run's version is above it.
    int m_nSeenVersion;
    CCopyLine m_szRowBuffer;
    PDNTable* m_pTable;

protected:
    // The name the progress is recorded under: B in backup mode, else T.
    KXString ProgressName() const { return m_bBackupMode ? BackupName() : m_szTableName; }

private:
    // The last set's backup step.
    BOOL PrepareBackup(CPostgreSQLDriver& driver);
    // Moves the records of one name to another, dropping the target's.
    BOOL MoveProgress(const KXString& from, const KXString& to);
    // The last set's preparation of the progress tables and the version.
    BOOL PrepareProgress();
    // The other sets: wait for the last set's version and join it.
    BOOL JoinLastSetVersion(CPostgreSQLDriver& driver);
    BOOL LoadBlocks(CPostgreSQLDriver& driver, __int64 nRows);
    // "<verb> loading table T." with the set when there are several.
    void ReportLoad(const wchar_t* lpVerb);
    // Reports the context with the connection's message, rolls back.
    BOOL FailTransaction(CPostgreSQLDriver& driver, const wchar_t* lpContext);
    // The last set waits until every row of the table is recorded as loaded.
    bool WaitForCompleteLoad();
    // Puts T back as it was before a backup-mode load that did not complete.
    void UndoBackup();

    BOOL m_bLoadCompleted;
    __int64 m_nTableRows;
};
