#include "KXCoreStatics.h"

#include "CTPCC_Tran_PostgreSQL.h"

#include "CPostgreSQLDriver.h"
#include "KXBenchmark.h"
#include "KXC_PostgreSQL_DDL.h"
#include "TPCC_JobIDs.h"
#include "TPCC_Schema.h"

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
    if (!m_pPG)
        return FALSE;
    KXString error;
    const double scale = m_pBenchmark ? m_pBenchmark->GetBenchmarkScale() : 0.0;
    if (!m_Inputs.SetUp(scale, m_nUserID, m_nMaxUserLoad, CTPCCInputs::PER_USER, error)) {
        m_pPG->HandleErrorMsg(error, FALSE);
        return FALSE;
    }
    m_lTotalWarehouses = m_Inputs.GetWarehouses();
    m_bMultipleWarehouses = m_lTotalWarehouses > 1;
    return PrepareStatements();
}

BOOL CTPCC_Tran_Base_PostgreSQL::PostBenchmark()
{
    m_Statements.Clear();
    return TRUE;
}

BOOL CTPCC_Tran_Base_PostgreSQL::Prepare(CStatement*& slot, const char* szSQL,
                                         std::initializer_list<KXC_PG_PARAM> params, const wchar_t* szPrepError)
{
    return m_Statements.Prepare(*m_pPG, slot, szSQL, params, szPrepError) ? TRUE : FALSE;
}

BOOL CTPCC_Tran_Base_PostgreSQL::Begin()
{
    if (m_pPG && m_pPG->BeginTransaction())
        return TRUE;
    KXString text;
    text.Format(L"%s: the database transaction could not begin.", m_szXactName);
    if (m_pPG)
        m_pPG->HandleErrorMsg(text, FALSE);
    m_Timer.SetEndTime(0, 0);
    return FALSE;
}

bool CTPCC_Tran_Base_PostgreSQL::Run(CStatement* pStatement) { return pStatement && pStatement->Execute(); }

void CTPCC_Tran_Base_PostgreSQL::RollBack()
{
    m_pPG->RollBackTransaction();
    m_Timer.SetEndTime(0, 0);
}

BOOL CTPCC_Tran_Base_PostgreSQL::Fail(const wchar_t* szError)
{
    if (szError)
        m_pPG->HandleErrorMsg(szError, FALSE);
    RollBack();
    return FALSE;
}

BOOL CTPCC_Tran_Base_PostgreSQL::Commit()
{
    if (!m_pPG->CommitTransaction()) {
        m_Timer.SetEndTime(0, 0);
        return FALSE;
    }
    m_Timer.SetEndTime(m_nRows, m_nBytes);
    return TRUE;
}

void CTPCC_Tran_Base_PostgreSQL::Warn(const KXString& text) { m_pPG->HandleWarningMsg(text, FALSE); }

// The class records of the five transactions, registered here in id order.
#define TPCC_PG_IMPLEMENT_TRANSACTION(name, n) \
    wxIMPLEMENT_DYNAMIC_CLASS(CXact_Tran_##name##_PostgreSQL, CXact);
TPCC_PG_TRANSACTIONS(TPCC_PG_IMPLEMENT_TRANSACTION)
