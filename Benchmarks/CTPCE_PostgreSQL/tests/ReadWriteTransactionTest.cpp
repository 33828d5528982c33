// The four read-write TPC-E transactions against a loaded database: the rows
// each writes on its main paths with scripted draws, the holdings Trade-Result
// consumes, and the toggles of Trade-Update.
#include "TPCETranTestSupport.h"

#include "CTPCE_Transactions_PostgreSQL.h"

#include <cmath>

namespace {

using namespace tpcetran;

// Runs the read-write jobs with scripted draws and checks the rows they leave behind. Expected
// prices, quantities and accounts are not written out: the tests replay the same seeded generators
// and trade id streams that the jobs use, so a change in the order of the jobs' draws shows up as
// a mismatch. The Trade-Result tests reshape trade 5 and one account's position before a run, then
// read the position back as short texts. Others copy trades to high ids, which steers the id that
// the next new trade gets. Failure tests also check that nothing was written and that the same
// connection can run again.
const long long kTrades = 172800;  // loaded at kScale

// Rounds to whole cents, halves away from zero: 21.237 becomes 2123.7, then 2124, then 21.24.
// Expected amounts must be rounded at the same steps as the job's, or they can differ by a cent.
double Cents(double value) { return std::round(value * 100.0) / 100.0; }

// An amount as a NUMERIC(n,2) column shows it.
std::string Money(double value)
{
    // Two decimals are always written, so 21.5 gives "21.50", the text the server returns for such
    // a column.
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

class ReadWrite : public TranTest {};

// Twenty quotes on one security must add up in its volume, leave the last price, and submit the
// one order that triggers while the other two stay pending.
TEST_F(ReadWrite, MarketFeedUpdatesTheLastTradesAndSubmitsTheTriggeredOrders)
{
    // Pending orders on AAA: a stop-loss at 30 triggers at any quote (20 to
    // 30), a limit buy at 19 and a limit sell at 30 never do.
    ASSERT_TRUE(pg->Exec("DELETE FROM E_TRADE_REQUEST"));
    // Each request needs a trade and a pending history row behind it. Trade 1 serves as the
    // template, with its id, status and symbol replaced.
    for (const char* id : {"900001", "900002", "900003"}) {
        ASSERT_TRUE(pg->Exec(std::string("INSERT INTO E_TRADE SELECT ") + id +
                             ", T_DTS, 'PNDG', T_TT_ID, T_IS_CASH, "
                             "'AAA', T_QTY, T_BID_PRICE, T_CA_ID, T_EXEC_NAME, T_TRADE_PRICE, T_CHRG, T_COMM, T_TAX, "
                             "T_LIFO FROM E_TRADE WHERE T_ID = 1"));
        ASSERT_TRUE(pg->Exec(std::string("INSERT INTO E_TRADE_HISTORY VALUES (") + id + ", '2026-01-01', 'PNDG')"));
    }
    ASSERT_TRUE(
        pg->Exec("INSERT INTO E_TRADE_REQUEST VALUES (900001, 'TSL', 'AAA', 100, 30, 1), "
                 "(900002, 'TLB', 'AAA', 100, 19, 1), (900003, 'TLS', 'AAA', 100, 30, 1)"));
    // Read before the run, because the job adds to the loaded volume and does not replace it.
    const long long volume = Number("SELECT LT_VOL FROM E_LAST_TRADE WHERE LT_S_SYMB = 'AAA'");
    // The quotes of user 1.
    CRandGen quotes(1);
    // Repeats the job's stream: a price, then a quantity, for each quote. Both come from one
    // generator, so swapping the two calls would change every value. Twenty quantities of 20 to 30
    // add between 400 and 600 to the volume.
    double last = 0;
    long long traded = 0;
    for (int i = 0; i < 20; ++i) {
        last = quotes.UnifReal(20.0, 30.0);
        traded += quotes.UnifInt(20, 30);
    }
    auto& job = Get<CXact_Tran_MarketFeed_PostgreSQL>(803);
    // Each of the twenty draws picks security 1, so all quotes fall on AAA.
    ASSERT_TRUE(Run(job, std::deque<long>(20, 1))) << user->m_Errors.Dump();
    // Twenty quotes and one triggered order.
    EXPECT_EQ(job.GetTimer().GetRows(), 20 + 1);
    EXPECT_EQ(Number("SELECT LT_VOL FROM E_LAST_TRADE WHERE LT_S_SYMB = 'AAA'"), volume + traded);
    EXPECT_EQ(pg->Text("SELECT LT_PRICE FROM E_LAST_TRADE WHERE LT_S_SYMB = 'AAA'"), Money(last));
    // Ordered by trade id, so only the stop-loss, the first of the three, has moved on to
    // submitted.
    EXPECT_EQ(pg->Text("SELECT string_agg(T_ST_ID, ',' ORDER BY T_ID) FROM E_TRADE WHERE T_ID > 900000"),
              "SBMT,PNDG,PNDG");
    // Ordered by the status text and not by time: the pending row is kept and a submitted row is
    // added.
    EXPECT_EQ(pg->Text("SELECT string_agg(TH_ST_ID, ',' ORDER BY TH_ST_ID) FROM E_TRADE_HISTORY WHERE TH_T_ID = "
                       "900001"),
              "PNDG,SBMT");
    // The request of the submitted order is gone, and the two that did not trigger remain.
    EXPECT_EQ(pg->Text("SELECT string_agg(TR_T_ID::text, ',' ORDER BY TR_T_ID) FROM E_TRADE_REQUEST"), "900002,900003");
    EXPECT_EQ(Lines(), std::vector<std::string>({"900001|TSL|30|100"}));
}

// Places a market order, a limit order on margin and an order that is rolled back. The new trade's
// id decides its type, quantity and account, so each case first sets the highest existing id.
TEST_F(ReadWrite, TradeOrderRecordsTheNewTradeItsHistoryAndItsRequest)
{
    const struct {
        const char* what;
        // The new trade takes the next id of the user's stream: 172800 leads to 172801, and 172860
        // to 172861.
        long long max;           // the highest trade id before
        std::deque<long> draws;  // by symbol or company, margin, rollback
        const char* status;
        // Whether a request row is expected, whether the trade is a cash trade, and whether it is
        // still there after the run.
        bool request, cash, kept;
    } cases[] = {
        // 172801 and 172861: a market buy and a limit buy of user 1's stream.
        {"market order", kTrades, {10, 50, 50}, "SBMT", false, true, true},
        {"limit order on margin", 172860, {10, 5, 50}, "PNDG", true, false, true},
        {"rolled back", 172860, {10, 50, 1}, nullptr, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes what the case before left above the loaded trades, so that the highest id is
        // again 172800.
        for (const char* table :
             {"E_TRADE WHERE T_ID", "E_TRADE_HISTORY WHERE TH_T_ID", "E_TRADE_REQUEST WHERE TR_T_ID"})
            ASSERT_TRUE(pg->Exec(std::string("DELETE FROM ") + table + " > " + std::to_string(kTrades)));
        // A copy of trade 1 at the wanted id raises the maximum. The market order needs none, as
        // the loaded trades already end at 172800.
        if (c.max > kTrades) {
            ASSERT_TRUE(
                pg->Exec("INSERT INTO E_TRADE SELECT " + std::to_string(c.max) +
                         ", T_DTS, T_ST_ID, T_TT_ID, T_IS_CASH, T_S_SYMB, T_QTY, T_BID_PRICE, T_CA_ID, "
                         "T_EXEC_NAME, T_TRADE_PRICE, T_CHRG, T_COMM, T_TAX, T_LIFO FROM E_TRADE WHERE T_ID = 1"));
        }
        const long long id = c.max + 1;
        const std::string t = std::to_string(id);
        auto& job = Get<CXact_Tran_TradeOrder_PostgreSQL>(807);
        // A rolled back order is a planned outcome, so Run reports success for it as well; only
        // the missing rows tell it apart.
        ASSERT_TRUE(Run(job, c.draws)) << user->m_Errors.Dump();
        if (!c.kept) {
            EXPECT_EQ(Number("SELECT count(*) FROM E_TRADE WHERE T_ID = " + t), 0);
            EXPECT_EQ(Number("SELECT count(*) FROM E_TRADE_HISTORY WHERE TH_T_ID = " + t), 0);
            continue;
        }
        // Rebuilds the order from its id alone, the way the job must have done, and supplies the
        // expected type, quantity, account, LIFO flag and executor name.
        CETrade trade;
        trade.SetTradeID(id, kScale);
        // A fresh generator per case with the same seed, so the first price drawn is the same for
        // each order.
        CRandGen prices(490);
        const double price = Cents(prices.UnifReal(20.0, 30.0));
        const auto rows = pg->Rows(
            "SELECT T_ST_ID, T_TT_ID, T_IS_CASH, rtrim(T_S_SYMB), T_QTY, T_BID_PRICE, "
            "T_CA_ID, T_LIFO, rtrim(T_EXEC_NAME) FROM E_TRADE WHERE T_ID = " +
            t);
        ASSERT_EQ(rows.size(), 1u);
        const std::vector<std::string> expected = {c.status,
                                                   trade.GetTradeType(),
                                                   c.cash ? "Y" : "N",
                                                   "AAA",
                                                   std::to_string(trade.GetQty()),
                                                   Printed(price),
                                                   std::to_string(trade.GetCAID()),
                                                   trade.GetIsLIFO() ? "Y" : "N",
                                                   trade.GetCustomerFirstName() + " " + trade.GetCustomerLastName()};
        std::vector<std::string> got = rows[0];
        // The column's text and the expected text may differ in trailing zeros, so both prices go
        // through Printed before the rows are compared.
        got[5] = Printed(std::stod(got[5]));
        EXPECT_EQ(got, expected);
        EXPECT_EQ(pg->Text("SELECT TH_ST_ID FROM E_TRADE_HISTORY WHERE TH_T_ID = " + t), c.status);
        // Only a limit order waits in the request table; a market order is submitted at once.
        EXPECT_EQ(Number("SELECT count(*) FROM E_TRADE_REQUEST WHERE TR_T_ID = " + t + " AND TR_S_SYMB = 'AAA'"),
                  c.request ? 1 : 0);
    }
}

// One position of account A in AAA before a Trade-Result of trade 5 (made a
// trade of A in AAA), and what it must be afterwards.
struct Holding {
    // The id of the trade that opened the holding, stored as H_T_ID. LIFO and FIFO go by the date,
    // not by this id.
    long long id;
    // Negative for a short position.
    long long qty;
};

// Gives each test a known position of account A in AAA and reads it back after the run. The
// readers return an empty string when there are no rows, so a closed position can be compared like
// any other.
class TradeResult : public ReadWrite {
protected:
    // Trade 5 becomes a trade of type and qty by A in AAA, of cash or not;
    // A's holdings of AAA are `holdings` (oldest first), its summary their sum.
    void SetUpTrade(const char* type, long long qty, const std::vector<Holding>& holdings, bool cash = true,
                    const char* price = "21.5")
    {
        // Only the owner, symbol, type, quantity and cash flag change; the trade's charge and
        // other columns stay as loaded.
        ASSERT_TRUE(pg->Exec("UPDATE E_TRADE SET T_CA_ID = " + A + ", T_S_SYMB = 'AAA', T_TT_ID = '" + type +
                             "', T_QTY = " + std::to_string(qty) + ", T_IS_CASH = '" + (cash ? "Y" : "N") +
                             "' WHERE T_ID = 5"));
        // Clears the holdings and the summary left by an earlier run, so one test can call this
        // repeatedly.
        ASSERT_TRUE(pg->Exec("DELETE FROM E_HOLDING WHERE H_CA_ID = " + A + " AND H_S_SYMB = 'AAA'"));
        ASSERT_TRUE(pg->Exec("DELETE FROM E_HOLDING_SUMMARY WHERE HS_CA_ID = " + A + " AND HS_S_SYMB = 'AAA'"));
        // The holdings are dated 2006-01-01, 2006-01-02 and so on, which makes the list order
        // their age. The day is a single digit in the text, so a list can have up to nine entries.
        long long sum = 0, day = 1;
        for (const Holding& h : holdings) {
            ASSERT_TRUE(pg->Exec("INSERT INTO E_HOLDING VALUES (" + std::to_string(h.id) + ", " + A +
                                 ", 'AAA', '2006-01-0" + std::to_string(day++) + "', " + price + ", " +
                                 std::to_string(h.qty) + ")"));
            sum += h.qty;
        }
        // An empty position has no summary row at all, rather than one of zero.
        if (sum != 0) {
            ASSERT_TRUE(
                pg->Exec("INSERT INTO E_HOLDING_SUMMARY VALUES (" + A + ", 'AAA', " + std::to_string(sum) + ")"));
        }
    }
    // The new trade's id, once it ran.
    std::string NewID() { return pg->Text("SELECT max(SE_T_ID) FROM E_SETTLEMENT"); }
    // The holdings as id:quantity, oldest first, for example "900001:300,900002:100".
    std::string Holdings()
    {
        return pg->Text(
            "SELECT coalesce(string_agg(H_T_ID || ':' || H_QTY, ',' ORDER BY H_DTS, H_T_ID), '') FROM "
            "E_HOLDING WHERE H_CA_ID = " +
            A + " AND H_S_SYMB = 'AAA'");
    }
    // The summary quantity as text, or an empty string when the account has no summary row for
    // AAA.
    std::string Summary()
    {
        return pg->Text(
            "SELECT coalesce(string_agg(HS_QTY::text, ','), '') FROM E_HOLDING_SUMMARY WHERE "
            "HS_CA_ID = " +
            A + " AND HS_S_SYMB = 'AAA'");
    }
    // What the given trade did to each holding, as id:before>after and ordered by holding id.
    // "900001:300>200" means that 100 were taken from holding 900001.
    std::string History(const std::string& id)
    {
        return pg->Text(
            "SELECT coalesce(string_agg(HH_H_T_ID || ':' || HH_BEFORE_QTY || '>' || HH_AFTER_QTY, ',' "
            "ORDER BY HH_H_T_ID), '') FROM E_HOLDING_HISTORY WHERE HH_T_ID = " +
            id);
    }

    // The first account of customer 1, kept as text because it is only pasted into SQL.
    const std::string A = std::to_string(Account(1, 1));
};

// Runs sells and buys against empty, long and short positions and checks that the holdings, their
// sum and the history tell the same story after each.
TEST_F(TradeResult, Frame2KeepsTheSummaryHoldingsAndHistoryInStep)
{
    // Holdings 900001 (older) and 900002; N is the new trade (below them).
    // LIFO takes the newest holding first, FIFO the oldest. {LIFO, FIFO}
    // expectations.
    const struct {
        const char* what;
        const char* type;
        long long qty;
        std::vector<Holding> before;
        // Index 0 is the LIFO result and index 1 the FIFO one. Selling 100 from 300 and 200 leaves
        // 300 and 100 under LIFO, but 200 and 200 under FIFO.
        const char* holdings[2];
        // One value is enough, since the order of consumption does not change the total: 300 + 200
        // - 100 = 400 either way.
        const char* summary;
        // Selling 300 against two holdings of 100 closes both and opens a short of 100 under the
        // new trade. That gives three entries, with the new trade first because its id is lower
        // than 900001.
        const char* history[2];
    } cases[] = {
        {"sell without a position", "TMS", 100, {}, {"N:-100", "N:-100"}, "-100", {"N:0>-100", "N:0>-100"}},
        {"sell part of two holdings",
         "TMS",
         100,
         {{900001, 300}, {900002, 200}},
         {"900001:300,900002:100", "900001:200,900002:200"},
         "400",
         {"900002:200>100", "900001:300>200"}},
        {"sell the whole position", "TLS", 100, {{900001, 100}}, {"", ""}, "", {"900001:100>0", "900001:100>0"}},
        {"sell more than the position",
         "TMS",
         300,
         {{900001, 100}, {900002, 100}},
         {"N:-100", "N:-100"},
         "-100",
         {"N:0>-100,900001:100>0,900002:100>0", "N:0>-100,900001:100>0,900002:100>0"}},
        {"buy without a position", "TMB", 200, {}, {"N:200", "N:200"}, "200", {"N:0>200", "N:0>200"}},
        {"buy covering part of a short",
         "TLB",
         100,
         {{900001, -100}, {900002, -200}},
         {"900001:-100,900002:-100", "900002:-200"},
         "-200",
         {"900002:-200>-100", "900001:-100>0"}},
        {"buy covering the short exactly",
         "TMB",
         100,
         {{900001, -100}},
         {"", ""},
         "",
         {"900001:-100>0", "900001:-100>0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The same trade is reshaped for each case, and each run completes it under a new trade
        // id.
        SetUpTrade(c.type, c.qty, c.before);
        auto& job = Get<CXact_Tran_TradeResult_PostgreSQL>(808);
        ASSERT_TRUE(Run(job, {5})) << user->m_Errors.Dump();
        const std::string n = NewID();
        CETrade trade;
        trade.SetTradeID(std::stoll(n), kScale);
        // The flag comes from the new trade's id and not from trade 5, so a case is checked
        // against just one of its two expectations.
        const int fifo = trade.GetIsLIFO() ? 0 : 1;
        auto withN = [&n](std::string text) {
            // Puts the new id in place of each N. The loop ends because the id consists of digits
            // and brings in no further N.
            for (size_t p; (p = text.find('N')) != std::string::npos;)
                text.replace(p, 1, n);
            return text;
        };
        // The new holding is the newest (dated today).
        EXPECT_EQ(Holdings(), withN(c.holdings[fifo]));
        // Empty when the trade closed the position, so the summary row must be deleted and not set
        // to zero.
        EXPECT_EQ(Summary(), c.summary);
        EXPECT_EQ(History(n), withN(c.history[fifo]));
    }
}

// Follows the money of one cash sale through settlement, account balance, cash transaction and
// broker, then repeats the trade as a margin buy.
TEST_F(TradeResult, CompletesTheTradeWithItsSettlementCashAndBroker)
{
    SetUpTrade("TMS", 200, {});
    // The charge is part of the amount; the customer's tier and the security's exchange select the
    // commission rate.
    const auto trade5 = pg->Rows(
        "SELECT T_CHRG, C_TIER, rtrim(S_EX_ID) FROM E_TRADE, E_CUSTOMER_ACCOUNT, "
        "E_CUSTOMER, E_SECURITY WHERE T_ID = 5 AND CA_ID = T_CA_ID AND C_ID = CA_C_ID AND "
        "S_SYMB = 'AAA'");
    ASSERT_EQ(trade5.size(), 1u);
    // The quantity of 200 must lie within the rate's range, ends included.
    const double rate = std::stod(pg->Text("SELECT CR_RATE FROM E_COMMISSION_RATE WHERE CR_C_TIER = " + trade5[0][1] +
                                           " AND CR_TT_ID = 'TMS' AND CR_EX_ID = '" + trade5[0][2] +
                                           "' AND CR_FROM_QTY <= 200 AND CR_TO_QTY >= 200"));
    // Kept as text and subtracted by the server below, so the difference stays exact to the cent.
    const std::string balance = pg->Text("SELECT CA_BAL FROM E_CUSTOMER_ACCOUNT WHERE CA_ID = " + A);
    const long long brokerTrades =
        Number("SELECT B_NUM_TRADES FROM E_BROKER, E_CUSTOMER_ACCOUNT WHERE CA_ID = " + A + " AND B_ID = CA_B_ID");
    auto& job = Get<CXact_Tran_TradeResult_PostgreSQL>(808);
    ASSERT_TRUE(Run(job, {5})) << user->m_Errors.Dump();
    const std::string n = NewID();
    // Priced from user 1's generator, in cents; a sell of a customer whose
    // position was empty owes no tax.
    CRandGen prices(1);
    const double price = Cents(prices.UnifReal(20.0, 30.0));
    // The rate is in percent and the commission is rounded before it is deducted. At a price of 25
    // and a rate of 1 it is 0.01 * 200 * 25 = 50, and a charge of 5 would leave 5000 - 5 - 50 =
    // 4945.
    const double comm = Cents(rate / 100.0 * 200 * price);
    const double amount = Cents(200 * price - std::stod(trade5[0][0]) - comm);
    EXPECT_EQ(pg->Rows("SELECT rtrim(SE_CASH_TYPE), SE_AMT FROM E_SETTLEMENT WHERE SE_T_ID = " + n),
              std::vector<std::vector<std::string>>({{"Cash Account", Money(amount)}}));
    // The balance must rise by exactly the amount that was settled.
    EXPECT_EQ(pg->Text("SELECT CA_BAL - " + balance + " FROM E_CUSTOMER_ACCOUNT WHERE CA_ID = " + A), Money(amount));
    EXPECT_EQ(pg->Text("SELECT rtrim(CT_NAME) || '=' || CT_AMT FROM E_CASH_TRANSACTION WHERE CT_T_ID = " + n),
              "Market-Sell 200 shares of " + pg->Text("SELECT rtrim(S_NAME) FROM E_SECURITY WHERE S_SYMB = 'AAA'") +
                  "=" + Money(amount));
    EXPECT_EQ(pg->Text("SELECT TH_ST_ID FROM E_TRADE_HISTORY WHERE TH_T_ID = " + n), "CMPT");
    // Read again through the account's broker: one completed trade adds one to the count.
    EXPECT_EQ(
        Number("SELECT B_NUM_TRADES FROM E_BROKER, E_CUSTOMER_ACCOUNT WHERE CA_ID = " + A + " AND B_ID = CA_B_ID"),
        brokerTrades + 1);
    // The account held nothing, so the sale opens a short holding under the new id at the trade's
    // own price.
    EXPECT_EQ(pg->Text("SELECT H_PRICE FROM E_HOLDING WHERE H_T_ID = " + n), Money(price));

    // A margin trade settles without cash.
    SetUpTrade("TMB", 100, {}, false);
    ASSERT_TRUE(Run(job, {5})) << user->m_Errors.Dump();
    const std::string margin = NewID();
    // A second completion of trade 5 must get a fresh id, otherwise the checks below would look at
    // the cash sale again.
    EXPECT_NE(margin, n);
    EXPECT_EQ(pg->Text("SELECT rtrim(SE_CASH_TYPE) FROM E_SETTLEMENT WHERE SE_T_ID = " + margin), "Margin");
    EXPECT_EQ(Number("SELECT count(*) FROM E_CASH_TRANSACTION WHERE CT_T_ID = " + margin), 0);
    // A buy costs the account money, so its settlement is negative.
    EXPECT_LT(std::stod(pg->Text("SELECT SE_AMT FROM E_SETTLEMENT WHERE SE_T_ID = " + margin)), 0);
}

// The one holding of 300 covers the sale of 100, so LIFO and FIFO give the same gain and the
// expected tax does not depend on the order.
TEST_F(TradeResult, TheTaxOfAGainIsRecordedOnTheTradeReadAndSettled)
{
    // A sell of 100 at a gain (bought at 10, sold at 20 to 30) by an account
    // of tax status 1: the tax goes on trade 5, the trade read in frame 1,
    // and comes off the settlement.
    SetUpTrade("TMS", 100, {{900001, 300}}, true, "10");
    ASSERT_TRUE(pg->Exec("UPDATE E_CUSTOMER_ACCOUNT SET CA_TAX_ST = 1 WHERE CA_ID = " + A));
    // Reset to zero, so that the tax found after the run can only come from this run.
    ASSERT_TRUE(pg->Exec("UPDATE E_TRADE SET T_TAX = 0 WHERE T_ID = 5"));
    // The charge, the sum of the customer's tax rates and the commission rate for 100 shares, in
    // that order.
    const auto trade5 = pg->Rows(
        "SELECT T_CHRG, (SELECT sum(TX_RATE) FROM E_TAXRATE WHERE TX_ID IN (SELECT CX_TX_ID FROM "
        "E_CUSTOMER_TAXRATE WHERE CX_C_ID = C_ID)), (SELECT CR_RATE FROM E_COMMISSION_RATE WHERE CR_C_TIER = "
        "C_TIER AND CR_TT_ID = 'TMS' AND CR_EX_ID = S_EX_ID AND CR_FROM_QTY <= 100 AND CR_TO_QTY >= 100) FROM "
        "E_TRADE, E_CUSTOMER_ACCOUNT, E_CUSTOMER, E_SECURITY WHERE T_ID = 5 AND CA_ID = T_CA_ID AND C_ID = "
        "CA_C_ID AND S_SYMB = 'AAA'");
    ASSERT_EQ(trade5.size(), 1u);
    const double taxRate = std::stod(trade5[0][1]), commRate = std::stod(trade5[0][2]);
    // With a rate of zero the tax would be zero and the test would show nothing.
    ASSERT_GT(taxRate, 0);
    auto& job = Get<CXact_Tran_TradeResult_PostgreSQL>(808);
    ASSERT_TRUE(Run(job, {5})) << user->m_Errors.Dump();
    CRandGen prices(1);
    const double price = Cents(prices.UnifReal(20.0, 30.0));
    // The tax rate is a fraction, while the commission rate below is a percentage. A price of 25
    // with a tax rate of 0.2 gives (25 - 10) * 100 * 0.2 = 300.
    const double tax = Cents((price - 10) * 100 * taxRate);
    EXPECT_EQ(pg->Text("SELECT T_TAX FROM E_TRADE WHERE T_ID = 5"), Money(tax));
    const double comm = Cents(commRate / 100.0 * 100 * price);
    // Sale value less charge, commission and tax. At a price of 25 with a commission rate of 1 and
    // a tax of 300 that is 2500 - charge - 25 - 300.
    EXPECT_EQ(pg->Text("SELECT SE_AMT FROM E_SETTLEMENT WHERE SE_T_ID = " + NewID()),
              Money(Cents(100 * price - std::stod(trade5[0][0]) - comm - tax)));
}

TEST_F(TradeResult, AMissingTradeIsAFailureThatChangesNothing)
{
    ASSERT_TRUE(pg->Exec("DELETE FROM E_TRADE WHERE T_ID = 7"));
    // Taken after the delete and before the run, so that any settlement written by the failed
    // execution would show.
    const std::string settlements = pg->Text("SELECT count(*) FROM E_SETTLEMENT");
    auto& job = Get<CXact_Tran_TradeResult_PostgreSQL>(808);
    EXPECT_FALSE(Run(job, {7}));
    EXPECT_TRUE(user->m_Errors.Contains(L"trade 7 does not exist")) << user->m_Errors.Dump();
    EXPECT_EQ(pg->Text("SELECT count(*) FROM E_SETTLEMENT"), settlements);
    // The connection is free for the next execution.
    EXPECT_TRUE(Run(job, {8})) << user->m_Errors.Dump();
}

TEST_F(TradeResult, AStatementFailingAmidOthersSentWithItRollsTheTransactionBack)
{
    // Statements sent together: one of them refused by a trigger reports
    // the server's error and its own text, the transaction leaves no trace
    // and the connection serves the next execution.
    ASSERT_TRUE(pg->Exec("CREATE FUNCTION refuse_row() RETURNS trigger LANGUAGE plpgsql AS "
                         "$$ BEGIN RAISE EXCEPTION 'refused row'; END $$"));
    // A triggered stop-loss order on AAA (Market-Feed) and a limit-order
    // stream for Trade-Order (its next trade, 172861, is a limit buy).
    ASSERT_TRUE(pg->Exec("INSERT INTO E_TRADE SELECT 172830, T_DTS, 'PNDG', T_TT_ID, T_IS_CASH, 'AAA', T_QTY, "
                         "T_BID_PRICE, T_CA_ID, T_EXEC_NAME, T_TRADE_PRICE, T_CHRG, T_COMM, T_TAX, T_LIFO FROM E_TRADE "
                         "WHERE T_ID = 1"));
    // The bid of 30 lies above the quotes of 20 to 30, so the stop-loss triggers and its history
    // insert reaches the trigger.
    ASSERT_TRUE(pg->Exec("INSERT INTO E_TRADE_REQUEST VALUES (172830, 'TSL', 'AAA', 100, 30, 1)"));
    ASSERT_TRUE(pg->Exec("INSERT INTO E_TRADE SELECT 172860, T_DTS, T_ST_ID, T_TT_ID, T_IS_CASH, T_S_SYMB, T_QTY, "
                         "T_BID_PRICE, T_CA_ID, T_EXEC_NAME, T_TRADE_PRICE, T_CHRG, T_COMM, T_TAX, T_LIFO FROM E_TRADE "
                         "WHERE T_ID = 1"));
    // A cash sale on an empty position, which makes the trade write both a history row and a cash
    // transaction, the two inserts refused in the first cases.
    SetUpTrade("TMS", 100, {});
    const struct {
        const char* what;
        int job;
        // The refused run can need fewer draws than the repeat, because it ends before the later
        // ones are asked for.
        std::deque<long> draws, again;  // refused, then run
        const char* table;          // whose insert the trigger refuses
        const wchar_t* error;       // the job's text
        // With 2 the server's error and the job's text are separate records; with 1 a single
        // record must hold both.
        size_t records;             // the statement's and the job's, or one of both
    } cases[] = {
        {"trade result: the completed trade's history", 808, {5}, {5}, "E_TRADE_HISTORY",
         L"Could not execute statement for TradeResult Frame#5.2", 2},
        {"trade result: the cash transaction", 808, {5}, {5}, "E_CASH_TRANSACTION",
         L"Could not send TradeResult Frame#6", 1},
        // The rollback draw comes after the frames.
        {"trade order: the limit order's request", 807, {10, 5}, {10, 5, 50}, "E_TRADE_REQUEST",
         L"Could not execute TradeOrder frame4StmtResult_1", 1},
        {"market feed: the triggered order's history", 803, std::deque<long>(20, 1), std::deque<long>(20, 1),
         "E_TRADE_HISTORY", L"Status Statement hstmt5 Exec fail", 2},
    };
    // One text over the tables the jobs write. The counts show inserted or deleted rows, and the
    // sums show updates that leave the counts alone, such as a changed balance or volume.
    const std::string snapshot =
        "SELECT (SELECT count(*) FROM E_TRADE) || ',' || (SELECT count(*) FROM E_TRADE_HISTORY) || ',' || "
        "(SELECT count(*) FROM E_TRADE_REQUEST) || ',' || (SELECT count(*) FROM E_SETTLEMENT) || ',' || "
        "(SELECT count(*) FROM E_CASH_TRANSACTION) || ',' || (SELECT count(*) FROM E_HOLDING_HISTORY) || ',' || "
        "(SELECT sum(B_NUM_TRADES) FROM E_BROKER) || ',' || (SELECT sum(LT_VOL) FROM E_LAST_TRADE) || ',' || "
        "(SELECT coalesce(sum(HS_QTY), 0) FROM E_HOLDING_SUMMARY) || ',' || (SELECT sum(CA_BAL) FROM "
        "E_CUSTOMER_ACCOUNT)";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Fetched as the base class, since the cases cover three different jobs.
        CXact& job = Get<CXact>(c.job);
        const std::string before = pg->Text(snapshot);
        // Errors pile up over the cases, so the new records of this case start at this index.
        const size_t reported = user->m_Errors.Records().size();
        ASSERT_TRUE(pg->Exec(std::string("CREATE TRIGGER refuse BEFORE INSERT ON ") + c.table +
                             " FOR EACH ROW EXECUTE FUNCTION refuse_row()"));
        EXPECT_FALSE(Run(job, c.draws));
        // Must go before the repeat, which has to succeed. The first and the last case also use
        // the same table, where a trigger left behind would clash with the new one of that name.
        ASSERT_TRUE(pg->Exec(std::string("DROP TRIGGER refuse ON ") + c.table));
        EXPECT_EQ(pg->Text(snapshot), before);
        const std::vector<CError> records = user->m_Errors.Records();
        ASSERT_EQ(records.size(), reported + c.records) << user->m_Errors.Dump();
        // The first new record carries the server's message, and P0001 is the state PostgreSQL
        // gives to a RAISE EXCEPTION without a code of its own.
        EXPECT_GE(records[reported].m_szErrorMessage.Find(L"refused row"), 0) << user->m_Errors.Dump();
        EXPECT_EQ(records[reported].m_szErrorNumber.ToUTF8(), "P0001");
        // A result of 0 means that the last record begins with the job's text, not merely contains
        // it.
        EXPECT_EQ(records.back().m_szErrorMessage.Find(c.error), 0) << user->m_Errors.Dump();

        // The connection serves the next execution.
        EXPECT_TRUE(Run(job, c.again)) << user->m_Errors.Dump();
        // The repeat must leave a change, which shows that the equal snapshot above was not due to
        // a job that writes nothing.
        EXPECT_NE(pg->Text(snapshot), before);
    }
}

// Each frame runs twice with the same draws: the first run changes a text and the second changes
// it back. The first draw picks the frame, with 10, 50 and 80 for frames 1 to 3.
TEST_F(ReadWrite, TradeUpdateTogglesAndTogglesBack)
{
    auto& job = Get<CXact_Tran_TradeUpdate_PostgreSQL>(810);
    // Frame 1: the executor names of trades 201 to 220.
    std::deque<long> frame1 = {10};
    for (long t = 201; t <= 220; ++t)
        frame1.push_back(t);
    const std::string names =
        "SELECT string_agg(rtrim(T_EXEC_NAME), ',' ORDER BY T_ID) FROM E_TRADE WHERE T_ID "
        "BETWEEN 201 AND 220";
    const std::string before = pg->Text(names);
    ASSERT_TRUE(Run(job, frame1)) << user->m_Errors.Dump();
    const std::string once = pg->Text(names);
    EXPECT_NE(once, before);
    // The changed names carry an X between spaces, and the second run must take it out again.
    EXPECT_NE(once.find(" X "), std::string::npos);
    ASSERT_TRUE(Run(job, frame1)) << user->m_Errors.Dump();
    EXPECT_EQ(pg->Text(names), before);

    // Frame 2: the settlement types of customer 4's first account on 2005-01-04.
    // The loaded trades of a day share one time, and the frame takes the
    // first 20 by time: each trade gets a time of its own (its id in
    // milliseconds after midnight), so that those 20 are the same whichever
    // way the server reads them.
    const std::string acct = std::to_string(Account(4, 1));
    // The end of the day is excluded here, so trades dated at the next midnight are not moved.
    const std::string day2 = "T_CA_ID = " + acct + " AND T_DTS >= '2005-01-04' AND T_DTS < '2005-01-05'";
    // The largest loaded id, 172800, adds 172.8 seconds, so a trade moved from midnight stays well
    // within its day.
    ASSERT_TRUE(pg->Exec("UPDATE E_TRADE SET T_DTS = T_DTS + T_ID * interval '1 millisecond' WHERE " + day2));
    // With twenty trades or fewer the frame's limit would leave nothing out, and the choice by
    // time would not matter.
    ASSERT_GT(Number("SELECT count(*) FROM E_TRADE WHERE " + day2), 20);
    EXPECT_EQ(Number("SELECT count(*) - count(DISTINCT T_DTS) FROM E_TRADE WHERE " + day2), 0);
    const std::string types =
        "SELECT string_agg(rtrim(SE_CASH_TYPE), ',' ORDER BY T_DTS, T_ID) FROM (SELECT T_ID, "
        "T_DTS FROM E_TRADE WHERE T_CA_ID = " +
        acct +
        " AND T_DTS >= '2005-01-04' AND T_DTS <= "
        "'2005-01-05' ORDER BY T_DTS LIMIT 20) t, E_SETTLEMENT WHERE SE_T_ID = T_ID";
    const std::string settled = pg->Text(types);
    // Without any settlement both texts would be null and the comparisons below would prove
    // nothing.
    ASSERT_NE(settled, "<null>");
    ASSERT_TRUE(Run(job, {50, 1, 2, 4, 1})) << user->m_Errors.Dump();
    const std::string toggled = pg->Text(types);
    std::string expected = settled;
    // "Cash Account,Margin" becomes "#C,Margin", then "#C,Margin Account", then "Cash,Margin
    // Account". The marker keeps converted cash entries apart until the last step.
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {"Cash Account", "#C"}, {"Margin", "Margin Account"}, {"#C", "Cash"}}) {
        // The search goes on behind the inserted text. "Margin Account" contains "Margin", so
        // starting again at the same place would never end.
        for (size_t p = 0; (p = expected.find(from, p)) != std::string::npos; p += to.size())
            expected.replace(p, from.size(), to);
    }
    EXPECT_EQ(toggled, expected);
    ASSERT_TRUE(Run(job, {50, 1, 2, 4, 1})) << user->m_Errors.Dump();
    EXPECT_EQ(pg->Text(types), settled);

    // Frame 3: the cash transactions' names of security 2's trades on
    // 2005-01-04, ten of them left.
    CESymbGen symbols;
    const std::string symbol = symbols.GetSymbol(2);
    const std::string day = "T_S_SYMB = '" + symbol + "' AND T_DTS >= '2005-01-04' AND T_DTS <= '2005-01-05'";
    // Keeps the ten cash trades with the lowest ids and deletes the day's other trades of this
    // security, so the frame has a small, fixed set to rename.
    ASSERT_TRUE(pg->Exec("DELETE FROM E_TRADE WHERE " + day + " AND T_ID NOT IN (SELECT T_ID FROM E_TRADE WHERE " +
                         day + " AND T_IS_CASH = 'Y' ORDER BY T_ID LIMIT 10)"));
    const std::string cash =
        "SELECT string_agg(rtrim(CT_NAME), ',' ORDER BY T_ID) FROM E_TRADE, E_CASH_TRANSACTION "
        "WHERE " +
        day + " AND CT_T_ID = T_ID";
    const std::string named = pg->Text(cash);
    ASSERT_NE(named, "<null>");
    ASSERT_TRUE(Run(job, {80, 1, 2, 2})) << user->m_Errors.Dump();
    const std::string renamed = pg->Text(cash);
    EXPECT_NE(renamed, named);
    // The first run must have changed the wording in each name, so the lower case form is gone
    // from the whole list.
    EXPECT_EQ(renamed.find(" shares of "), std::string::npos) << renamed;
    ASSERT_TRUE(Run(job, {80, 1, 2, 2})) << user->m_Errors.Dump();
    // After the second run the capitalised form must be gone in turn.
    EXPECT_EQ(pg->Text(cash).find(" Shares of "), std::string::npos);
}

}  // namespace
