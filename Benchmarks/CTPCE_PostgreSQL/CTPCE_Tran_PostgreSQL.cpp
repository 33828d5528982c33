/*
 * Gives the TPC-E jobs their common run on one PostgreSQL connection: PreBenchmark takes the
 * driver and prepares, an execution goes through Begin, Start, statements and End, and
 * PostBenchmark frees what was prepared. Statements kept in slots run through Run, while Query,
 * Change and Select send a text with its parameters once. Commit and RollBack finish a database
 * transaction and call End themselves. The row counts, the timer and the await flag are shared by
 * these steps, so their order matters.
 */
#include "CTPCE_Tran_PostgreSQL.h"

#include "CDS_TPCE.h"
#include "CPostgreSQLBenchmarkPropertyManager.h"
#include "CPostgreSQLDriver.h"
#include "KXBenchmark.h"
#include "KXC_LoadedScale.h"
#include "KXC_PostgreSQL_DDL.h"

#include <cmath>
#include <vector>

CTPCE_Tran_Base_PostgreSQL::CTPCE_Tran_Base_PostgreSQL(int nTransaction)
    : m_nRows(0), m_nBytes(0), m_pPG(nullptr), m_nNextTradeID(0), m_bAwaitResponse(false)
{
    TPCE_SetUpTransaction(*this, nTransaction);
}

BOOL CTPCE_Tran_Base_PostgreSQL::PreBenchmark()
{
    // Comes first because Prepare, Query and Error use m_pPG without testing it for null.
    m_pPG = KXC_PostgreSQLDriver(*this);
    if (!m_pPG || !KXC_LoadedScaleFits<CPostgreSQLBenchmarkPropertyManager>(*this, KXC_SCALE_RUN))
        return FALSE;
    m_Transaction.SetDriver(m_pPG, m_szXactName);
    return PrepareStatements();
}

BOOL CTPCE_Tran_Base_PostgreSQL::PostBenchmark()
{
    // The pipeline is left before the statements go: libpq refuses synchronous calls such as
    // PQexec in pipeline mode.
    m_Transaction.Finish();
    m_Statements.Clear();
    return TRUE;
}

bool CTPCE_Tran_Base_PostgreSQL::Prepare(CStatement*& slot, const char* szSQL,
                                         std::initializer_list<KXC_PG_PARAM> params, const wchar_t* szPrepError)
{
    if (m_Statements.Prepare(*m_pPG, slot, szSQL, params, szPrepError))
        return true;
    // An empty slot makes Ensure try again later and makes Run fail instead of executing a
    // half-made statement.
    Drop(slot);
    return false;
}

void CTPCE_Tran_Base_PostgreSQL::Drop(CStatement*& slot) { m_Statements.Free(slot); }

void CTPCE_Tran_Base_PostgreSQL::Begin()
{
    m_nRows = 0;
    m_nBytes = 0;
}

void CTPCE_Tran_Base_PostgreSQL::Start()
{
    m_Timer.SetStartTime();
    m_bAwaitResponse = true;
}

void CTPCE_Tran_Base_PostgreSQL::Responded()
{
    // The flag works once per Start. A failed Run leaves it set, so the next statement that
    // succeeds gives the response time.
    if (m_bAwaitResponse) {
        m_Timer.SetResponseTime();
        m_bAwaitResponse = false;
    }
}

bool CTPCE_Tran_Base_PostgreSQL::Run(CStatement* stmt)
{
    if (!stmt || !stmt->Execute())
        return false;
    Responded();
    return true;
}

bool CTPCE_Tran_Base_PostgreSQL::Run(CStatement* stmt, const wchar_t* szError) { return Run(stmt) || Error(szError); }

BOOL CTPCE_Tran_Base_PostgreSQL::End(BOOL bResult)
{
    m_Timer.SetEndTime(m_nRows, m_nBytes);
    return bResult;
}

bool CTPCE_Tran_Base_PostgreSQL::Error(const wchar_t* text)
{
    m_pPG->HandleErrorMsg(text, FALSE);
    return false;
}

bool CTPCE_Tran_Base_PostgreSQL::Error(PGresult* pResult, const wchar_t* szContext)
{
    m_pPG->HandleError(pResult, szContext ? szContext : L"");
    return false;
}

bool CTPCE_Tran_Base_PostgreSQL::Cancelled(CStatement* stmt)
{
    // Without a cancel request nothing is touched, so a job may ask this between statements.
    if (!CancelXact())
        return false;
    if (stmt)
        stmt->DiscardPendingResults();
    return true;
}

kxpg::Result CTPCE_Tran_Base_PostgreSQL::Query(const char* szSQL, std::initializer_list<std::string> params)
{
    PGconn* conn = m_pPG->GetConnection();
    if (!conn)
        return kxpg::Result();
    // The pointers refer to the strings in params, which live until the call returns.
    std::vector<const char*> values;
    for (const std::string& p : params)
        values.push_back(p.c_str());
    return kxpg::ExecParams(conn, szSQL, values);
}

bool CTPCE_Tran_Base_PostgreSQL::Change(const char* szSQL, std::initializer_list<std::string> params,
                                        const wchar_t* szContext, long* pAffected)
{
    const kxpg::Result result = Query(szSQL, params);
    // Null means there is no result to take a message from, so this goes to the driver's
    // HandleError with the context alone.
    if (!result) {
        m_pPG->HandleError(szContext);
        return false;
    }
    // A statement that answers rows, such as one with RETURNING, has the status PGRES_TUPLES_OK
    // and would count as failed here; it belongs in Select.
    if (kxpg::Status(result) != PGRES_COMMAND_OK)
        return Error(result.get(), szContext);
    if (pAffected)
        *pAffected = CStatement::GetAffectRowCount(result.get());
    return true;
}

kxpg::Result CTPCE_Tran_Base_PostgreSQL::Select(const char* szSQL, std::initializer_list<std::string> params,
                                                const wchar_t* szContext)
{
    kxpg::Result result = Query(szSQL, params);
    if (!result) {
        m_pPG->HandleError(szContext);
        return result;
    }
    if (kxpg::Status(result) != PGRES_TUPLES_OK) {
        Error(result.get(), szContext);
        // Callers need to test for null alone. A query that finds no rows still returns a result,
        // with zero tuples.
        result.reset();
    }
    return result;
}

bool CTPCE_Tran_Base_PostgreSQL::BeginTransaction() { return m_Transaction.BeginNow(); }

BOOL CTPCE_Tran_Base_PostgreSQL::Commit()
{
    // Answers of statements sent ahead are read first; if one failed, no commit is tried, but the
    // timer still ends.
    if (!m_Transaction.ReadSent())
        return End(FALSE);
    const bool committed = m_Transaction.Commit();
    if (!committed) {
        KXString text;
        text.Format(L"%s: the database transaction could not commit.", m_szXactName);
        Error(text);
    }
    return End(committed ? TRUE : FALSE);
}

BOOL CTPCE_Tran_Base_PostgreSQL::RollBack(BOOL bResult)
{
    m_Transaction.RollBack();
    return End(bResult);
}

double CTPCE_Tran_Base_PostgreSQL::Scale() const { return m_pBenchmark ? m_pBenchmark->GetBenchmarkScale() : 0.0; }

void CTPCE_Tran_Base_PostgreSQL::RandomTradeDates(char (&start)[30], char (&end)[30])
{
    // Years count as 365 days: a difference of 20 years gives 7300. Drawing last from first
    // upwards keeps the end from falling before the start; both may be the same day.
    const int span = (kxDateTime::Now().GetYear() - dtE_TradeStartDate.GetYear()) * 365;
    const int first = Random().GetRandomInt(1, span);
    const int last = Random().GetRandomInt(first, span);
    TPCE_FormatDay(dtE_TradeStartDate + kxDateTimeSpan::Days(first), start, sizeof start);
    TPCE_FormatDay(dtE_TradeStartDate + kxDateTimeSpan::Days(last), end, sizeof end);
}

void CTPCE_Tran_Base_PostgreSQL::RandomMarketDay(char (&day)[30])
{
    // The draw of 1 to 1305 less 1 gives offsets 0 to 1304, so the start date itself can come up.
    TPCE_FormatDay(dtE_DM_StartDate + kxDateTimeSpan::Days(Random().GetRandomInt(1, 1305) - 1), day, sizeof day);
}

std::string CTPCE_Tran_Base_PostgreSQL::Symbol(int n) const
{
    CESymbGen symbols;
    symbols.SetScale(Scale());
    return symbols.GetSymbol(n);
}

namespace {

const int kStreams = 2;

}  // namespace

void CTPCE_Tran_Base_PostgreSQL::RestartTradeIDs(__int64 nMax, int nStream)
{
    const int streams = TPCE_TradeIDStride(GetUserLoad()) * kStreams;
    // With a stride of 4 there are 8 classes; user 3 with stream 1 gets (3 - 1) * 2 + 1 + 1 = 6.
    m_nNextTradeID = TPCE_FirstTradeID(nMax, (m_nUserID - 1) * kStreams + nStream + 1, streams, m_nNextTradeID);
}

__int64 CTPCE_Tran_Base_PostgreSQL::GenNewTradeID()
{
    const __int64 id = m_nNextTradeID;
    // The step must equal the stream count in RestartTradeIDs to stay in the class: with 8
    // streams, 1006 is followed by 1014 and 1022.
    m_nNextTradeID += TPCE_TradeIDStride(GetUserLoad()) * kStreams;
    return id;
}

// Half cents go away from zero: 0.125 becomes 0.13 and -0.125 becomes -0.13.
double TPCE_Cents(double amount) { return std::round(amount * 100.0) / 100.0; }

std::string TPCE_Real(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%f", value);
    return text;
}
