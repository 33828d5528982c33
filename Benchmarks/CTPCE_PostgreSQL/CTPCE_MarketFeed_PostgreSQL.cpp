/*
 * Runs a feed of twenty price quotes against the last-trade table and submits the pending orders
 * that each quote sets off. Execute draws all the quotes first, then ExecuteSlot works through
 * them one at a time, each in a database transaction of its own. The prepared statements take
 * their parameters from members of the class, so a slot fills those members before it sends the
 * statement that uses them.
 */
#include "KXCoreStatics.h"

#include "CPostgreSQLDriver.h"
#include "CTPCE_Transactions_PostgreSQL.h"

namespace {

const int kSlots = 20;

// The pending limit orders the quote triggers.
const char* const kRequestsSQL =
    "Select TR_T_ID,TR_BID_PRICE,TR_TT_ID,TR_QTY From E_TRADE_REQUEST Where TR_S_SYMB = $1::varchar And "
    "((TR_TT_ID = 'TSL' And TR_BID_PRICE >= $2::int) or (TR_TT_ID = 'TLS' And TR_BID_PRICE <= $2::int) or "
    "(TR_TT_ID = 'TLB' And TR_BID_PRICE >= $2::int)) ";

}  // namespace

CXact_Tran_MarketFeed_PostgreSQL::CXact_Tran_MarketFeed_PostgreSQL()
    : CTPCE_Tran_Base_PostgreSQL(TPCE_TRAN_MARKET_FEED), m_MarketFeedInput(), m_szLastSymb(), m_dLastPrice(0),
      m_nLastQty(0), m_nRequestTID(0)
{
}

BOOL CXact_Tran_MarketFeed_PostgreSQL::PreBenchmark()
{
    // Seeded once the user is known, so that users quote differently.
    m_randGen.SetSeed(GetUserID());
    return CTPCE_Tran_Base_PostgreSQL::PreBenchmark();
}

BOOL CXact_Tran_MarketFeed_PostgreSQL::PrepareStatements()
{
    // The last three statements share m_nRequestTID as their only parameter: together they turn
    // one triggered order into a submitted trade, remove its request and log the new status.
    return Prepare(hstmt1,
                   "Update E_LAST_TRADE Set LT_PRICE = $1::float, LT_VOL = LT_VOL + $2::int,LT_DTS = current_date "
                   "Where LT_S_SYMB = $3::varchar",
                   {KXC_PG_Double(m_dLastPrice), KXC_PG_Long(m_nLastQty), KXC_PG_Text(m_szLastSymb)},
                   L"MarketFeed: Statement 1 Prep") &&
           Prepare(hstmt3, "Update E_TRADE Set T_DTS = current_date,T_ST_ID = 'SBMT' Where T_ID = $1::bigint",
                   {KXC_PG_Long(m_nRequestTID)}, L"MarketFeed: Statement 3 Prep") &&
           Prepare(hstmt4, "Delete FROM E_TRADE_REQUEST Where TR_T_ID = $1::bigint ", {KXC_PG_Long(m_nRequestTID)},
                   L"MarketFeed: Statement 4 Prep") &&
           Prepare(hstmt5,
                   "Insert Into E_TRADE_HISTORY(TH_T_ID, TH_DTS, TH_ST_ID) Values($1::bigint, current_date, 'SBMT')",
                   {KXC_PG_Long(m_nRequestTID)}, L"MarketFeed: Statement 5 Prep");
}

BOOL CXact_Tran_MarketFeed_PostgreSQL::Execute()
{
    Begin();
    m_MarketFeedInput = Input();
    const int securities = Securities();
    // The symbols are drawn independently, so one security can fill two slots. Its volume then
    // grows by both quantities, for example 20 + 25 = 45, while the later quote's price stays.
    for (int i = 0; i < kSlots; ++i) {
        m_MarketFeedInput.price_quote[i] = m_randGen.UnifReal(20.0, 30.0);
        m_MarketFeedInput.trade_qty[i] = static_cast<long>(m_randGen.UnifInt(20, 30));
        TPCE_Copy(m_MarketFeedInput.symbol[i], Symbol(Random().GetRandomInt(1, securities)));
    }
    Start();
    // A failing slot ends the run, but the slots before it have already committed and keep their
    // effect.
    for (int i = 0; i < kSlots; ++i)
        if (!ExecuteSlot(i))
            return End(FALSE);
    return End(TRUE);
}

// One quote, one database transaction: BEGIN, the last trade's update and
// the query of the orders it triggers go out together; then the triggered
// orders' statements together with the COMMIT.
bool CXact_Tran_MarketFeed_PostgreSQL::ExecuteSlot(int i)
{
    TPCE_Copy(m_szLastSymb, m_MarketFeedInput.symbol[i]);
    m_dLastPrice = m_MarketFeedInput.price_quote[i];
    m_nLastQty = m_MarketFeedInput.trade_qty[i];
    if (!m_Transaction.Begin())
        return false;
    m_Transaction.Send(hstmt1, L"Status Statement hstmt1 Exec fail");
    // The query compares whole prices: a quote of 27.8 is sent as 27, while the update above
    // stores the unrounded price.
    const Ticket triggered = m_Transaction.Send(
        kRequestsSQL, {m_szLastSymb, TPCE_Num(static_cast<long>(m_dLastPrice))}, L"Could execute query Frame1");
    kxpg::Result updated, requests;
    if (!m_Transaction.Read(hstmt1, &updated))
        return m_Transaction.Fail();
    Responded();
    m_nRows += CStatement::GetAffectRowCount(updated.get());
    if (!m_Transaction.Read(triggered, &requests))
        return m_Transaction.Fail();
    // With no triggered order the loop sends nothing and only the COMMIT follows. The statements
    // are just queued here; their results are read together by ReadSent.
    for (int r = 0; r < PQntuples(requests.get()); ++r) {
        if (Cancelled())
            return m_Transaction.Fail();
        // Must be set before the three sends below, which all take the trade id from this member.
        m_nRequestTID = std::strtol(PQgetvalue(requests.get(), r, 0), nullptr, 10);
        Count(24);
        Result(static_cast<__int64>(m_nRequestTID), PQgetvalue(requests.get(), r, 2),
               std::strtod(PQgetvalue(requests.get(), r, 1), nullptr),
               std::strtol(PQgetvalue(requests.get(), r, 3), nullptr, 10));
        m_Transaction.Send(hstmt3, L"Status Statement hstmt3 Exec fail");
        m_Transaction.Send(hstmt4, L"Status Statement hstmt4 Exec fail");
        m_Transaction.Send(hstmt5, L"Status Statement hstmt5 Exec fail");
    }
    m_Transaction.SendCommit();
    // The results of the orders' statements are collected before Commit is asked for the outcome,
    // so a failed statement ends the slot first.
    if (!m_Transaction.ReadSent())
        return false;
    if (!m_Transaction.Commit())
        return Error(L"MarketFeed: the quote's transaction could not commit.");
    return true;
}

wxIMPLEMENT_DYNAMIC_CLASS(CXact_Tran_MarketFeed_PostgreSQL, CXact);
