// Trade-Order frame 3: the security, its price and trade type, the estimate
// against the account's holdings, tax, commission, charge and a margin
// account's assets.
#include "CTPCE_TradeOrder_ORA8.h"

namespace {

// The hold lists: [sell][LIFO].
const wchar_t* const kHoldList[2][2] = {
    {L"Select H_QTY,H_PRICE From E_HOLDING WHERE H_CA_ID = %d And H_S_SYMB = '%s' Order by H_DTS Asc",
     L"Select H_QTY,H_PRICE From E_HOLDING WHERE H_CA_ID = %d And H_S_SYMB = '%s' Order by H_DTS Desc"},
    {L"Select H_QTY,H_PRICE From E_HOLDING Where H_CA_ID = %d And H_S_SYMB = '%s' Order By H_DTS asc",
     L"Select H_QTY,H_PRICE From E_HOLDING Where H_CA_ID = %d And H_S_SYMB = '%s' Order By H_DTS desc"},
};

}  // namespace

// Runs the steps in the order their data needs: symbol and exchange first, then price and trade
// type, then the estimates built on them. A failed query ends the frame, while a missing price or
// trade-type row leaves the zeros set at the top.
BOOL CXact_Tran_TradeOrder_ORA8::ExecuteFrame3()
{
    m_nIsMarket = m_nIsSell = 0;
    m_dNeedQty = 0;
    m_dMarketPrice = 0.0;
    TPCE_Clear(m_szExchangeId);
    TPCE_Clear(m_szSymbolName);
    __int64 nCompanyID = 0;
    if (!ResolveSecurity(nCompanyID))
        return FALSE;

    KXString text;
    text.Format(L"Select LT_PRICE FROM E_LAST_TRADE Where LT_S_SYMB = '%s'", KXC_OraQuote(m_szSymbol));
    int found = LiteralRow(m_pDirectStmt, text, {KXC_OraFlt(m_dMarketPrice)}, L"Execute TradeOrder Frame3 get price failure.",
                           L"Fetch TradeOrder Frame3 get price failure.");
    if (found < 0)
        return FALSE;
    if (found)
        Count(8);
    text.Format(L"Select TT_IS_MRKT,TT_IS_SELL From E_TRADE_TYPE WHERE TT_ID = '%s'", KXC_OraQuote(m_szTradeTypeId));
    found = LiteralRow(m_pDirectStmt, text, {KXC_OraInt(m_nIsMarket), KXC_OraInt(m_nIsSell)},
                       L"Execute TradeOrder frame3 tradetype failue.", L"Fetch TradeOrder frame3 tradetype failue.");
    if (found < 0)
        return FALSE;
    if (found)
        Count(8);
    if (Cancelled())
        return FALSE;
    // A market order takes the last price in place of the drawn one: with 27.50 on record, a drawn
    // 22.10 becomes 27.50. If the type is not market or no price was found, 22.10 stays. This must
    // come before the estimates and the commission in Execute, which use m_dRequestPrice.
    if (m_nIsMarket == 1 && m_dMarketPrice > 0.0)
        m_dRequestPrice = m_dMarketPrice;

    // EstimateTax works on the buy and sell values that EstimateHoldings leaves behind, so the two
    // cannot change places.
    if (!EstimateHoldings() || !EstimateTax() || !ReadCharges() || !ReadAssets())
        return FALSE;
    // Frame 4 writes this status to both the trade and its history row.
    TPCE_Copy(m_szStatusID, m_nIsMarket == 1 ? "SBMT" : "PNDG");
    return TRUE;
}

// Finds the security by symbol if there is one, else by company name and issue. Only the second
// way treats a missing security as an error, because it then has no symbol for the later queries
// and the insert.
bool CXact_Tran_TradeOrder_ORA8::ResolveSecurity(__int64& nCompanyID)
{
    KXString text;
    if (m_szSymbol[0] != '\0') {
        text.Format(L"Select S_CO_ID,S_EX_ID,S_NAME From E_SECURITY Where S_SYMB = '%s'", KXC_OraQuote(m_szSymbol));
        int found = LiteralRow(m_pDirectStmt, text,
                               {KXC_OraInt(nCompanyID), KXC_OraStr(m_szExchangeId), KXC_OraStr(m_szSymbolName)},
                               L"Execute TradeOrder Frame3 get security failure.",
                               L"Fetch TradeOrder Frame3 get security failure.");
        if (found < 0)
            return false;
        if (found) {
            Count(TPCE_Length(m_szExchangeId) + TPCE_Length(m_szSymbolName) + 8);
            Result(static_cast<long long>(nCompanyID), m_szExchangeId, m_szSymbolName);
        }
        // Runs even if the security was not found; the id is then still the caller's 0.
        text.Format(L"Select CO_NAME From E_COMPANY Where CO_ID = %ld", nCompanyID);
        found = LiteralRow(m_pDirectStmt, text, {KXC_OraStr(m_szCompanyName)},
                           L"Execute TradeOrder frame3 get company failure.",
                           L"Fetch TradeOrder frame3 get company failure.");
        if (found < 0)
            return false;
        Count(TPCE_Length(m_szCompanyName));
        return true;
    }

    text.Format(L"Select CO_ID From E_COMPANY Where CO_NAME = '%s'", KXC_OraQuote(m_szCompanyName));
    int found = LiteralRow(m_pDirectStmt, text, {KXC_OraInt(nCompanyID)},
                           L"Execute TradeOrder Frame3 get company id failure.",
                           L"Fetch TradeOrder Frame3 get company id failure.");
    if (found < 0)
        return false;
    if (found)
        Count(8);
    text.Format(L"Select S_EX_ID,S_NAME,S_SYMB From E_SECURITY WHERE S_CO_ID = %ld And S_ISSUE = '%s'", nCompanyID,
                KXC_OraQuote(m_szIssue));
    // m_szSymbol is an output here: the price lookup, the holdings and frame 4 rely on it
    // afterwards.
    found = LiteralRow(m_pDirectStmt, text, {KXC_OraStr(m_szExchangeId), KXC_OraStr(m_szSymbolName), KXC_OraStr(m_szSymbol)},
                       L"Execue TradeOrder Frame3 getsymb failure.", L"Fetch TradeOrder Frame3 getsymb failure.");
    if (found < 0)
        return false;
    if (found == 0) {
        text.Format(L"TradeOrder Frame3: no %s security of the company '%s'; the order is rolled back.", m_szIssue,
                    m_szCompanyName);
        Fail(text);
        return false;
    }
    Count(TPCE_Length(m_szExchangeId) + TPCE_Length(m_szSymbolName) + TPCE_Length(m_szSymbol));
    Result(m_szExchangeId, m_szSymbolName, m_szSymbol);
    return true;
}

// Goes through the holdings in list order until nNeed is 0 or the list ends, building up
// m_dBuyValue and m_dSellValue. A part of the order that meets no holding leaves the two values as
// they are.
bool CXact_Tran_TradeOrder_ORA8::EstimateHoldings()
{
    m_dBuyValue = m_dSellValue = 0.0;
    __int64 nSummaryQty = 0, nHoldQty = 0;
    double fHoldPrice = 0;
    __int64 nNeed = m_nTradeQty;
    KXString text;
    text.Format(L"Select NVL(HS_QTY, 0) From E_HOLDING_SUMMARY Where HS_CA_ID = %d And HS_S_SYMB = '%s'", m_nAcctId,
                KXC_OraQuote(m_szSymbol));
    // A missing summary row is accepted: the quantity stays 0, which ends the method at the next
    // test.
    if (LiteralRow(m_pDirectStmt, text, {KXC_OraInt(nSummaryQty)}, L"Execute TradeOrder get hs_qty failure.",
                   L"Fetch TradeOrder get hs_qty failure.") < 0)
        return false;
    const bool sell = m_nIsSell == 1;
    // A sell needs a positive position to draw on, a buy a negative one to cover. Buying 200 with
    // 500 held, or selling with nothing held, leaves both values at 0 and so yields no tax.
    if (sell ? nSummaryQty <= 0 : nSummaryQty >= 0)
        return true;

    // LIFO picks the descending list, newest holding first; otherwise the oldest comes first.
    text.Format(kHoldList[sell ? 1 : 0][m_nIsLifo == 1 ? 1 : 0], m_nAcctId, KXC_OraQuote(m_szSymbol));
    if (!Literal(m_pHoldListCur, text, 0, L"TradeOrder Open hold_list failure."))
        return false;
    const wchar_t* szFetch = L"TradeOrder Fetch hold_list failure.";
    // The defines point at two locals, so the rows have to be fetched before this method returns.
    const sword defined = KXC_OraDefine(m_pHoldListCur, {KXC_OraInt(nHoldQty), KXC_OraFlt(fHoldPrice)});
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
        Count(16);
        Result(static_cast<long long>(nHoldQty), fHoldPrice);
        // nNeed carries over from row to row; the loop relies on this call to bring it down to 0.
        TPCE_TakeHolding(sell, nNeed, nHoldQty, fHoldPrice, m_dRequestPrice, m_dBuyValue, m_dSellValue);
        if (Cancelled())
            return false;
    }
    return true;
}

bool CXact_Tran_TradeOrder_ORA8::EstimateTax()
{
    m_dTaxAmount = 0.0;
    // Tax applies to a gain only, and only for tax status 1 or 2. A sell value of 5400 against a
    // buy value of 5000, with rates adding up to 0.25, gives 400 * 0.25 = 100.
    if (!(m_dSellValue > m_dBuyValue && (m_nTaxSt == 1 || m_nTaxSt == 2)))
        return true;
    double fRate = 0.0;
    sb2 ind = 0;
    KXString text;
    text.Format(L"Select Sum(TX_RATE) From E_TAXRATE Where TX_ID In(Select CX_TX_ID From E_CUSTOMER_TAXRATE Where "
                L"CX_C_ID = %d)",
                m_nCustId);
    const int found = LiteralRow(m_pDirectStmt, text, {KXC_OraFlt(fRate, &ind)}, L"Execute TradeOrder frame3 get rate failue.",
                                 L"Fetch TradeOrder frame3 get rate failue.");
    if (found < 0)
        return false;
    // Sum without GROUP BY returns a row even if the customer has no rates, with NULL in it. The
    // indicator is -1 then, and the rate is taken as 0.
    if (found == 0 || ind == -1)
        fRate = 0.0;
    else
        Count(8);
    m_dTaxAmount = (m_dSellValue - m_dBuyValue) * fRate;
    return true;
}

bool CXact_Tran_TradeOrder_ORA8::ReadCharges()
{
    KXString text;
    // Both ends of the quantity band belong to it, so 100 matches a band from 1 to 100. The
    // exchange id comes from ResolveSecurity, which must have run.
    text.Format(L"Select CR_RATE From E_COMMISSION_RATE Where CR_C_TIER = %d And CR_TT_ID = '%s' And CR_EX_ID = '%s' "
                L"And CR_FROM_QTY <= %ld And CR_TO_QTY >= %ld",
                m_nTier, KXC_OraQuote(m_szTradeTypeId), KXC_OraQuote(m_szExchangeId), m_nTradeQty, m_nTradeQty);
    // Cleared first, so that an order without a matching row gets no commission instead of the
    // previous order's rate. The charge below is handled alike.
    m_dCommRate = 0.0;
    int found = LiteralRow(m_pDirectStmt, text, {KXC_OraFlt(m_dCommRate)}, L"Execute TradeOrder Frame3 get cr_rate failure.",
                           L"Fetch TradeOrder Frame3 get cr_rate failure.");
    if (found < 0)
        return false;
    if (found)
        Count(8);
    m_dChargeAmt = 0.0;
    text.Format(L"Select CH_CHRG From E_CHARGE WHERE CH_C_TIER = %d And CH_TT_ID = '%s'", m_nTier,
                KXC_OraQuote(m_szTradeTypeId));
    found = LiteralRow(m_pDirectStmt, text, {KXC_OraFlt(m_dChargeAmt)}, L"Execute TradeOrder Frame3 get charge failure.",
                       L"Fetch TradeOrder Frame3 get charge failure.");
    if (found < 0)
        return false;
    if (found)
        Count(8);
    return true;
}

bool CXact_Tran_TradeOrder_ORA8::ReadAssets()
{
    // An account that is not a margin account keeps these zeros and costs no query.
    m_dCustAssets = m_dAcctBalance = 0.0;
    if (m_nTypeIsMargin != 1)
        return true;
    KXString text;
    text.Format(L"Select CA_BAL From E_CUSTOMER_ACCOUNT Where CA_ID = %d", m_nAcctId);
    // A missing account row is accepted and leaves the balance at 0.
    if (LiteralRow(m_pDirectStmt, text, {KXC_OraFlt(m_dAcctBalance)},
                   L"Execute TradeOrder Frame3 get account balance failure.",
                   L"Fetch TradeOrder Frame3 get account balance failure.") < 0)
        return false;
    double fHoldings = 0.0;
    sb2 ind = 0;
    text.Format(L"Select Sum(HS_QTY * LT_PRICE) From E_HOLDING_SUMMARY,E_LAST_TRADE Where HS_CA_ID = %d And "
                L"LT_S_SYMB = HS_S_SYMB And 1 = 2",
                m_nAcctId);
    const int found = LiteralRow(m_pDirectStmt, text, {KXC_OraFlt(fHoldings, &ind)},
                                 L"Execute TradeOrder Frame3 get hold assert failure",
                                 L"Fetch TradeOrder Frame3 get hold assert failure.");
    if (found < 0)
        return false;
    if (found && ind != -1) {
        Count(8);
        m_dCustAssets = m_dAcctBalance + fHoldings;
    } else {
        m_dCustAssets = m_dAcctBalance;
    }
    return true;
}
