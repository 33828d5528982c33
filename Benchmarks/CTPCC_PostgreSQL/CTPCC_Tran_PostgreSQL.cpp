#include "KXCoreStatics.h"

#include "CTPCC_Tran_PostgreSQL.h"

#include "CPostgreSQLDriver.h"
#include "KXBenchmark.h"
#include "KXC_PostgreSQL_DDL.h"
#include "KXDriverSupport.h"
#include "TPCC_JobIDs.h"
#include "TPCC_Schema.h"

#include <cstring>

// ---------------------------------------------------------------------------
// The jobs' base

CTPCC_Tran_Base_PostgreSQL::CTPCC_Tran_Base_PostgreSQL(int nPosition)
    : m_nRows(0), m_nBytes(0), m_lTotalWarehouses(0), m_bMultipleWarehouses(FALSE), m_pPG(nullptr), m_bEnded(false)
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
    EndPipeline();
    m_Statements.Clear();
    return TRUE;
}

BOOL CTPCC_Tran_Base_PostgreSQL::Prepare(CStatement*& slot, const char* szSQL,
                                         std::initializer_list<KXC_PG_PARAM> params, const wchar_t* szPrepError)
{
    return m_Statements.Prepare(*m_pPG, slot, szSQL, params, szPrepError) ? TRUE : FALSE;
}

namespace {

const char* const kBegin = "BEGIN";
const char* const kCommit = "COMMIT";

}  // namespace

BOOL CTPCC_Tran_Base_PostgreSQL::Begin()
{
    m_bEnded = false;
    EndPipeline();
    PGconn* connection = m_pPG ? m_pPG->GetConnection() : nullptr;
    if (connection && m_Pipeline.Send(connection, kBegin)) {
        m_Sent.push_back({nullptr, nullptr, kBegin, KXString(), true});
        return TRUE;
    }
    if (connection)
        m_pPG->TransactionCommandDone(nullptr, kBegin, L"BeginTransaction");
    return BeginFailed();
}

bool CTPCC_Tran_Base_PostgreSQL::BeginFailed()
{
    EndPipeline();
    m_bEnded = true;
    KXString text;
    text.Format(L"%s: the database transaction could not begin.", m_szXactName);
    if (m_pPG)
        m_pPG->HandleErrorMsg(text, FALSE);
    m_Timer.SetEndTime(0, 0);
    return false;
}

void CTPCC_Tran_Base_PostgreSQL::EndPipeline()
{
    m_Pipeline.Finish();
    m_Sent.clear();
}

void CTPCC_Tran_Base_PostgreSQL::Send(CStatement* pStatement, const wchar_t* szError)
{
    Sent sent = {pStatement, szError, nullptr, KXString(), pStatement != nullptr};
    if (pStatement && !m_Pipeline.Send(*pStatement)) {
        PGconn* connection = pStatement->Connection();
        sent.szSendError = KXString(connection ? PQerrorMessage(connection) : "No connection to the database.");
    }
    m_Sent.push_back(sent);
}

void CTPCC_Tran_Base_PostgreSQL::SendCommit()
{
    // Commit reports a COMMIT that could not be sent, as it reports a failed one.
    m_Pipeline.Send(m_pPG->GetConnection(), kCommit);
    m_Sent.push_back({nullptr, nullptr, kCommit, KXString(), true});
}

bool CTPCC_Tran_Base_PostgreSQL::ReadNext(CStatement* pStatement, kxpg::Result* pResult, bool& bFound)
{
    const Sent sent = std::move(m_Sent.front());
    m_Sent.pop_front();
    kxpg::Result result = sent.bPiped ? m_Pipeline.Next() : kxpg::Result();
    if (sent.szCommand) {
        // BEGIN: COMMIT is read by Commit only.
        return m_pPG->TransactionCommandDone(result.get(), sent.szCommand, L"BeginTransaction") || BeginFailed();
    }
    bFound = pStatement && sent.pStatement == pStatement;
    switch (result ? kxpg::Status(result) : PGRES_NONFATAL_ERROR) {
    case PGRES_EMPTY_QUERY:
    case PGRES_COMMAND_OK:
    case PGRES_TUPLES_OK:
    case PGRES_COPY_OUT:
    case PGRES_COPY_IN:
    case PGRES_COPY_BOTH:
        if (bFound && pResult)
            *pResult = std::move(result);
        return true;
    case PGRES_BAD_RESPONSE:
    case PGRES_FATAL_ERROR: {
        // As the statement reports a failed execution.
        CError error = kxdriver::ErrorRecord(ERROR_LEVEL, kxpg::SqlState(result.get()), nullptr,
                                             KXString(PQresultErrorMessage(result.get())));
        sent.pStatement->HandleError(&error);
        break;
    }
    default:
        if (!sent.szSendError.IsEmpty()) {
            CError error;
            error.m_eErrorLevel = ERROR_LEVEL;
            error.m_szErrorMessage = sent.szSendError;
            sent.pStatement->HandleError(&error);
        }
        break;
    }
    if (sent.szError)
        m_pPG->HandleErrorMsg(sent.szError, FALSE);
    if (!bFound)
        Fail();
    return false;
}

bool CTPCC_Tran_Base_PostgreSQL::Read(CStatement* pStatement, kxpg::Result* pResult)
{
    bool found = false;
    while (!found && !m_Sent.empty() && m_Sent.front().szCommand != kCommit)
        if (!ReadNext(pStatement, pResult, found))
            return false;
    return found || !pStatement;
}

bool CTPCC_Tran_Base_PostgreSQL::ReadSent() { return Read(nullptr); }

void CTPCC_Tran_Base_PostgreSQL::RollBack()
{
    EndPipeline();
    m_pPG->RollBackTransaction();
    m_Timer.SetEndTime(0, 0);
    m_bEnded = true;
}

BOOL CTPCC_Tran_Base_PostgreSQL::Fail(const wchar_t* szError)
{
    if (m_bEnded)
        return FALSE;
    if (szError)
        m_pPG->HandleErrorMsg(szError, FALSE);
    RollBack();
    return FALSE;
}

BOOL CTPCC_Tran_Base_PostgreSQL::Commit()
{
    if (m_Sent.empty() || m_Sent.back().szCommand != kCommit)
        SendCommit();
    if (!ReadSent())
        return FALSE;
    m_Sent.pop_front();
    const kxpg::Result result = m_Pipeline.Next();
    EndPipeline();
    m_bEnded = true;
    if (!m_pPG->TransactionCommandDone(result.get(), kCommit, L"CommitTransaction")) {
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
