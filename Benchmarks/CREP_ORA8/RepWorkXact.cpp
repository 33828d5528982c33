/*
 * Runs one literal data change for a transaction job and times it. PrepareRun comes first, since
 * it sets the table count and the statement handle that the later steps use. ExecuteChange then
 * has BuildSQL pick a row and write the text, RunChange commits it, and Changed lets the job
 * update the remembered rows.
 */
#include "RepWorkXact.h"

#include "CREP_ORA8.h"

BOOL CRepWorkXact::PostBenchmark()
{
    Cleanup();
    return CXact::PostBenchmark();
}

COracle8Driver* CRepWorkXact::PrepareRun(const wchar_t* szContext, int nSeedOffset)
{
    m_nNumberOfTables = GetRepBenchmarkProperties().GetTableNumber();
    COracle8Driver* driver = KXC_OracleDriver(*this);
    if (!driver)
        return nullptr;
    if (!m_pStmt.IsSet()) {
        const sword status = m_pStmt.Allocate(*driver);
        if (KXC_OraFailed(status)) {
            m_pStmt.Free();
            driver->HandleError(status, driver->m_pError, szContext, 0, 0);
            return nullptr;
        }
    }
    // Insert, update and delete pass offsets 1, 2 and 3, so user 5 seeds them with 6, 7 and 8.
    // Each job of a user gets its own draws, and a later run repeats them.
    GetRandomGenerator().Seed(static_cast<unsigned int>(GetUserID() + nSeedOffset));
    return driver;
}

long long CRepWorkXact::RunChange(COracle8Driver& driver, const KXString& sql, const wchar_t* szPrepareContext)
{
    sword status = m_pStmt.Prepare(KXC_OraText(sql));
    if (KXC_OraFailed(status)) {
        driver.HandleError(status, driver.m_pError, szPrepareContext, 0, 0);
        return -1;
    }
    status = m_pStmt.Execute(1, 0, OCI_COMMIT_ON_SUCCESS);
    if (KXC_OraFailed(status)) {
        rep::Report(driver, status);
        return -1;
    }
    const long long rows = rep::RowCount(m_pStmt);
    if (rows < 0)
        driver.HandleErrorMsg(L"Unable to read the number of rows the statement changed.");
    return rows;
}

bool CRepWorkXact::ChooseRow(bool bRemembered)
{
    CREP_ORA8* benchmark = CREP_ORA8::Of(*this);
    __int64 table = 0, row = 0;
    if (bRemembered && benchmark && benchmark->m_MapTableNumToRowID.GetFirst(table, row)) {
        m_nTableID = table;
        m_nRowID = row;
        return true;
    }
    m_nTableID = GetRandomGenerator().GetRandomInt(1, m_nNumberOfTables);
    // The cast drops the fraction before multiplying: scale 2.7 gives ids 1 to 2000.
    m_nRowID = GetRandomGenerator().GetRandomInt(1, static_cast<int>(m_BenchmarkProperties.GetScale()) * 1000);
    return false;
}

BOOL CRepWorkXact::ExecuteChange(const wchar_t* szPrepareContext)
{
    COracle8Driver* driver = KXC_OracleDriver(*this);
    if (!driver)
        return FALSE;
    GetTimer().SetStartTime();
    long long rows = 0;
    if (CREP_ORA8* benchmark = CREP_ORA8::Of(*this)) {
        // Runs inside the timed span, so what an override does to build its text counts up to the
        // response time.
        BuildSQL();
        if (!m_szSQL.IsEmpty()) {
            GetTimer().SetResponseTime();
            rows = RunChange(*driver, m_szSQL, szPrepareContext);
        }
        // Zero changed rows is a success; only an empty text or -1 ends the job here.
        if (m_szSQL.IsEmpty() || rows < 0) {
            GetTimer().SetEndTime(0, 0);
            return FALSE;
        }
        Changed(*benchmark);
    }
    GetTimer().SetEndTime(rows, 0);
    return TRUE;
}
