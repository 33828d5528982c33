// Trade-Result frame 2: the account's broker, customer and tax status, and
// the trade booked into the holding summary, the holdings (closed, cut or
// opened under the new id) and their history. The summary is read again
// under a row lock before it is written, so two users who complete trades
// of one account and symbol at once book them one after the other.
#include "CTPCE_TradeResult_ORA8.h"

namespace {

const wchar_t kSummaryInsertSell[] = L"Insert Into E_HOLDING_SUMMARY(HS_CA_ID,HS_S_SYMB,HS_QTY) Values(%ld, '%s', %ld)";
const wchar_t kSummaryInsertBuy[] = L"Insert Into E_HOLDING_SUMMARY(HS_CA_ID,HS_S_SYMB,HS_QTY) Values(%ld,'%s',%ld)";
const wchar_t kSummaryUpdate[] = L"Update E_HOLDING_SUMMARY Set HS_QTY = %ld Where HS_CA_ID = %ld And HS_S_SYMB = '%s'";
const wchar_t kSummaryDelete[] = L"Delete E_HOLDING_SUMMARY Where HS_CA_ID = %ld And HS_S_SYMB = '%s'";
// The row lock from For Update lasts until the transaction ends, so the quantity read here still
// holds when the summary is written later in the frame.
const wchar_t kSummaryLock[] =
    L"Select NVL(HS_QTY, 0) From E_HOLDING_SUMMARY Where HS_CA_ID = %ld And HS_S_SYMB = '%s' For Update";
// The hold lists: [sell][LIFO].
const wchar_t* const kHoldList[2][2] = {
    {L"Select H_T_ID,H_QTY,H_PRICE From E_HOLDING Where H_CA_ID = %ld And H_S_SYMB = '%s' Order By H_DTS asc",
     L"Select H_T_ID,H_QTY,H_PRICE From E_HOLDING Where H_CA_ID = %ld And H_S_SYMB = '%s' Order By H_DTS desc"},
    {L"Select H_T_ID,H_QTY,H_PRICE FROM E_HOLDING Where H_CA_ID = %ld And H_S_SYMB = '%s' Order By H_DTS Asc",
     L"Select H_T_ID,H_QTY,H_PRICE FROM E_HOLDING Where H_CA_ID = %ld And H_S_SYMB = '%s' Order By H_DTS Desc"},
};
// The first id is the holding that changes, the second the trade that changes it; the quantities
// are that holding's size before and after. A new holding comes from its own trade, so
// NewHolding() passes one id for both.
const wchar_t kHistoryPart[] =
    L"Insert Into E_HOLDING_HISTORY(HH_H_T_ID,HH_T_ID,HH_BEFORE_QTY,HH_AFTER_QTY) Values(%lld,%lld,%ld,%ld)";
const wchar_t kHistoryClose[] =
    L"Insert Into E_HOLDING_HISTORY(HH_H_T_ID,HH_T_ID,HH_BEFORE_QTY,HH_AFTER_QTY) Values(%lld,%lld,%ld,0)";
const wchar_t kHistoryNewSell[] =
    L"Insert Into E_HOLDING_HISTORY(HH_H_T_ID,HH_T_ID,HH_BEFORE_QTY,HH_AFTER_QTY) Values(%lld,%lld,0,%ld)";
const wchar_t kHistoryNewBuy[] =
    L"Insert Into E_HOLDING_HISTORY(HH_H_T_ID,HH_T_ID,HH_BEFORE_QTY,HH_AFTER_QTY) Values(%lld,%lld,0, %ld)";
const wchar_t kHoldingUpdateSell[] = L"Update E_HOLDING Set H_QTY = %ld Where H_T_ID = %lld";
const wchar_t kHoldingUpdateBuy[] = L"Update E_HOLDING Set H_QTY = %d Where H_T_ID = %lld";
const wchar_t kHoldingDelete[] = L"Delete E_HOLDING Where H_T_ID = %lld";
const wchar_t kHoldingNewSell[] = L"Insert Into E_HOLDING (H_T_ID,H_CA_ID,H_S_SYMB,H_DTS,H_PRICE,H_QTY) "
                                  L"Values(%lld,%ld,'%s',TO_Date('%s','mm/dd/YYYY'),:price,%d)";
const wchar_t kHoldingNewBuy[] = L"Insert Into E_HOLDING (H_T_ID,H_CA_ID,H_S_SYMB,H_DTS,H_PRICE,H_QTY) "
                                 L"Values(%lld, %ld, '%s', to_date('%s','mm/dd/YYYY'), :price, %ld)";

// The failure texts of the walk's statements: [sell].
struct WalkTexts {
    const wchar_t* szOpen;
    const wchar_t* szHistoryPart;
    const wchar_t* szHoldingUpdate;
    const wchar_t* szHistoryClose;
    const wchar_t* szHoldingDelete;
    const wchar_t* szHistoryNew;
    const wchar_t* szHoldingNew;
};
const WalkTexts kTexts[2] = {
    {L"TradeResult open hold_list failure.", L"TradeResult insert holding_history failure.",
     L"TradeResult update holding failure.", L"TradeResult Inert holding_history failure.",
     L"TradeResult delete holding failure.", L"TradeResult insert holding_history failure",
     L"TradeResult Insert holding failure."},
    {L"TradeResult opening hold_list failure.", L"Execute TradeResult Frame2 insert E_HOLDING_HISTORY failure.",
     L"Execute TradeResult Frame2 update E_HOLDING failure.", L"Execute TradeResult insert E_HOLDING_HISTORY failure.",
     L"Execute TradeResult Frame2 delete E_HOLDING failure.",
     L"Execute TradeResult Frame2 insert E_HOLDING_HISTORY failure.",
     L"Execute TradeResult Frame2 insert E_HOLDING failure."},
};

}  // namespace

// Needs the account, symbol, quantity and sell flag from frame 1, and the new id, date, price and
// LIFO flag that Execute() sets just before the call. The booking methods branch on m_nHsQty, so
// LockSummary() has to run ahead of them.
BOOL CXact_Tran_TradeResult_ORA8::ExecuteFrame2()
{
    // A missing account row is accepted below, and these zeros are then what later steps see; with
    // tax status 0, Execute() skips frame 3.
    m_nBrokerID = m_nCustomerID = 0;
    m_nTaxStatus = 0;
    // WalkHoldings() hands both sums to TPCE_TakeHolding() for each holding it takes, and
    // Execute() compares them to decide on the tax. A trade that only opens a holding leaves both
    // at 0, so no tax is worked out.
    m_dBuyValue = m_dSellValue = 0.0;
    if (!Write(Run(m_pCustAcctCur, 0), L"Execute TradeResult Frame2 stmt1 failure."))
        return FALSE;
    sword status = OCI_SUCCESS;
    switch (KXC_OraFetch(m_pCustAcctCur, KXC_OraRule::WRITE_FRAME, status)) {
    case KXC_OraFetched::ROW:
        Count(20);
        break;
    case KXC_OraFetched::END:
        break;
    case KXC_OraFetched::FAILED:
        return Fail(L"Fetch TradeResult Frame2 stmt1 failure.", status);
    }
    if (!LockSummary())
        return FALSE;
    const __int64 nNewID = static_cast<__int64>(m_fTradeID);
    return m_nIsSell == 1 ? BookSell(nNewID) : BookBuy(nNewID);
}

// Only a negative result of LiteralRow() is a failure. An account without a row for the symbol
// goes on with quantity 0, which makes the booking insert one.
bool CXact_Tran_TradeResult_ORA8::LockSummary()
{
    // The quantity frame 1 read may be stale by now; no row is no position.
    m_nHsQty = 0;
    KXString text;
    text.Format(kSummaryLock, m_nAcctID, KXC_OraQuote(m_szSymbol));
    return LiteralRow(m_pDirectStmt, text, {KXC_OraInt(m_nHsQty)},
                      L"Execute TradeResult Frame2 lock holding_summary failure.",
                      L"Fetch TradeResult Frame2 lock holding_summary failure.") >= 0;
}

// The count of numbers selects the arguments: two are the account and the quantity, for the
// inserts, and one is the account, for the delete. Callers must pass one or two. kSummaryUpdate
// wants the quantity first, so the booking methods format it themselves.
bool CXact_Tran_TradeResult_ORA8::SendSummary(const wchar_t* szFormat, const wchar_t* szError,
                                              std::initializer_list<__int64> numbers)
{
    const std::string symbol = KXC_OraQuote(m_szSymbol);
    const __int64* n = numbers.begin();
    KXString text;
    if (numbers.size() == 2)
        text.Format(szFormat, n[0], symbol, n[1]);
    else if (numbers.size() == 1)
        text.Format(szFormat, n[0], symbol);
    return Literal(m_pDirectStmt, text, 1, szError);
}

// A flat position has no summary row: the row is inserted when the quantity was 0 and deleted when
// the sell closes the position exactly. Holding 100 and selling 300 sets the summary to -200,
// closes the 100 and opens a holding of -200. Holding 200 and selling 200 skips the update, closes
// the holdings and deletes the row last.
bool CXact_Tran_TradeResult_ORA8::BookSell(__int64 nNewID)
{
    if (m_nHsQty == 0) {
        if (!SendSummary(kSummaryInsertSell, L"Execute TradeResult Frame2 insert into E_HOLDING_SUMMARY failure.",
                         {m_nAcctID, -m_nTradeQty}))
            return false;
    } else if (m_nHsQty != m_nTradeQty) {
        KXString text;
        text.Format(kSummaryUpdate, m_nHsQty - m_nTradeQty, m_nAcctID, KXC_OraQuote(m_szSymbol));
        if (!Literal(m_pDirectStmt, text, 1, L"TradeResult Frame2 update E_HOLDING_SUMMARY failure."))
            return false;
    }
    __int64 nNeed = m_nTradeQty;
    // Only a long position has holdings to sell from. When it is flat or already short, the whole
    // quantity goes into a new negative holding.
    if (m_nHsQty > 0 && !WalkHoldings(true, nNewID, nNeed))
        return false;
    if (nNeed > 0)
        return NewHolding(true, nNewID, -nNeed);
    if (m_nHsQty == m_nTradeQty)
        return SendSummary(kSummaryDelete, L"Execute TradeResult Frame2 delete E_HOLDING_SUMMARY failure.",
                           {m_nAcctID});
    return true;
}

// Mirrors BookSell() with the signs turned, so a buy covers a short position first. At -100,
// buying 300 sets the summary to 200, covers the 100 and opens a holding of 200. At -200, buying
// 200 ends flat, and the summary row is deleted after the walk.
bool CXact_Tran_TradeResult_ORA8::BookBuy(__int64 nNewID)
{
    if (m_nHsQty == 0) {
        if (!SendSummary(kSummaryInsertBuy, L"TradeResult insert holding_summary failure.", {m_nAcctID, m_nTradeQty}))
            return false;
    } else if (m_nHsQty + m_nTradeQty != 0) {
        KXString text;
        text.Format(kSummaryUpdate, m_nHsQty + m_nTradeQty, m_nAcctID, KXC_OraQuote(m_szSymbol));
        if (!Literal(m_pDirectStmt, text, 1, L"TradeResult update holding_summary failure."))
            return false;
    }
    __int64 nNeed = m_nTradeQty;
    if (m_nHsQty < 0 && !WalkHoldings(false, nNewID, nNeed))
        return false;
    if (nNeed > 0)
        return NewHolding(false, nNewID, nNeed);
    if (m_nHsQty + m_nTradeQty == 0)
        return SendSummary(kSummaryDelete, L"TradeResult delete holding_summary failure.", {m_nAcctID});
    return true;
}

// Returns true even when the list ends before the quantity is used up; the rest stays in nNeed,
// and the caller opens a new holding for it. False means a failure or a cancel. The hold list has
// its own statement because its cursor must stay open while m_pDirectStmt sends the writes of each
// step.
bool CXact_Tran_TradeResult_ORA8::WalkHoldings(bool bSell, __int64 nNewID, __int64& nNeed)
{
    const WalkTexts& texts = kTexts[bSell ? 1 : 0];
    KXString text;
    text.Format(kHoldList[bSell ? 1 : 0][m_nIsLifo == 1 ? 1 : 0], m_nAcctID, KXC_OraQuote(m_szSymbol));
    if (!Literal(m_pHoldListCur, text, 0, texts.szOpen))
        return false;
    double fHoldID = 0, fHoldPrice = 0;
    __int64 nHoldQty = 0;
    const wchar_t* szFetch = L"TradeResult Frame2 fetch hold_list failure.";
    // The targets are locals of this call, so the columns have to be defined again on each walk,
    // before the first fetch.
    const sword defined = KXC_OraDefine(m_pHoldListCur, {KXC_OraFlt(fHoldID), KXC_OraInt(nHoldQty), KXC_OraFlt(fHoldPrice)});
    if (defined != OCI_SUCCESS)
        return Fail(szFetch, defined);
    while (nNeed != 0) {
        // Only a plain row is taken from the hold list.
        sword status = OCI_SUCCESS;
        const KXC_OraFetched fetched = KXC_OraFetch(m_pHoldListCur, KXC_OraRule::STRICT, status);
        if (fetched == KXC_OraFetched::END)
            break;
        if (fetched == KXC_OraFetched::FAILED)
            return Fail(szFetch, status);
        Count(24);
        const __int64 nHoldID = static_cast<__int64>(fHoldID);
        Result(static_cast<long long>(nHoldID), static_cast<long long>(nHoldQty), fHoldPrice);
        // Selling 200 against holdings of 150 and 100 deletes the first, with history 150 to 0,
        // and cuts the second to 50, with history 100 to 50. Nothing is then left to sell and the
        // loop ends.
        const TPCE_HOLDING_TAKE take =
            TPCE_TakeHolding(bSell, nNeed, nHoldQty, fHoldPrice, m_dTradePrice, m_dBuyValue, m_dSellValue);
        KXString history, holding;
        if (take.bClosed) {
            history.Format(kHistoryClose, nHoldID, nNewID, nHoldQty);
            holding.Format(kHoldingDelete, nHoldID);
        } else {
            history.Format(kHistoryPart, nHoldID, nNewID, nHoldQty, take.nAfter);
            holding.Format(bSell ? kHoldingUpdateSell : kHoldingUpdateBuy, take.nAfter, nHoldID);
        }
        if (!Literal(m_pDirectStmt, history, 1, take.bClosed ? texts.szHistoryClose : texts.szHistoryPart) ||
            !Literal(m_pDirectStmt, holding, 1, take.bClosed ? texts.szHoldingDelete : texts.szHoldingUpdate))
            return false;
        // The buy walk takes no cancel request.
        if (bSell && Cancelled())
            return false;
    }
    return true;
}

// The quantity is signed: BookSell() passes the remainder negated, BookBuy() passes it as it is.
// The new trade's id also becomes the id of the holding, so a later walk finds the holding under
// it.
bool CXact_Tran_TradeResult_ORA8::NewHolding(bool bSell, __int64 nNewID, __int64 nQty)
{
    const WalkTexts& texts = kTexts[bSell ? 1 : 0];
    KXString history, holding;
    history.Format(bSell ? kHistoryNewSell : kHistoryNewBuy, nNewID, nNewID, nQty);
    holding.Format(bSell ? kHoldingNewSell : kHoldingNewBuy, nNewID, m_nAcctID, KXC_OraQuote(m_szSymbol),
                   m_szTradeDate, nQty);
    return Literal(m_pDirectStmt, history, 1, texts.szHistoryNew) &&
           Literal(
               m_pDirectStmt, holding, 1, texts.szHoldingNew,
               [this] { return m_pDirectStmt.BindByName(":price", &m_dTradePrice, sizeof m_dTradePrice, SQLT_FLT); },
               false);
}
