// The load job of the replication benchmark: 1000 generated rows per scale
// unit into each table, the tables shared out among the users, in backup
// mode into each table's "_BAK" copy from which the table is then rebuilt.
#pragma once

#include "KXXact.h"

class CXact_LoadTable_ORA8 : public CXact {
    wxDECLARE_DYNAMIC_CLASS(CXact_LoadTable_ORA8);

public:
    CXact_LoadTable_ORA8();

    // Assigns the user's tables and notes the missing backup copies.
    BOOL PreBenchmark() override;
    // Last set in backup mode: creates the missing copies empty.
    BOOL PreIteration() override;
    BOOL Execute() override;
    // Last set in backup mode: rebuilds the tables from their copies, or
    // drops the copies when the run was cancelled. FALSE when a table could
    // not be rebuilt.
    BOOL PostBenchmark() override;

    // Fills m_TableArray and the job's set number and number of sets;
    // returns the number of tables.
    int InitializeTables();
    void DropAllBackupTables();

    // "RowsPerCommit" of section "Settings": the default when absent or
    // below 1, at most the maximum.
    static int GetRowsPerCommit(int nDefault, int nMaximum);

    CZRVArray<KXString, KXString> m_TableArray;
    CZRVMap<KXString, int> m_BackupTableMap;

    KXString m_szTableName;
    BOOL m_bCreateBackup;
    BOOL m_bReloadLastBackup;

private:
    // Loads the set's rows of one table; FALSE after a failure or a cancel.
    BOOL LoadTable(const KXString& table, int nRowsPerBatch);
    BOOL SendBatch(class CTableLoader& loader, int nRows);
};
