/*
 * Fills caller-provided rows for a single trade id: its status history, and its cash transaction
 * if it has one. The two functions share no state and can be called in either order.
 */
#include "TPCE_TradeRows.h"

#include <cstdio>
#include <cstring>

int TPCE_GenerateTradeHistory(__int64 nTradeID, TRADE_HISTORY_ROW* pRows)
{
    static const char* const kPending[3] = {"PNDG", "SBMT", "CMPT"};
    static const char* const kMarket[2] = {"SBMT", "CMPT"};
    const int n = TPCE_TradeHistoryRows(nTradeID);
    // The row count alone selects the status list: id 161 leaves 61 and gets three rows starting
    // with PNDG, id 160 leaves 60 and gets two.
    const bool pending = n == 3;
    for (int i = 0; i < n; ++i) {
        TRADE_HISTORY_ROW& row = pRows[i];
        row.nTradeID = nTradeID;
        row.dtDate = kxDateTime::Now();
        std::snprintf(row.szType, sizeof row.szType, "%s", pending ? kPending[i] : kMarket[i]);
    }
    return n;
}

bool TPCE_MakeCashTransaction(__int64 nTradeID, double fScale, E_CASH_TRANSACTION_ROW& row)
{
    CETrade trade;
    trade.SetTradeID(nTradeID, fScale);
    // A trade that is not a cash trade returns before row is touched, so the caller must not use
    // row after false.
    if (!trade.GetIsCash())
        return false;
    row.CT_T_ID = nTradeID;
    row.CT_DTS = trade.GetCompletedDateTime();
    // The symbol picks the trade's customer, so it comes first.
    const std::string symbol = trade.GetSymb();
    const int quantity = trade.GetQty();
    const std::string type = trade.GetTradeTypeName();
    std::snprintf(row.CT_NAME, sizeof row.CT_NAME, "%s %d shares of %s", type.c_str(), quantity, symbol.c_str());
    // GetTotalPrice is negative for the buy types already.
    row.CT_AMT = trade.GetTotalPrice();
    return true;
}
