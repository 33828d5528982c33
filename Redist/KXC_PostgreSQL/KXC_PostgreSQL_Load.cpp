#include "KXC_PostgreSQL_Load.h"

#include "CPostgreSQLDriver.h"
#include "KXC_PostgreSQL_DDL.h"

#include <algorithm>

int CPostgreSQLLoadProgressManager::HasRows(const KXString& strTableName)
{
    if (!HasDriver())
        return -1;
    KXString sql;
    sql.Format(L"SELECT 1 FROM %s LIMIT 1", Name(strTableName));
    Rows rows;
    if (!Query(sql, rows, 1))
        return -1;
    return rows.empty() ? 0 : 1;
}

bool CXact_LoadTableBase_PostgreSQL::HasDialectDriver() { return KXC_PostgreSQLDriver(*this) != nullptr; }

BOOL CXact_LoadTableBase_PostgreSQL::TableExist(const KXString& strTableName)
{
    CPostgreSQLDriver* driver = KXC_PostgreSQLDriver(*this);
    return driver && driver->TableExist(strTableName);
}

BOOL CXact_LoadTableBase_PostgreSQL::ChangeTableName(const KXString& strTableName, BOOL bToBackup)
{
    CPostgreSQLDriver* driver = KXC_PostgreSQLDriver(*this);
    return driver && driver->ChangeTableName(strTableName, bToBackup);
}

CXact_LoadTableBaseEx_PostgreSQL::CXact_LoadTableBaseEx_PostgreSQL(int nRowsPerCommit)
    : m_nDefaultRowsPerCommit(nRowsPerCommit), m_bCopying(false), m_nBatchLines(0)
{
}

void CXact_LoadTableBaseEx_PostgreSQL::ReplaceCommaWithPeriod(std::string& text)
{
    std::replace(text.begin(), text.end(), ',', '.');
}

bool CXact_LoadTableBaseEx_PostgreSQL::FailTransaction(CPostgreSQLDriver& driver, const wchar_t* lpContext)
{
    driver.HandleError(lpContext);
    m_Timer.Reset();
    driver.RollBackTransaction();
    return false;
}

int CXact_LoadTableBaseEx_PostgreSQL::Lines()
{
    m_szRowBuffer.Finish();
    return m_szRowBuffer.Lines();
}

bool CXact_LoadTableBaseEx_PostgreSQL::RowStartsBatch(int k)
{
    return k > 0 && m_nBatchLines > 0 && m_nBatchLines + Lines() > m_nDefaultRowsPerCommit;
}

bool CXact_LoadTableBaseEx_PostgreSQL::IsBatchFull(int k)
{
    (void)k;
    return m_nBatchLines >= m_nDefaultRowsPerCommit;
}

bool CXact_LoadTableBaseEx_PostgreSQL::SendRow(int k)
{
    CPostgreSQLDriver& driver = *KXC_PostgreSQLDriver(*this);
    if (k == 0) {
        if (!driver.BeginTransaction()) {
            Error(L"Unable to start transaction.");
            return false;
        }
        m_bCopying = false;
        m_nBatchLines = 0;
    }
    const int lines = Lines();
    if (lines == 0)
        return true;
    if (!m_bCopying) {
        if (!driver.StartCopyData(ProgressName()))
            return FailTransaction(driver, L"StartCopyData");
        m_bCopying = true;
    }
    if (!driver.CopyData(m_szRowBuffer.Data()))
        return FailTransaction(driver, L"CopyData");
    m_nBatchLines += lines;
    return true;
}

bool CXact_LoadTableBaseEx_PostgreSQL::SendBatch(int k, const CLoadBlock& block, int nLoaded, __int64 nTotal)
{
    (void)k;
    CPostgreSQLDriver& driver = *KXC_PostgreSQLDriver(*this);
    if (m_bCopying) {
        m_bCopying = false;
        if (!driver.EndCopyData())
            return FailTransaction(driver, L"EndCopyData");
    }
    if (!EndBatch(driver)) {
        m_Timer.Reset();
        driver.RollBackTransaction();
        return false;
    }
    if (!m_LoadProgressManager.UpdateProgress(ProgressName(), block.m_nVersion, block.m_nSetNumber, block.m_nBlockID,
                                              nLoaded, nTotal))
        return FailTransaction(driver, L"UpdateProgress");
    if (!driver.CommitTransaction())
        return FailTransaction(driver, L"CommitTransaction");
    return true;
}

void CXact_LoadTableBaseEx_PostgreSQL::AbortBatch(int k, bool bCancelled)
{
    (void)bCancelled;
    CPostgreSQLDriver* driver = KXC_PostgreSQLDriver(*this);
    m_bCopying = false;
    if (driver && k > 0)
        driver->RollBackTransaction();
}
