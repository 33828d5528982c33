/*
 * Holds what the five transactions share, from preparing in PreBenchmark to cleaning up in
 * PostBenchmark. The step methods forward to m_Transaction, which tracks the database transaction,
 * and add the timer: a step that ended the transaction ends the timer with zero counts, and only a
 * successful Commit reports the rows and bytes gathered.
 */
#include "KXCoreStatics.h"

#include "CTPCC_Tran_PostgreSQL.h"

#include "CPostgreSQLBenchmarkPropertyManager.h"
#include "CPostgreSQLDriver.h"
#include "KXBenchmark.h"
#include "KXC_LoadedScale.h"
#include "KXC_PostgreSQL_DDL.h"
#include "TPCC_JobIDs.h"
#include "TPCC_Schema.h"

#include <cstring>

// ---------------------------------------------------------------------------
// The jobs' base

CTPCC_Tran_Base_PostgreSQL::CTPCC_Tran_Base_PostgreSQL(int nPosition)
    : m_nRows(0), m_nBytes(0), m_lTotalWarehouses(0), m_bMultipleWarehouses(FALSE), m_pPG(nullptr)
{
    TPCC_SetUpTransaction(*this, nPosition);
}

BOOL CTPCC_Tran_Base_PostgreSQL::PreBenchmark()
{
    m_pPG = KXC_PostgreSQLDriver(*this);
    if (!m_pPG || !KXC_LoadedScaleFits<CPostgreSQLBenchmarkPropertyManager>(*this, KXC_SCALE_RUN))
        return FALSE;
    m_Transaction.SetDriver(m_pPG, m_szXactName);
    KXString error;
    // Without a benchmark the scale is 0, and SetUp decides on it.
    const double scale = m_pBenchmark ? m_pBenchmark->GetBenchmarkScale() : 0.0;
    if (!m_Inputs.SetUp(scale, m_nUserID, m_nMaxUserLoad, CTPCCInputs::PER_USER, error)) {
        m_pPG->HandleErrorMsg(error, FALSE);
        return FALSE;
    }
    m_lTotalWarehouses = m_Inputs.GetWarehouses();
    m_bMultipleWarehouses = m_lTotalWarehouses > 1;
    // Comes last because Prepare dereferences m_pPG.
    return PrepareStatements();
}

BOOL CTPCC_Tran_Base_PostgreSQL::PostBenchmark()
{
    // Ends the transaction while its statements still exist.
    m_Transaction.Finish();
    m_Statements.Clear();
    return TRUE;
}

BOOL CTPCC_Tran_Base_PostgreSQL::Prepare(CStatement*& slot, const char* szSQL,
                                         std::initializer_list<KXC_PG_PARAM> params, const wchar_t* szPrepError)
{
    return m_Statements.Prepare(*m_pPG, slot, szSQL, params, szPrepError) ? TRUE : FALSE;
}

bool CTPCC_Tran_Base_PostgreSQL::Failed()
{
    // After pStatement's own failure the transaction is still open, so the timer runs on until the
    // caller's Fail ends both.
    if (m_Transaction.Ended())
        m_Timer.SetEndTime(0, 0);
    return false;
}

BOOL CTPCC_Tran_Base_PostgreSQL::Begin() { return m_Transaction.Begin() ? TRUE : Failed(); }

bool CTPCC_Tran_Base_PostgreSQL::Read(CStatement* pStatement, kxpg::Result* pResult)
{
    return m_Transaction.Read(pStatement, pResult) || Failed();
}

bool CTPCC_Tran_Base_PostgreSQL::ReadSent() { return m_Transaction.ReadSent() || Failed(); }

void CTPCC_Tran_Base_PostgreSQL::RollBack()
{
    m_Transaction.RollBack();
    m_Timer.SetEndTime(0, 0);
}

BOOL CTPCC_Tran_Base_PostgreSQL::Fail(const wchar_t* szError)
{
    // Lets a caller return Fail() after any failed Read: when the transaction has already ended,
    // the timer was ended with it, and neither is ended twice.
    if (m_Transaction.Ended())
        return FALSE;
    m_Transaction.Fail(szError);
    m_Timer.SetEndTime(0, 0);
    return FALSE;
}

BOOL CTPCC_Tran_Base_PostgreSQL::Commit()
{
    const bool committed = m_Transaction.Commit();
    // A failed commit reports zeros, whatever the run had counted.
    m_Timer.SetEndTime(committed ? m_nRows : 0, committed ? m_nBytes : 0);
    return committed ? TRUE : FALSE;
}

void CTPCC_Tran_Base_PostgreSQL::Warn(const KXString& text) { m_pPG->HandleWarningMsg(text, FALSE); }

// The class records of the five transactions, registered here in id order.
#define TPCC_PG_IMPLEMENT_TRANSACTION(name, n) \
    wxIMPLEMENT_DYNAMIC_CLASS(CXact_Tran_##name##_PostgreSQL, CXact);
TPCC_PG_TRANSACTIONS(TPCC_PG_IMPLEMENT_TRANSACTION)
