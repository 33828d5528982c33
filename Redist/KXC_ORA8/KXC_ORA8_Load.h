// Bases of the load jobs of the Oracle plug-ins: the shared backup courses
// and block claims (KXC_LoadTable.h) with Oracle's tables, and the block
// loader that sends its rows as array inserts. Each array execution runs
// without commit; the progress update that follows it commits on the same
// connection, so rows and progress become durable together.
#pragma once

#include "COraBenchmarkLoadProgressManager.h"
#include "COraBenchmarkPropertyManager.h"
#include "KXC_LoadTable.h"
#include "KXC_ORA8_Statement.h"

// The driver's load-progress manager with the check the last set's
// preparation needs.
class COraLoadProgressManager : public COraBenchmarkLoadProgressManager {
public:
    // 1 when the table holds a row, 0 when it is empty, -1 on failure.
    int HasRows(const KXString& strTableName);
};

class CXact_LoadTableBase_ORA8 : public CKXC_LoadTableBase {
public:
    CXact_LoadTableBase_ORA8() {}

    // "RowsPerCommit" of section "Settings": nDefault when it is absent or
    // below 1, at most nMaximum.
    static int GetRowsPerCommit(int nDefault, int nMaximum);

protected:
    bool HasDialectDriver() override;
    BOOL TableExist(const KXString& strTableName) override;
    BOOL ChangeTableName(const KXString& strTableName, BOOL bToBackup) override;
};

class CXact_LoadTableBaseEx_ORA8 : public CXact_LoadTableBase_ORA8 {
public:
    // Rows per array execution: nDefaultRowsPerCommit unless the setting
    // "RowsPerCommit" of section "Settings" gives another; at most
    // nMaxRowsPerCommit, the rows of the derived class's arrays.
    CXact_LoadTableBaseEx_ORA8(int nDefaultRowsPerCommit, int nMaxRowsPerCommit);

    BOOL PreBenchmark() override { return BlockPreBenchmark(); }
    BOOL PreIteration() override { return BlockPreIteration(); }
    // Claims blocks and inserts their rows in array executions; 1 when the
    // load ended normally or the table was restored from its backup.
    BOOL Execute() override { return BlockExecute(); }
    BOOL PostBenchmark() override { return BlockPostBenchmark(); }

    // Makes row nKey into element nRowIndex of every column array; 0 when
    // no row could be made.
    BOOL SetRowData(int nRowIndex, __int64 nKey) override = 0;
    // Binds every placeholder of the INSERT to its column array; 0 on
    // failure (reported).
    virtual BOOL BindColumns(OCIStmt* pStmt) = 0;
    BOOL InitializeDataSet(double fScale) override = 0;
    // Frees the INSERT's statement and ends the load's rows per commit; 1.
    virtual BOOL Cleanup();

    // The rows per execution of this load, kept within
    // 1..m_nMaxRowsPerCommit: read from the configuration once, by the
    // load's first call (the configuration is not asked per row), and kept
    // until Cleanup ends the load.
    int RowsPerCommit();

    const int m_nDefaultRowsPerCommit;
    const int m_nMaxRowsPerCommit;
    CKXOraStatement m_pStmt;
    COraLoadProgressManager m_LoadProgressManager;
    COraBenchmarkPropertyManager m_PropertyManager;

private:
    int m_nRowsPerCommit;           // 0 when no load has read it

protected:
    CBenchmarkLoadProgressManager* LoadProgress() override { return &m_LoadProgressManager; }
    CBenchmarkPropertyManager* LoadProperties() override { return &m_PropertyManager; }
    int HasRows(const KXString& strTableName) override { return m_LoadProgressManager.HasRows(strTableName); }
    int BatchRows() override { return RowsPerCommit(); }
    bool OpenLoad() override;
    void CloseLoad() override { Cleanup(); }
    bool SendBatch(int k, const CLoadBlock& block, int nLoaded, __int64 nTotal) override;
    // After the batch's array insert and before its progress update, in the
    // same transaction: rows of other tables that belong to the batch.
    // false on a failure (reported); the batch is then rolled back.
    virtual bool SendChildRows() { return true; }
    void AbortBatch(int k, bool bCancelled) override;
    bool RecordsFullBlocks() override { return true; }
};
