// Inserts generated rows into a described replication table through one
// array INSERT: a bind per column, values from the columns' generators.
#pragma once

#include "Column.h"
#include "KXC_ORA8_Statement.h"
#include "KXRandom.h"
#include "KXString.h"
#include "ZRVCollections.h"

#include <oci.h>


class COracle8Driver;
class CXact;

class CTableLoader {
public:
    CTableLoader(COracle8Driver* pDriver, KXString name);
    ~CTableLoader();
    CTableLoader(const CTableLoader&) = delete;
    CTableLoader& operator=(const CTableLoader&) = delete;

    // Makes a bind of nRows rows for every column and seeds the loader's
    // random generator; FALSE (reported) when a column has a type the
    // loader cannot fill.
    BOOL Initialize(CColumns* pColumns, unsigned int nRows, long long nSeed);
    // Prepares the INSERT and binds every column.
    BOOL BindColumns();
    // The first row id the generators serve.
    void SetStartingRows(__int64 nRow);
    // Fills the next slot: generated values for every column after the
    // first, nID for the first (the ID column).
    BOOL MakeRecord(__int64 nID);
    // Sends exactly the rows made since the last send.
    BOOL SendRows(int nRows);

    KXString BuildSQL() const;
    OCIStmt* CreateStatment();
    void Cleanup();

    bool NeedSendRows(int n) const { return m_nRowsPerCommit > 0 && n % m_nRowsPerCommit == 0; }
    void SetTotalRows(__int64 n) { m_nTotalRows = n; }
    void SetAutoCommit(BOOL bAuto) { m_nCommitMode = bAuto ? OCI_COMMIT_ON_SUCCESS : OCI_DEFAULT; }
    BOOL IsAutoCommit() const { return m_nCommitMode == OCI_COMMIT_ON_SUCCESS; }
    CZRVArray<IBind*, IBind*>& GetBindArray() { return m_BindArray; }
    int GetRowIndex() const { return m_nRowIndex; }

    KXString m_strName;
    __int64 m_nTotalRows;
    __int64 m_nStartingRows;
    int m_nRowsPerCommit;
    int m_nRowIndex;
    int m_nNumberOfRows;
    ub4 m_nCommitMode;
    CColumns* m_pColumns;
    CRandGen m_RandGen;
    CZRVArray<IBind*, IBind*> m_BindArray;
    COracle8Driver* m_pDriver;

private:
    CKXOraStatement m_pInsertStmt;
};

// A seed for the loaders of one job: differs between users, jobs and
// successive calls, and from run to run.
long long RepLoaderSeed(const CXact& job);
