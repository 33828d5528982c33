/*
 * Feeds new prices for a set of symbols into the database and submits the trade requests those
 * prices trigger. Execute draws symbols, prices and quantities, then ExecuteFrame1 handles one
 * ticker after another: UpdateLastTrade writes the price, SubmitRequests works through the
 * matching requests, and a commit closes the ticker. The two steps share m_szSymbol and m_dPrice,
 * which UpdateLastTrade sets and the request query reads through its binds, so their order
 * matters.
 */
#include "KXCoreStatics.h"

#include "CTPCE_MarketFeed_ORA8.h"

#include "CDS_TPCE.h"

namespace {

// The outer parentheses keep the symbol condition in force for all three request types. At a quote
// of 25, a stop loss or limit buy with a bid price of 26 matches, and so does a limit sell at 24.
const char* const kRequests[] = {
    "Select TR_T_ID,TR_BID_PRICE,TR_TT_ID,TR_QTY From E_TRADE_REQUEST ",
    " Where TR_S_SYMB = :symbol ",
    " And ((TR_TT_ID = :type_stop_loss And TR_BID_PRICE >= :price_quote) ",
    "\t  Or (TR_TT_ID = :type_limit_sell And TR_BID_PRICE <= :price_quote) ",
    "   Or (TR_TT_ID = :type_limit_buy And TR_BID_PRICE >= :price_quote))",
};

// The price stays a bind variable, while quantity, date and symbol are formatted into the text, so
// the statement has to be prepared anew for each ticker.
const wchar_t kLastTrade[] = L"Update E_LAST_TRADE Set LT_PRICE = :price, LT_VOL = LT_VOL + %d, LT_DTS = "
                             L"to_date('%s','mm/dd/YYYY') Where LT_S_SYMB = '%s'";
const wchar_t kTrade[] = L"Update E_TRADE Set T_DTS = to_date('%s', 'mm/dd/YYYY'), T_ST_ID = '%s' Where T_ID = %lld";
const wchar_t kRequest[] = L"Delete E_TRADE_REQUEST Where TR_T_ID = %lld";
const wchar_t kHistory[] = L"Insert Into E_TRADE_HISTORY(TH_T_ID, TH_DTS, TH_ST_ID) Values(%lld, to_date('%s', "
                           L"'mm/dd/YYYY'), '%s')";

}  // namespace

CXact_Tran_MarketFeed_ORA8::CXact_Tran_MarketFeed_ORA8()
    : CTPCE_Tran_Base_ORA8(TPCE_TRAN_MARKET_FEED), m_szSymbol(), m_szLimitBuy(), m_szLimitSell(), m_szStopLoss(),
      m_szSubmitStatus(), m_dPrice(0), m_nTradeQty(0), m_nRowUpdated(0), m_szTradeDate(), m_szSymbols(),
      m_dPrices(), m_nTradeQtys()
{
    Own({&m_pTradeReqStmt, &m_pExecDirStmt});
}

// The binds point at members, so later runs only change the members' values before executing.
// :price_quote occurs three times in the query, but one bind by name covers them all.
BOOL CXact_Tran_MarketFeed_ORA8::PrepareStatements()
{
    const wchar_t* szAlloc = L"Error allocating MarketFreed Frame 1 Statement";
    if (!Allocate(m_pExecDirStmt, szAlloc) || !Allocate(m_pTradeReqStmt, szAlloc) ||
        !Prepare(m_pTradeReqStmt, TPCE_Join(kRequests), L"Error preparing MarketFreed Frame 1 Statement") ||
        !Bind(m_pTradeReqStmt,
              {{":symbol", KXC_OraAvc(m_szSymbol)},
               {":price_quote", KXC_OraFlt(m_dPrice)},
               {":type_stop_loss", KXC_OraAvc(m_szStopLoss)},
               {":type_limit_sell", KXC_OraAvc(m_szLimitSell)},
               {":type_limit_buy", KXC_OraAvc(m_szLimitBuy)}},
              L"Error binding MarketFreed Frame 1 Statement"))
        return FALSE;
    // A fixed seed makes the prices and quantities repeat from run to run; the symbols come from
    // Random() instead.
    m_randGen.SetSeed(9004);
    return TRUE;
}

BOOL CXact_Tran_MarketFeed_ORA8::Execute()
{
    TPCE_Copy(m_szLimitBuy, "TLB");
    TPCE_Copy(m_szLimitSell, "TLS");
    TPCE_Copy(m_szStopLoss, "TSL");
    TPCE_Copy(m_szSubmitStatus, "SBMT");
    TPCE_FormatDate(kxDateTime::Now(), m_szTradeDate, sizeof m_szTradeDate);
    const int N = ScaledInt(685);
    CESymbGen symbols;
    Begin();
    // Symbols are drawn independently, so one may turn up twice in a run; its second turn then
    // works on what the first has committed.
    for (int i = 0; i < kTicker; ++i) {
        m_dPrices[i] = m_randGen.UnifReal(20.0, 30.0);
        m_nTradeQtys[i] = static_cast<long>(m_randGen.UnifInt(20, 30));
        TPCE_Copy(m_szSymbols[i], symbols.GetSymbol(Random().GetRandomInt(1, N)));
    }
    return ExecuteFrame1();
}

BOOL CXact_Tran_MarketFeed_ORA8::ExecuteFrame1()
{
    // The fetch writes into this local, so the columns are defined again on each call and r must
    // outlive every fetch in SubmitRequests.
    Request r;
    const sword status = KXC_OraDefine(m_pTradeReqStmt, {KXC_OraFlt(r.fTradeID), KXC_OraFlt(r.fBidPrice), KXC_OraStr(r.szTypeID),
                                                  KXC_OraInt(r.nQty)});
    if (status != OCI_SUCCESS) {
        // The usual Start comes with the first ticker's update, which has not been reached here.
        Start();
        return Fail(L"MarketFeed define request_list failure.", status);
    }
    m_nRowUpdated = 0;
    // Each ticker is its own transaction: a failure at the third leaves the first two committed,
    // but m_nRows is not raised for them.
    for (int i = 0; i < kTicker; ++i) {
        if (!UpdateLastTrade(i) || !SubmitRequests(r) || Cancelled() ||
            !End(true, L"MarketFeed commit transaction failure."))
            return FALSE;
    }
    m_nRows += m_nRowUpdated;
    return Done();
}

bool CXact_Tran_MarketFeed_ORA8::UpdateLastTrade(int i)
{
    TPCE_Copy(m_szSymbol, m_szSymbols[i]);
    m_nTradeQty = m_nTradeQtys[i];
    m_dPrice = m_dPrices[i];
    KXString text;
    text.Format(kLastTrade, m_nTradeQty, m_szTradeDate, KXC_OraQuote(m_szSymbol));
    // Started once per run, after the first statement's text has been built.
    if (i == 0)
        Start();
    if (!Literal(
            m_pExecDirStmt, text, 1, L"MarketFeed Execute update Last_trade fialue.",
            [this] { return m_pExecDirStmt.BindByName(":price", &m_dPrice, sizeof m_dPrice, SQLT_FLT); }, false))
        return false;
    ub4 rows = 0;
    if (!Write(m_pExecDirStmt.RowCount(rows), L"MarketFeed getrows failure."))
        return false;
    // Counts only E_LAST_TRADE rows; the writes made for requests are not added.
    m_nRowUpdated += static_cast<int>(rows);
    return true;
}

bool CXact_Tran_MarketFeed_ORA8::SubmitRequests(Request& r)
{
    if (!Write(Run(m_pTradeReqStmt, 0), L"Execute MarketFeed request_list failure."))
        return false;
    // The query stays open on its own statement while the writes below use m_pExecDirStmt.
    // Oracle's read consistency keeps its result as of the execute, so deleting requests does not
    // disturb the remaining fetches.
    for (;;) {
        sword fetched = OCI_SUCCESS;
        switch (KXC_OraFetch(m_pTradeReqStmt, KXC_OraRule::WRITE_FRAME, fetched)) {
        case KXC_OraFetched::END:
            return true;
        case KXC_OraFetched::FAILED:
            return Fail(L"MarketFeed Fetch request_list failure.", fetched);
        case KXC_OraFetched::ROW:
            break;
        }
        Count(24 + static_cast<__int64>(std::strlen(r.szTypeID)));
        // The id is fetched as a floating-point number and must be an integer to match the %lld in
        // the texts.
        const __int64 id = static_cast<__int64>(r.fTradeID);
        const std::string status = KXC_OraQuote(m_szSubmitStatus);
        KXString trade, request, history;
        trade.Format(kTrade, m_szTradeDate, status, id);
        request.Format(kRequest, id);
        history.Format(kHistory, id, m_szTradeDate, status);
        // The three writes stop at the first failure. They stay uncommitted until the ticker's
        // last request is done, so a trade's new status, its removed request and its history row
        // become visible together.
        if (!Literal(m_pExecDirStmt, trade, 1, L"MarketFeed update trade failure.") ||
            !Literal(m_pExecDirStmt, request, 1, L"MarketFeed delete TRADE_REQUEST failure.") ||
            !Literal(m_pExecDirStmt, history, 1, L"MarketFeed insert trade_history failure."))
            return false;
        Result(static_cast<long long>(id), r.fBidPrice, r.szTypeID, static_cast<long long>(r.nQty));
        if (Cancelled())
            return false;
    }
}

wxIMPLEMENT_DYNAMIC_CLASS(CXact_Tran_MarketFeed_ORA8, CXact);
