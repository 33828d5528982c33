/*
 * Supplies the Oracle steps behind the shared block loader: opening the INSERT, sending a batch,
 * aborting and closing. OpenLoad prepares one statement and has the derived class bind its column
 * arrays, and SendBatch executes that statement again for every batch that has rows. The array
 * insert, the child rows and the progress record form one transaction, and a failure in any of
 * them rolls all of them back.
 */
#include "KXC_ORA8_Load.h"

#include "COracle8Driver.h"
#include "KXConfig.h"

int COraLoadProgressManager::HasRows(const KXString& strTableName)
{
    if (!HasDriver())
        return -1;
    KXString sql;
    // ROWNUM < 2 lets the server stop at the first row, so the check stays cheap on a large table.
    sql.Format(L"SELECT 1 FROM %s WHERE ROWNUM < 2", Name(strTableName));
    Rows rows;
    if (!Query(sql, rows, 1))
        return -1;
    return rows.empty() ? 0 : 1;
}

bool CXact_LoadTableBase_ORA8::HasDialectDriver() { return KXC_OracleDriver(*this) != nullptr; }

BOOL CXact_LoadTableBase_ORA8::TableExist(const KXString& strTableName)
{
    COracle8Driver* driver = KXC_OracleDriver(*this);
    return driver && driver->TableExist(strTableName);
}

BOOL CXact_LoadTableBase_ORA8::ChangeTableName(const KXString& strTableName, BOOL bToBackup)
{
    COracle8Driver* driver = KXC_OracleDriver(*this);
    return driver && driver->ChangeTableName(strTableName, bToBackup);
}

int CXact_LoadTableBase_ORA8::GetRowsPerCommit(int nDefault, int nMaximum)
{
    // With a default of 100 and a maximum of 1000, a setting of 5000 gives 1000, 250 stays 250 and
    // 0 gives 100. The default that replaces a value below 1 is not capped, so callers must pass
    // one within 1..nMaximum.
    const int rows = KXGetConfig()->GetProfileInt(L"Settings", L"RowsPerCommit", nDefault);
    if (rows > nMaximum)
        return nMaximum;
    return rows < 1 ? nDefault : rows;
}

CXact_LoadTableBaseEx_ORA8::CXact_LoadTableBaseEx_ORA8(int nDefaultRowsPerCommit, int nMaxRowsPerCommit)
    : m_nDefaultRowsPerCommit(nDefaultRowsPerCommit), m_nMaxRowsPerCommit(nMaxRowsPerCommit), m_nRowsPerCommit(0)
{
}

int CXact_LoadTableBaseEx_ORA8::RowsPerCommit()
{
    if (m_nRowsPerCommit < 1)
        m_nRowsPerCommit = GetRowsPerCommit(m_nDefaultRowsPerCommit, m_nMaxRowsPerCommit);
    return m_nRowsPerCommit;
}

BOOL CXact_LoadTableBaseEx_ORA8::Cleanup()
{
    m_pStmt.Free();
    // Zero makes the next load read the setting again.
    m_nRowsPerCommit = 0;
    return TRUE;
}

bool CXact_LoadTableBaseEx_ORA8::OpenLoad()
{
    COracle8Driver& driver = *KXC_OracleDriver(*this);
    RowsPerCommit();
    sword status = m_pStmt.Allocate(driver);
    if (!KXC_OraFailed(status))
        status = m_pStmt.Prepare(KXC_OraText(LoadSQL()));
    if (KXC_OraFailed(status)) {
        m_Timer.SetEndTime(m_nRows, m_nBytes);
        KXC_OraReportFailure(driver, nullptr, status);
        Cleanup();
        return false;
    }
    // BindColumns reports its own failure, so only the handle and the row count are given back
    // here.
    if (!BindColumns(m_pStmt.Get())) {
        Cleanup();
        return false;
    }
    return true;
}

bool CXact_LoadTableBaseEx_ORA8::SendBatch(int k, const CLoadBlock& block, int nLoaded, __int64 nTotal)
{
    COracle8Driver& driver = *KXC_OracleDriver(*this);
    // With k at 0 no insert is sent, but the progress is still recorded. Otherwise k is the
    // iteration count, so elements 0 to k - 1 of the bound arrays are sent.
    if (k > 0) {
        const sword status = m_pStmt.Execute(static_cast<ub4>(k), 0, OCI_DEFAULT);
        if (KXC_OraFailed(status)) {
            m_Timer.Reset();
            KXC_OraReportFailure(driver, nullptr, status);
            OCITransRollback(driver.m_pSvcCtx, driver.m_pError, OCI_DEFAULT);
            return false;
        }
        if (!SendChildRows()) {
            m_Timer.Reset();
            OCITransRollback(driver.m_pSvcCtx, driver.m_pError, OCI_DEFAULT);
            return false;
        }
    }
    // Commits the rows with their progress.
    if (!m_LoadProgressManager.UpdateProgress(ProgressName(), block.m_nVersion, block.m_nSetNumber, block.m_nBlockID,
                                              nLoaded, nTotal)) {
        OCITransRollback(driver.m_pSvcCtx, driver.m_pError, OCI_DEFAULT);
        m_Timer.Reset();
        return false;
    }
    return true;
}

void CXact_LoadTableBaseEx_ORA8::AbortBatch(int k, bool bCancelled)
{
    (void)k;
    // The open batch is only in the arrays; what was executed is committed.
    COracle8Driver* driver = KXC_OracleDriver(*this);
    if (driver && bCancelled)
        OCIBreak(driver->m_pSvcCtx, driver->m_pError);
}
