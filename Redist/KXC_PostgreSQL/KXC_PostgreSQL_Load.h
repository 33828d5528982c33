// Bases of the load jobs of the PostgreSQL plug-ins: the shared backup
// courses and block claims (KXC_LoadTable.h) with PostgreSQL's tables, and
// the block loader that sends its rows as COPY lines, each transaction of at
// most m_nDefaultRowsPerCommit lines of one block committed with the block's
// progress. A key makes one line, or none or several (the lines of a key stay
// in one transaction); a block's progress counts keys, the running total
// lines. A batch costs three round trips: "BEGIN; COPY", the end of the
// COPY, and the progress with COMMIT.
#pragma once

#include "CPostgreSQLBenchmarkLoadProgressManager.h"
#include "CPostgreSQLBenchmarkPropertyManager.h"
#include "KXC_CopyLine.h"
#include "KXC_LoadTable.h"

#include <string>

class CPostgreSQLDriver;

// The driver's load-progress manager with the check the last set's
// preparation needs.
class CPostgreSQLLoadProgressManager : public CPostgreSQLBenchmarkLoadProgressManager {
public:
    // 1 when the table holds a row, 0 when it is empty, -1 on failure.
    int HasRows(const KXString& strTableName);
};

class CXact_LoadTableBase_PostgreSQL : public CKXC_LoadTableBase {
public:
    CXact_LoadTableBase_PostgreSQL() {}

protected:
    bool HasDialectDriver() override;
    BOOL TableExist(const KXString& strTableName) override;
    BOOL ChangeTableName(const KXString& strTableName, BOOL bToBackup) override;
};

class CXact_LoadTableBaseEx_PostgreSQL : public CXact_LoadTableBase_PostgreSQL {
public:
    // nRowsPerCommit: rows per COPY transaction.
    explicit CXact_LoadTableBaseEx_PostgreSQL(int nRowsPerCommit);

    // Binds the managers; a set that loads notes the highest version
    // recorded so far.
    BOOL PreBenchmark() override { return BlockPreBenchmark(); }
    BOOL PreIteration() override { return BlockPreIteration(); }
    // Claims blocks and sends their rows as COPY lines. 0 on failure or
    // cancellation.
    BOOL Execute() override { return BlockExecute(); }
    BOOL PostBenchmark() override { return BlockPostBenchmark(); }

    // Makes row nKey and writes its lines into m_szRowBuffer: usually one,
    // none when the key has no row, several when it has several (each but
    // the last ended with End()). 0 when no row could be made. nRowIndex:
    // the keys already in the open transaction.
    BOOL SetRowData(int nRowIndex, __int64 nKey) override = 0;
    // Chooses m_pTable in the benchmark's data set, sets the scale and
    // resets the generator; 0 when that is not possible.
    BOOL InitializeDataSet(double fScale) override = 0;

    // Every comma of text becomes a period.
    static void ReplaceCommaWithPeriod(std::string& text);

    const int m_nDefaultRowsPerCommit;
    CPostgreSQLLoadProgressManager m_LoadProgressManager;
    CPostgreSQLBenchmarkPropertyManager m_PropertyManager;
    CCopyLine m_szRowBuffer;

protected:
    CBenchmarkLoadProgressManager* LoadProgress() override { return &m_LoadProgressManager; }
    CBenchmarkPropertyManager* LoadProperties() override { return &m_PropertyManager; }
    int HasRows(const KXString& strTableName) override { return m_LoadProgressManager.HasRows(strTableName); }
    int BatchRows() override { return m_nDefaultRowsPerCommit; }
    void BeforeRow() override { m_szRowBuffer.Clear(); }
    bool SendRow(int k) override;
    __int64 RowBytes() override { return static_cast<__int64>(m_szRowBuffer.GetLine().size()); }
    int RowCount() override { return Lines(); }
    bool RowStartsBatch(int k) override;
    bool IsBatchFull(int k) override;
    bool SendBatch(int k, const CLoadBlock& block, int nLoaded, __int64 nTotal) override;
    void AbortBatch(int k, bool bCancelled) override;
    // In the open transaction, after its COPY stream ended and before the
    // block's progress is recorded: the transaction's further work. FALSE
    // (reported) rolls the transaction back and fails the load.
    virtual BOOL EndBatch(CPostgreSQLDriver& driver)
    {
        (void)driver;
        return TRUE;
    }
    // Reports the context with the connection's message, rolls back.
    bool FailTransaction(CPostgreSQLDriver& driver, const wchar_t* lpContext);

private:
    // The lines of the key just made.
    int Lines();
    // Opens the COPY stream, with the batch's transaction when none is open
    // ("BEGIN; COPY ..." in one round trip).
    bool StartCopy(CPostgreSQLDriver& driver);
    // Rolls the open transaction back, if there is one.
    void RollBack(CPostgreSQLDriver& driver);
    // Sends the lines collected so far into the COPY stream; a failure is
    // reported and rolls back.
    bool SendData(CPostgreSQLDriver& driver);

    bool m_bInTransaction;  // the batch's transaction is open
    bool m_bCopying;        // the open transaction's COPY stream is open
    int m_nBatchLines;      // lines sent in the open transaction
    std::string m_szBatchData;  // lines made, not sent yet
};
