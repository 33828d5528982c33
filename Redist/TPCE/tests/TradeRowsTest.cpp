// Rows derived from trade ids.
#include "TPCE_TradeRows.h"

#include <gtest/gtest.h>

#include <string>

TEST(TPCETradeRows, HistoryHasTwoOrThreeStatusesDatedToday)
{
    // The cases sit on both sides of the switch from two to three statuses: ids ending in 00 and
    // 60 have no PNDG row, ids ending in 61 and 99 do.
    const struct {
        __int64 id;
        std::string statuses;
    } cases[] = {{160, "SBMT CMPT"}, {161, "PNDG SBMT CMPT"}, {100, "SBMT CMPT"}, {199, "PNDG SBMT CMPT"},
                 {17280060, "SBMT CMPT"}};
    const kxDateTime today = kxDateTime::Now();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        TRADE_HISTORY_ROW rows[3];
        const int n = TPCE_GenerateTradeHistory(c.id, rows);
        std::string statuses;
        for (int i = 0; i < n; ++i) {
            statuses += (i ? " " : "") + std::string(rows[i].szType);
            EXPECT_EQ(rows[i].nTradeID, c.id);
            // Folds a date into one number. Month and day add 33 to 415, and the next year starts
            // at 433, so two different dates never give the same value.
            EXPECT_EQ(rows[i].dtDate.GetYear() * 400 + rows[i].dtDate.GetMonth() * 32 + rows[i].dtDate.GetDay(),
                      today.GetYear() * 400 + today.GetMonth() * 32 + today.GetDay());
        }
        EXPECT_EQ(statuses, c.statuses);
    }
}

TEST(TPCETradeRows, CashTransactionsOfCashTradesOnly)
{
    const double scale = 0.01;
    int cash = 0, buys = 0, sells = 0;
    for (__int64 id = 1; id <= 400; ++id) {
        // A trade built from the same id and scale supplies the expected values, so the row must
        // agree with what the trade generator yields.
        CETrade trade;
        trade.SetTradeID(id, scale);
        E_CASH_TRANSACTION_ROW row{};
        const bool made = TPCE_MakeCashTransaction(id, scale, row);
        ASSERT_EQ(made, trade.GetIsCash() != FALSE) << id;
        if (!made)
            continue;
        ++cash;
        // Type indexes 0 and 4 are the buys; the rest count as sells.
        const bool buy = trade.GetTradeTypeIndex() == 0 || trade.GetTradeTypeIndex() == 4;
        (buy ? buys : sells) += 1;
        // Buys are written negative, sells positive, once.
        EXPECT_EQ(row.CT_AMT < 0, buy) << id;
        EXPECT_DOUBLE_EQ(row.CT_AMT, trade.GetTotalPrice());
        EXPECT_EQ(std::string(row.CT_NAME), trade.GetTradeTypeName() + " " + std::to_string(trade.GetQty())
                                                + " shares of " + trade.GetSymb());
        EXPECT_EQ(row.CT_T_ID, id);
    }
    // Without these counts the sign check could pass on a sample holding only one kind of trade.
    EXPECT_GT(buys, 0);
    EXPECT_GT(sells, 0);
    EXPECT_LT(cash, 400);   // some buys are on margin
}
