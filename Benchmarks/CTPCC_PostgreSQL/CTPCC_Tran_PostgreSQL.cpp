#include "CTPCC_Tran_PostgreSQL.h"

#include "CPostgreSQLDriver.h"
#include "KXBenchmark.h"
#include "KXC_PostgreSQL_DDL.h"
#include "TPCC_JobIDs.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

TPCC_PG_PARAM TPCC_PG_Long(long& value) { return {1, &value, static_cast<int>(sizeof value)}; }
TPCC_PG_PARAM TPCC_PG_Double(double& value) { return {2, &value, static_cast<int>(sizeof value)}; }

// ---------------------------------------------------------------------------
// Rows

CTPCC_PG_Row::CTPCC_PG_Row(CStatement& statement, bool bOnly) : m_pResult(statement.GetResult())
{
    if (bOnly)
        statement.DiscardPendingResults();
}

long CTPCC_PG_Row::Long(int nColumn) const { return std::strtol(Text(nColumn), nullptr, 10); }

double CTPCC_PG_Row::Double(int nColumn) const { return std::strtod(Text(nColumn), nullptr); }

void CTPCC_PG_Row::CopyText(int nColumn, char* pBuffer, size_t nSize) const
{
    const char* text = Text(nColumn);
    const size_t n = std::min(std::strlen(text), nSize - 1);
    std::memcpy(pBuffer, text, n);
    pBuffer[n] = '\0';
}

// ---------------------------------------------------------------------------
// The jobs' base

namespace {

#define TPCC_PG_CAPTIONS(name, n, caption, description) {L"" caption, L"" description},
const wchar_t* const kCaptions[][2] = {TPCC_PG_TRANSACTIONS(TPCC_PG_CAPTIONS)};

}  // namespace

CTPCC_Tran_Base_PostgreSQL::CTPCC_Tran_Base_PostgreSQL(int nPosition)
    : m_nRows(0), m_nBytes(0), m_lTotalWarehouses(0), m_bMultipleWarehouses(FALSE), m_pPG(nullptr)
{
    m_szXactName = kCaptions[nPosition][0];
    m_szXactDescription = kCaptions[nPosition][1];
    m_nXactKind = randomTRANSACTION;
    m_nXactID = TPCC_ID_NEW_ORDER + nPosition;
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
    for (CStatement** slot : m_Slots)
        *slot = nullptr;
    m_Slots.clear();
    m_Statements.clear();
    return TRUE;
}

BOOL CTPCC_Tran_Base_PostgreSQL::Prepare(CStatement*& slot, const char* szSQL,
                                         std::initializer_list<TPCC_PG_PARAM> params, const wchar_t* szPrepError)
{
    if (std::find(m_Slots.begin(), m_Slots.end(), &slot) == m_Slots.end())
        m_Slots.push_back(&slot);
    auto owned = std::find_if(m_Statements.begin(), m_Statements.end(),
                              [&slot](const std::unique_ptr<CStatement>& s) { return s.get() == slot; });
    if (owned != m_Statements.end())
        m_Statements.erase(owned);
    m_Statements.emplace_back(m_pPG->CreateStatement());
    slot = m_Statements.back().get();
    if (!slot->Prepare(szSQL, nullptr)) {
        m_pPG->HandleErrorMsg(szPrepError, FALSE);
        return FALSE;
    }
    for (const TPCC_PG_PARAM& p : params)
        slot->AddBindParameter(p.nKind, p.pValue, p.nSize, p.nKind == 3 ? 0 : 1);
    return TRUE;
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
