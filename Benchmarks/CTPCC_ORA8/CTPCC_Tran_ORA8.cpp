/*
 * Holds the steps the transaction jobs share, from finding the driver to ending a run.
 * PreBenchmark must come first: it sets m_pOra, which the helpers below dereference unchecked, and
 * then lets the derived class prepare its statements. During a run, failures pass through Report;
 * Fail also rolls back, while Stop leaves the transaction alone.
 */
#include "KXCoreStatics.h"

#include "CTPCC_Tran_ORA8.h"

#include "COraBenchmarkPropertyManager.h"
#include "COracle8Driver.h"
#include "KXBenchmark.h"
#include "KXC_LoadedScale.h"
#include "TPCC_Schema.h"

#include <cstdio>

namespace {

const int kNoDataFound = 1403;

}  // namespace

CTPCC_Tran_Base_ORA8::CTPCC_Tran_Base_ORA8(int nPosition) : m_nRows(0), m_nBytes(0), m_pOra(nullptr)
{
    TPCC_SetUpTransaction(*this, nPosition);
}

BOOL CTPCC_Tran_Base_ORA8::PreBenchmark()
{
    m_pOra = KXC_OracleDriver(*this);
    if (!m_pOra || !KXC_LoadedScaleFits<COraBenchmarkPropertyManager>(*this, KXC_SCALE_RUN))
        return FALSE;
    KXString error;
    const double scale = m_pBenchmark ? m_pBenchmark->GetBenchmarkScale() : 0.0;
    if (!m_Inputs.SetUp(scale, m_nUserID, m_nMaxUserLoad, CTPCCInputs::SLICED, error)) {
        m_pOra->HandleErrorMsg(error, FALSE);
        return FALSE;
    }
    // Last, because allocating the statements needs the driver found above.
    return PrepareStatements();
}

BOOL CTPCC_Tran_Base_ORA8::PostBenchmark()
{
    FreeStatements();
    return TRUE;
}

void CTPCC_Tran_Base_ORA8::Report(const wchar_t* szError, sword status)
{
    KXC_OraReportFailure(*m_pOra, szError, status);
}

bool CTPCC_Tran_Base_ORA8::Prepare(CKXOraStatement& stmt, const std::string& text, const wchar_t* szAlloc,
                                   const wchar_t* szPrepare)
{
    sword status = stmt.Allocate(*m_pOra);
    if (KXC_OraFailed(status)) {
        Report(szAlloc, status);
        return false;
    }
    status = stmt.Prepare(text);
    if (KXC_OraFailed(status)) {
        Report(szPrepare, status);
        return false;
    }
    return true;
}

bool CTPCC_Tran_Base_ORA8::Group(std::initializer_list<sword> statuses, const wchar_t* szError)
{
    // The calls in the braces have all run, left to right, before this loop starts; a failed bind
    // does not stop the later ones.
    for (sword status : statuses)
        if (KXC_OraFailed(status)) {
            Report(szError, status);
            return false;
        }
    return true;
}

void CTPCC_Tran_Base_ORA8::RollBack()
{
    OCITransRollback(m_pOra->m_pSvcCtx, m_pOra->m_pError, OCI_DEFAULT);
    m_Timer.SetEndTime(0, 0);
}

BOOL CTPCC_Tran_Base_ORA8::Fail(const wchar_t* szError, sword status)
{
    // Reported before the rollback, since that OCI call uses the same error handle and may replace
    // the error held there.
    Report(szError, status);
    RollBack();
    return FALSE;
}

BOOL CTPCC_Tran_Base_ORA8::Stop(const wchar_t* szError, sword status)
{
    Report(szError, status);
    m_Timer.SetEndTime(0, 0);
    return FALSE;
}

bool CTPCC_Tran_Base_ORA8::Commit(const wchar_t* szError)
{
    const sword status = OCITransCommit(m_pOra->m_pSvcCtx, m_pOra->m_pError, OCI_DEFAULT);
    if (!KXC_OraFailed(status))
        return true;
    Fail(szError, status);
    return false;
}

long CTPCC_Tran_Base_ORA8::RowCount(CKXOraStatement& stmt, const wchar_t* szError)
{
    ub4 rows = 0;
    const sword status = stmt.RowCount(rows);
    if (!KXC_OraFailed(status))
        return static_cast<long>(rows);
    Fail(szError, status);
    // Distinct from 0, which is a valid count of rows.
    return -1;
}

bool CTPCC_Tran_Base_ORA8::NoData(sword status)
{
    if (status == OCI_NO_DATA)
        return true;
    // A fetch without rows returns OCI_NO_DATA, but a PL/SQL block whose SELECT INTO finds none
    // returns OCI_ERROR, so the code must be read from the handle: 1403 gives true, 1 gives false.
    if (status != OCI_ERROR)
        return false;
    sb4 code = 0;
    OraText text[8];
    OCIErrorGet(m_pOra->m_pError, 1, nullptr, &code, text, sizeof text, OCI_HTYPE_ERROR);
    return code == kNoDataFound;
}

// The class records of the five transactions, registered here in id order.
wxIMPLEMENT_DYNAMIC_CLASS(CXact_Tran_New_Order_ORA8, CXact);
wxIMPLEMENT_DYNAMIC_CLASS(CXact_Tran_Payment_ORA8, CXact);
wxIMPLEMENT_DYNAMIC_CLASS(CXact_Tran_Order_Status, CXact);
wxIMPLEMENT_DYNAMIC_CLASS(CXact_Tran_Delivery_ORA8, CXact);
wxIMPLEMENT_DYNAMIC_CLASS(CXact_Tran_Stock_Level_ORA8, CXact);
