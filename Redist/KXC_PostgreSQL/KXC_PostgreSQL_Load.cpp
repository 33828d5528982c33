/*
 * Loads rows with COPY, one transaction per batch, committed together with the batch's progress.
 * SendRow opens the transaction and the COPY at the first line and gathers lines into pieces;
 * SendBatch sends the rest, ends the COPY, runs EndBatch and commits. m_bInTransaction and
 * m_bCopying carry the connection's state between these calls, so that a failure or AbortBatch
 * knows what to undo.
 */
#include "KXC_PostgreSQL_Load.h"

#include "CPostgreSQLDriver.h"
#include "KXC_PostgreSQL_DDL.h"

#include <algorithm>

namespace {

// The batch's lines are collected and sent in pieces of about this size,
// so the server reads them in few wake-ups.
const size_t kSendBytes = 256 * 1024;

}  // namespace

// Answers 1 with rows, 0 for an empty table and -1 when there is no driver or the query fails, so
// the result is not a plain boolean.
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
    : m_nDefaultRowsPerCommit(nRowsPerCommit), m_bInTransaction(false), m_bCopying(false), m_nBatchLines(0)
{
}

void CXact_LoadTableBaseEx_PostgreSQL::ReplaceCommaWithPeriod(std::string& text)
{
    std::replace(text.begin(), text.end(), ',', '.');
}

// Answers false in every case, so callers can return its result directly. Unlike RollBack, it
// rolls back without looking at m_bInTransaction.
bool CXact_LoadTableBaseEx_PostgreSQL::FailTransaction(CPostgreSQLDriver& driver, const wchar_t* lpContext)
{
    driver.HandleError(lpContext);
    m_Timer.Reset();
    m_bInTransaction = m_bCopying = false;
    m_szBatchData.clear();
    driver.RollBackTransaction();
    return false;
}

void CXact_LoadTableBaseEx_PostgreSQL::RollBack(CPostgreSQLDriver& driver)
{
    if (m_bInTransaction)
        driver.RollBackTransaction();
    m_bInTransaction = m_bCopying = false;
    m_szBatchData.clear();
}

int CXact_LoadTableBaseEx_PostgreSQL::Lines()
{
    // Closes a line the row left open, which would otherwise be missing from the count.
    m_szRowBuffer.Finish();
    return m_szRowBuffer.Lines();
}

bool CXact_LoadTableBaseEx_PostgreSQL::RowStartsBatch(int k)
{
    // With a limit of 100 and 98 lines in the batch, a row of 3 lines starts the next batch, while
    // one of 2 still fits. A row longer than the limit goes whole into an empty batch. At k 0 the
    // count is still the previous batch's, as SendRow resets it later.
    return k > 0 && m_nBatchLines > 0 && m_nBatchLines + Lines() > m_nDefaultRowsPerCommit;
}

bool CXact_LoadTableBaseEx_PostgreSQL::IsBatchFull(int k)
{
    (void)k;
    // Counts lines, not keys: keys that produce no line never fill a batch.
    return m_nBatchLines >= m_nDefaultRowsPerCommit;
}

bool CXact_LoadTableBaseEx_PostgreSQL::StartCopy(CPostgreSQLDriver& driver)
{
    if (m_bInTransaction) {
        if (!driver.StartCopyData(ProgressName()))
            return FailTransaction(driver, L"StartCopyData");
        m_bCopying = true;
        return true;
    }
    KXString sql;
    // BEGIN travels with the COPY, so opening the batch costs one round trip.
    sql.Format(L"BEGIN; COPY %s FROM STDIN DELIMITER ','", CPostgreSQLDriver::QuoteName(ProgressName()));
    PGconn* conn = driver.GetConnection();
    const kxpg::Result res = kxpg::Exec(conn, sql.ToChar().c_str());
    // Asked of the connection because BEGIN can succeed while COPY fails, for instance on a
    // missing table; that transaction still has to be rolled back below.
    m_bInTransaction = PQtransactionStatus(conn) != PQTRANS_IDLE;
    if (kxpg::Status(res) != PGRES_COPY_IN) {
        driver.HandleError(res.get(), L"StartCopyData failed");
        // The remaining results must be read before the connection accepts the rollback.
        driver.LoopResultUntilReturnNull();
        m_Timer.Reset();
        RollBack(driver);
        return false;
    }
    m_bCopying = true;
    return true;
}

bool CXact_LoadTableBaseEx_PostgreSQL::SendRow(int k)
{
    CPostgreSQLDriver& driver = *KXC_PostgreSQLDriver(*this);
    if (k == 0) {
        // The transaction opens with the batch's first line.
        m_bCopying = false;
        m_nBatchLines = 0;
    }
    const int lines = Lines();
    // A row without lines opens neither transaction nor COPY.
    if (lines == 0)
        return true;
    if (!m_bCopying && !StartCopy(driver))
        return false;
    m_szBatchData += m_szRowBuffer.GetLine();
    m_nBatchLines += lines;
    // Below 262144 bytes the lines just wait; SendBatch sends whatever is left.
    return m_szBatchData.size() < kSendBytes || SendData(driver);
}

bool CXact_LoadTableBaseEx_PostgreSQL::SendData(CPostgreSQLDriver& driver)
{
    if (m_szBatchData.empty())
        return true;
    const bool sent = driver.CopyData(&m_szBatchData[0]);
    // Emptied whether or not the send worked, so no piece goes out twice.
    m_szBatchData.clear();
    return sent || FailTransaction(driver, L"CopyData");
}

bool CXact_LoadTableBaseEx_PostgreSQL::SendBatch(int k, const CLoadBlock& block, int nLoaded, __int64 nTotal)
{
    CPostgreSQLDriver& driver = *KXC_PostgreSQLDriver(*this);
    if (m_bCopying) {
        if (!SendData(driver))
            return false;
        // Cleared before the COPY is ended, since no more data may follow even if that fails.
        m_bCopying = false;
        if (!driver.EndCopyData())
            return FailTransaction(driver, L"EndCopyData");
    }
    // Keys without lines still have the batch's further work in a
    // transaction with their progress.
    if (k > 0 && !m_bInTransaction) {
        if (!driver.BeginTransaction()) {
            Error(L"Unable to start transaction.");
            m_Timer.Reset();
            return false;
        }
        m_bInTransaction = true;
    }
    // Runs after the COPY has ended, because the connection takes no other statement during one,
    // and before the commit, so its work stands or falls with the rows.
    if (!EndBatch(driver)) {
        m_Timer.Reset();
        RollBack(driver);
        return false;
    }
    const KXString name = ProgressName();
    if (!m_bInTransaction) {
        // Nothing sent: the progress alone, one statement.
        if (m_LoadProgressManager.UpdateProgress(name, block.m_nVersion, block.m_nSetNumber, block.m_nBlockID, nLoaded,
                                                 nTotal))
            return true;
        m_Timer.Reset();
        return false;
    }
    // Cleared ahead of the commit: a failed commit is rolled back right below, and a later
    // AbortBatch must not do it again.
    m_bInTransaction = false;
    if (m_LoadProgressManager.CommitProgress(name, block.m_nVersion, block.m_nSetNumber, block.m_nBlockID, nLoaded,
                                             nTotal))
        return true;
    // Reported; what the transaction sent goes.
    m_Timer.Reset();
    driver.RollBackTransaction();
    return false;
}

void CXact_LoadTableBaseEx_PostgreSQL::AbortBatch(int k, bool bCancelled)
{
    (void)k;
    (void)bCancelled;
    CPostgreSQLDriver* driver = KXC_PostgreSQLDriver(*this);
    if (driver)
        RollBack(*driver);
    // Repeated for the case without a driver, so that the next batch still starts from a clear
    // state.
    m_bInTransaction = m_bCopying = false;
    m_szBatchData.clear();
}
