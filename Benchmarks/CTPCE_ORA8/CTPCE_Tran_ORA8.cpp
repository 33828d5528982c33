/*
 * Carries what the Oracle transactions of this benchmark share: preparing statements, timing a
 * run, ending it on success or failure and handing out trade ids. A derived class registers its
 * statements with Own, PreBenchmark finds the driver and has them prepared, and PostBenchmark
 * frees them. Within an iteration Begin clears the totals, Start opens the timing, Run marks the
 * response, and Done, Fail, ReadFailed or Cancel closes it. The checking helpers report errors
 * themselves, so callers just pass the false result up.
 */
#include "CTPCE_Tran_ORA8.h"

#include "COraBenchmarkPropertyManager.h"
#include "COracle8Driver.h"
#include "KXBenchmark.h"
#include "KXC_LoadedScale.h"

namespace {

// Names the transactions that change data; Cancel uses the result to decide whether to roll back.
bool IsReadWrite(int nTransaction)
{
    return nTransaction == TPCE_TRAN_MARKET_FEED || nTransaction == TPCE_TRAN_TRADE_ORDER ||
           nTransaction == TPCE_TRAN_TRADE_RESULT || nTransaction == TPCE_TRAN_TRADE_UPDATE;
}

}  // namespace

CTPCE_Tran_Base_ORA8::CTPCE_Tran_Base_ORA8(int nTransaction)
    : m_nRows(0), m_nBytes(0), m_pOra(nullptr), m_nNextTradeID(0), m_bReadWrite(IsReadWrite(nTransaction)),
      m_bAwaitResponse(false)
{
    TPCE_SetUpTransaction(*this, nTransaction);
}

BOOL CTPCE_Tran_Base_ORA8::PreBenchmark()
{
    m_pOra = KXC_OracleDriver(*this);
    // PrepareStatements needs m_pOra, so it runs only after the driver and the scale have been
    // confirmed.
    if (!m_pOra || !KXC_LoadedScaleFits<COraBenchmarkPropertyManager>(*this, KXC_SCALE_RUN))
        return FALSE;
    return PrepareStatements();
}

BOOL CTPCE_Tran_Base_ORA8::PostBenchmark()
{
    for (CKXOraStatement* stmt : m_Owned)
        stmt->Free();
    return TRUE;
}

void CTPCE_Tran_Base_ORA8::Own(std::initializer_list<CKXOraStatement*> statements)
{
    // Only pointers are kept, so the statements must live as long as this object, as members of a
    // derived class do.
    m_Owned.insert(m_Owned.end(), statements);
}

void CTPCE_Tran_Base_ORA8::Report(const wchar_t* szError, sword status)
{
    KXC_OraReportFailure(*m_pOra, szError, status);
}

bool CTPCE_Tran_Base_ORA8::Allocate(CKXOraStatement& stmt, const wchar_t* szError)
{
    const sword status = stmt.Allocate(*m_pOra);
    if (status == OCI_SUCCESS)
        return true;
    Report(szError, status);
    return false;
}

bool CTPCE_Tran_Base_ORA8::Prepare(CKXOraStatement& stmt, const std::string& text, const wchar_t* szError)
{
    const sword status = stmt.Prepare(text);
    if (status == OCI_SUCCESS)
        return true;
    Report(szError, status);
    return false;
}

bool CTPCE_Tran_Base_ORA8::Prepare(CKXOraStatement& stmt, const std::string& text, const wchar_t* szAlloc,
                                   const wchar_t* szPrepare)
{
    return Allocate(stmt, szAlloc) && Prepare(stmt, text, szPrepare);
}

bool CTPCE_Tran_Base_ORA8::Bind(CKXOraStatement& stmt, std::initializer_list<KXC_ORA8_BIND> binds,
                                const wchar_t* szError)
{
    const sword status = KXC_OraBind(stmt, binds);
    if (status == OCI_SUCCESS)
        return true;
    Report(szError, status);
    return false;
}

void CTPCE_Tran_Base_ORA8::Begin()
{
    m_nRows = 0;
    m_nBytes = 0;
}

void CTPCE_Tran_Base_ORA8::Start()
{
    m_Timer.SetStartTime();
    m_bAwaitResponse = true;
}

sword CTPCE_Tran_Base_ORA8::Run(CKXOraStatement& stmt, ub4 iters)
{
    const sword status = stmt.Execute(iters);
    // Only the first execution after Start that passes the WRITE_FRAME rule sets the response
    // time. If a frame runs three statements and the first succeeds, the other two leave it
    // unchanged.
    if (m_bAwaitResponse && !KXC_OraFailed(status, KXC_OraRule::WRITE_FRAME)) {
        m_Timer.SetResponseTime();
        m_bAwaitResponse = false;
    }
    return status;
}

BOOL CTPCE_Tran_Base_ORA8::Done()
{
    m_Timer.SetEndTime(m_nRows, m_nBytes);
    return TRUE;
}

// Closes a read without a rollback: the error is reported, the call is broken off if asked, and
// the end time is set.
BOOL CTPCE_Tran_Base_ORA8::ReadFailed(sword status, bool bBreak)
{
    Report(nullptr, status);
    if (bBreak)
        OCIBreak(m_pOra->m_pSvcCtx, m_pOra->m_pError);
    m_Timer.SetEndTime(m_nRows, m_nBytes);
    return FALSE;
}

BOOL CTPCE_Tran_Base_ORA8::ReadFailed(const wchar_t* szText, sword status)
{
    m_pOra->HandleErrorMsg(szText, FALSE);
    return ReadFailed(status);
}

BOOL CTPCE_Tran_Base_ORA8::Cancel()
{
    // The end time is taken before the rollback, so undoing the work is not measured.
    m_Timer.SetEndTime(m_nRows, m_nBytes);
    if (m_bReadWrite)
        OCITransRollback(m_pOra->m_pSvcCtx, m_pOra->m_pError, OCI_DEFAULT);
    OCIBreak(m_pOra->m_pSvcCtx, m_pOra->m_pError);
    return FALSE;
}

// After a false return Fail has already rolled back and closed the timing, so the caller should
// only return. Calling Done or Fail again would set the end time a second time.
bool CTPCE_Tran_Base_ORA8::Write(sword status, const wchar_t* szText)
{
    if (KXC_OraFailed(status, KXC_OraRule::WRITE_FRAME)) {
        Fail(szText, status);
        return false;
    }
    // A warning's information is reported.
    KXC_OraReport(*m_pOra, status, KXC_OraRule::WRITE_FRAME);
    return true;
}

BOOL CTPCE_Tran_Base_ORA8::Fail(const wchar_t* szText, sword status)
{
    m_Timer.SetEndTime(m_nRows, m_nBytes);
    // The status is reported before the rollback, because that call uses the driver's error handle
    // again.
    Report(szText, status);
    OCITransRollback(m_pOra->m_pSvcCtx, m_pOra->m_pError, OCI_DEFAULT);
    OCIBreak(m_pOra->m_pSvcCtx, m_pOra->m_pError);
    return FALSE;
}

BOOL CTPCE_Tran_Base_ORA8::Fail(const KXString& text)
{
    m_Timer.SetEndTime(m_nRows, m_nBytes);
    m_pOra->HandleErrorMsg(text, FALSE);
    OCITransRollback(m_pOra->m_pSvcCtx, m_pOra->m_pError, OCI_DEFAULT);
    return FALSE;
}

bool CTPCE_Tran_Base_ORA8::End(bool bCommit, const wchar_t* szText)
{
    // Commit and rollback both pass their status to Write, so a failed commit is reported and
    // rolled back.
    const sword status = bCommit ? OCITransCommit(m_pOra->m_pSvcCtx, m_pOra->m_pError, OCI_DEFAULT)
                                 : OCITransRollback(m_pOra->m_pSvcCtx, m_pOra->m_pError, OCI_DEFAULT);
    return Write(status, szText);
}

// Returns 1 for a row, 0 for none and -1 on failure. A define error and a fetch error share the
// Fail at the end, since break leaves only the switch.
int CTPCE_Tran_Base_ORA8::LiteralRow(CKXOraStatement& stmt, const KXString& text,
                                     std::initializer_list<KXC_ORA8_BUFFER> columns, const wchar_t* szExecute,
                                     const wchar_t* szFetch)
{
    if (!Literal(stmt, text, 0, szExecute))
        return -1;
    sword status = KXC_OraDefine(stmt, columns);
    if (status == OCI_SUCCESS) {
        switch (KXC_OraFetch(stmt, KXC_OraRule::WRITE_FRAME, status)) {
        case KXC_OraFetched::ROW:
            return 1;
        case KXC_OraFetched::END:
            return 0;
        case KXC_OraFetched::FAILED:
            break;
        }
    }
    Fail(szFetch, status);
    return -1;
}

void CTPCE_Tran_Base_ORA8::ReportText(const std::string& text) { m_pOra->HandleInfoMsg(KXString(text), FALSE); }

double CTPCE_Tran_Base_ORA8::Scale() const { return m_pBenchmark ? m_pBenchmark->GetBenchmarkScale() : 0.0; }

void CTPCE_Tran_Base_ORA8::RestartTradeIDs(__int64 nMax)
{
    m_nNextTradeID = TPCE_FirstTradeID(nMax, m_nUserID, m_nMaxUserLoad, m_nNextTradeID);
}

__int64 CTPCE_Tran_Base_ORA8::GenNewTradeID()
{
    // The current id is returned and the counter then moves on: at 1000 with a stride of 10, this
    // call returns 1000 and the next one 1010. RestartTradeIDs has to run first, as the counter
    // starts at 0.
    const __int64 id = m_nNextTradeID;
    m_nNextTradeID += TPCE_TradeIDStride(m_nMaxUserLoad);
    return id;
}
