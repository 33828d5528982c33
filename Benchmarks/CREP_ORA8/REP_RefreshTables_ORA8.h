// The jobs that put the replication schema back into its loaded state
// between runs: rows above the loaded ids deleted (or the tables emptied),
// the properties brought up to date, the id sequence made anew.
#pragma once

#include "KXXact.h"
#include "RepOracle.h"

class CREP_Refresh_Base : public CXact {
    wxDECLARE_DYNAMIC_CLASS(CREP_Refresh_Base);

public:
    CREP_Refresh_Base();

    // Refreshes m_strTableName: TRUNCATE when the kept range starts at 0,
    // else DELETE batches of ids above the range until a batch falls short.
    BOOL Execute() override;
    // Frees the statement handle.
    BOOL PostBenchmark() override;
    // The kept id range (from, to]; the base has none (0).
    virtual BOOL GetRowInfo(__int64& from, __int64& to);

    // Runs one statement with commit on success; the rows it processed, or
    // -1 after a reported failure.
    int Execute(const KXString& sql);

    KXString m_strSQL;
    KXString m_strTableName;
    int m_iRowsPerBatch;

private:
    CKXOraStatement m_pstmt;
};

class CREP_RefreshTable_ORA8 : public CREP_Refresh_Base {
    wxDECLARE_DYNAMIC_CLASS(CREP_RefreshTable_ORA8);

public:
    CREP_RefreshTable_ORA8();

    // The user's tables: u, u + W, u + 2W, ... up to the number of tables
    // (W the job's weight); in backup mode with the second attribute set,
    // the backup copies of those that have one.
    BOOL PreBenchmark() override;
    // Refreshes each table after removing its load progress, so the next
    // load counts the kept rows as loaded and makes the removed ones again.
    BOOL Execute() override;
    BOOL GetRowInfo(__int64& from, __int64& to) override;

    CZRVStringArray m_TableArray;

private:
    BOOL ForgetLoadProgress(const KXString& name);
};

class CREP_Refresh_Properties_Table : public CREP_Refresh_Base {
    wxDECLARE_DYNAMIC_CLASS(CREP_Refresh_Properties_Table);

public:
    CREP_Refresh_Properties_Table();
    BOOL Execute() override;
};

class CREP_Refresh_Sequence : public CREP_Refresh_Base {
    wxDECLARE_DYNAMIC_CLASS(CREP_Refresh_Sequence);

public:
    CREP_Refresh_Sequence();
    BOOL Execute() override;
};
