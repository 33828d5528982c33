#include "CTPCE_Tran_ORA8.h"

#include "COracle8Driver.h"
#include "KXBenchmark.h"

namespace {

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
    if (!m_pOra)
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
    m_Owned.insert(m_Owned.end(), statements);
}

void CTPCE_Tran_Base_ORA8::Report(const wchar_t* szError, sword status)
{
    if (szError)
        m_pOra->HandleErrorMsg(szError, FALSE);
    if (status != OCI_SUCCESS)
        m_pOra->HandleError(status, m_pOra->m_pError, FALSE, FALSE);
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

bool CTPCE_Tran_Base_ORA8::Bind(CKXOraStatement& stmt, std::initializer_list<TPCE_ORA8_Bind> binds,
                                const wchar_t* szError)
{
    for (const TPCE_ORA8_Bind& b : binds) {
        const TPCE_ORA8_Buffer& v = b.buffer;
        const sword status = stmt.BindByName(b.name, v.value, v.size, v.type, v.ind);
        if (status != OCI_SUCCESS) {
            Report(szError, status);
            return false;
        }
    }
    return true;
}

sword CTPCE_Tran_Base_ORA8::Define(CKXOraStatement& stmt, std::initializer_list<TPCE_ORA8_Buffer> columns)
{
    ub4 position = 0;
    for (const TPCE_ORA8_Buffer& c : columns) {
        const sword status = stmt.DefineByPos(++position, c.value, c.size, c.type, c.ind);
        if (status != OCI_SUCCESS)
            return status;
    }
    return OCI_SUCCESS;
}

sword CTPCE_Tran_Base_ORA8::DefineArrays(CKXOraStatement& stmt, std::initializer_list<TPCE_ORA8_Buffer> columns)
{
    ub4 position = 0;
    for (const TPCE_ORA8_Buffer& c : columns) {
        OCIDefine* define = nullptr;
        sword status = stmt.DefineByPos(++position, c.value, c.size, c.type, c.ind, nullptr, nullptr, &define);
        if (status == OCI_SUCCESS)
            status = OCIDefineArrayOfStruct(define, m_pOra->m_pError, static_cast<ub4>(c.size), 0, 0, 0);
        if (status != OCI_SUCCESS)
            return status;
    }
    return OCI_SUCCESS;
}

bool CTPCE_Tran_Base_ORA8::Succeeded(sword status)
{
    if (status == OCI_SUCCESS_WITH_INFO)
        m_pOra->HandleError(status, m_pOra->m_pError, FALSE, TRUE);
    return status == OCI_SUCCESS || status == OCI_SUCCESS_WITH_INFO;
}

CTPCE_Tran_Base_ORA8::Fetched CTPCE_Tran_Base_ORA8::Classify(sword status)
{
    if (status == OCI_NO_DATA)
        return END;
    return Succeeded(status) ? ROW : FAILED;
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
    if (m_bAwaitResponse && !IsFailure(status)) {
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

BOOL CTPCE_Tran_Base_ORA8::ReadFailed(sword status, bool bBreak)
{
    m_pOra->HandleError(status, m_pOra->m_pError, FALSE, FALSE);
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
    m_Timer.SetEndTime(m_nRows, m_nBytes);
    if (m_bReadWrite)
        OCITransRollback(m_pOra->m_pSvcCtx, m_pOra->m_pError, OCI_DEFAULT);
    OCIBreak(m_pOra->m_pSvcCtx, m_pOra->m_pError);
    return FALSE;
}

bool CTPCE_Tran_Base_ORA8::Write(sword status, const wchar_t* szText)
{
    if (status == OCI_NO_DATA || Succeeded(status))
        return true;
    Fail(szText, status);
    return false;
}

BOOL CTPCE_Tran_Base_ORA8::Fail(const wchar_t* szText, sword status)
{
    m_Timer.SetEndTime(m_nRows, m_nBytes);
    m_pOra->HandleErrorMsg(szText, FALSE);
    m_pOra->HandleError(status, m_pOra->m_pError, FALSE, FALSE);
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
    const sword status = bCommit ? OCITransCommit(m_pOra->m_pSvcCtx, m_pOra->m_pError, OCI_DEFAULT)
                                 : OCITransRollback(m_pOra->m_pSvcCtx, m_pOra->m_pError, OCI_DEFAULT);
    return Write(status, szText);
}

int CTPCE_Tran_Base_ORA8::LiteralRow(CKXOraStatement& stmt, const KXString& text,
                                     std::initializer_list<TPCE_ORA8_Buffer> columns, const wchar_t* szExecute,
                                     const wchar_t* szFetch)
{
    if (!Literal(stmt, text, 0, szExecute))
        return -1;
    sword status = Define(stmt, columns);
    if (status == OCI_SUCCESS)
        status = stmt.Fetch(1);
    switch (Classify(status)) {
    case ROW:
        return 1;
    case END:
        return 0;
    case FAILED:
        break;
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
    const __int64 id = m_nNextTradeID;
    m_nNextTradeID += TPCE_TradeIDStride(m_nMaxUserLoad);
    return id;
}
