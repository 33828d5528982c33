// Trade-Result on the scripted client: a loaded trade read and completed
// under a new id of the user's stream, the holdings walk written as history,
// holding and summary rows, tax, commission with its cents, settlement and
// cash, and the commit; a missing trade and a failed frame roll back.
#include "TPCETranTestSupport.h"

#include "CTPCE_TradeResult_ORA8.h"

#include "CDS_TPCE.h"

namespace {

using namespace tpceora;

// Each subquery returns exactly one row even for an empty table, so the join always gives one row,
// with NULL where there was nothing to count.
const char kMaxima[] = "Select T1.HH_T_ID, T2.SE_T_ID From (Select MAX(HH_T_ID) HH_T_ID FROM E_HOLDING_HISTORY) T1, "
                       "(SELECT MAX(SE_T_ID) SE_T_ID FROM E_SETTLEMENT) T2";
const char kAccount[] = "Select CA_B_ID,CA_C_ID,CA_TAX_ST From E_CUSTOMER_ACCOUNT Where CA_ID = :acct_id";
const char kTaxRate[] = "Select Sum(TX_RATE) From E_TAXRATE Where TX_ID In(Select CX_TX_ID From E_CUSTOMER_TAXRATE "
                        "Where CX_C_ID = :cust_id)";
const char kTaxUpdate[] = "Update E_TRADE Set T_TAX = :tax_amount Where T_ID = :trade_id";
// One block completes the trade, adds its history row and credits the broker. The commission is a
// single bind used in both the trade and the broker's total, so the two cannot differ.
const char kFrame5[] = "Begin \tUpdate E_Trade Set T_COMM = :comm_amount, T_DTS = To_Date(:trade_dts,'mm/dd/YYYY'),"
                       "\tT_ST_ID = :comp_id,T_TRADE_PRICE = :trade_price \tWhere T_ID = :trade_id;\tInsert Into "
                       "E_TRADE_HISTORY(TH_T_ID,TH_DTS,TH_ST_ID) Values(\t:trade_id,to_date(:trade_dts,'mm/dd/YYYY'),"
                       ":comp_id);\tUpdate E_BROKER Set B_COMM_TOTAL = B_COMM_TOTAL + :comm_amount,\tB_NUM_TRADES = "
                       "B_NUM_TRADES + 1 Where B_ID = :broker_id;End;";

// For Update keeps the summary row locked until the commit or rollback. It is the same text as the
// plain read of frame 1 plus the lock clause, with account 161 and symbol AAA written in as
// literals.
const char kSummaryLock[] =
    "Select NVL(HS_QTY, 0) From E_HOLDING_SUMMARY Where HS_CA_ID = 161 And HS_S_SYMB = 'AAA' For Update";

// The id expected for a single user: the larger scripted maximum is 2000 and the new trade comes
// right after it.
const long long kNewID = 2001;

std::string Day(int days)
{
    // The mm/dd/YYYY form needs ten characters and a terminator, which fits the sixteen bytes.
    char text[16];
    TPCE_FormatDate(kxDateTime::Now() + kxDateTimeSpan(days, 0, 0, 0), text, sizeof text);
    return text;
}

// A test calls Script() with the trade, its type, the summary and the holdings, runs the job on
// one drawn trade id and compares the statements sent. The trade is read under its old id, 5, but
// written to history, holdings and settlement under the new one. Frame2Texts() cuts out the
// holdings walk, the part that varies most between tests.
class TradeResult : public TranTest {
protected:
    void SetUp() override
    {
        TranTest::SetUp();
        // The maxima are scripted here and not in Script(), so a test that calls si::Reset() must
        // register them again before it runs a job.
        si::On(kMaxima).Rows({{2000.0, 1999.0}});
    }
    // The trade read, its type and the summary, then the rest of the world:
    // account 161 of customer 17, tier 2, broker 3, tax status 1.
    void Script(const char* type, long long qty, const char* typeName, int sell, long long summary,
                std::vector<si::Row> holdings, const char* securityName = "AAA Common")
    {
        // The columns are account, type, symbol, quantity, charge 5.0, LIFO flag 0 and cash flag
        // 1. The stored LIFO flag does not settle the order of the walk: the tests expect that to
        // follow the flag derived from the new trade id.
        si::OnMatch("^Select T_CA_ID,T_TT_ID").Rows({{161, type, "AAA", qty, 5.0, 0, 1}});
        si::OnMatch("^Select TT_NAME,").Rows({{typeName, sell, 1}});
        // The pattern fits the plain read of frame 1 and the locked read of frame 2 alike, so both
        // see the same summary. A test that wants them to differ registers kSummaryLock before
        // calling Script().
        si::OnMatch("^Select NVL\\(HS_QTY, 0\\)").Rows({{summary}});
        si::On(kAccount).Rows({{3, 17, 1}});
        // The pattern ends before the keyword From, which sells and buys write in different case,
        // so it answers both hold lists.
        si::OnMatch("^Select H_T_ID,H_QTY,H_PRICE ").Rows(std::move(holdings));
        si::On(kTaxRate).Rows({{0.1}});
        si::OnMatch("^Select S_EX_ID,S_NAME ").Rows({{"NYSE", securityName}});
        si::OnMatch("^Select C_TIER ").Rows({{2}});
        // The rate is a percentage: a trade worth 5000 pays 1.5 / 100 * 5000 = 75.
        si::OnMatch("^Select CR_RATE ").Rows({{1.5}});
    }
    static double Price()
    {
        // The trade price equals the first value of a generator seeded with 1 and is not one of
        // the queued draws, which hold just the trade id.
        CRandGen prices;
        prices.SetSeed(1);
        return prices.UnifReal(20.0, 30.0);
    }
    static bool Lifo()
    {
        CETrade trade;
        // The flag is generated from the new id, so the expected sort direction is worked out the
        // same way and not written down as a constant.
        trade.SetTradeID(kNewID, 1.0);
        return trade.GetIsLIFO();
    }
    // The texts of frame 2 after the account statement and the locked read
    // of the summary, up to the tax or security step.
    static std::vector<std::string> Frame2Texts()
    {
        std::vector<std::string> all = Texts(), frame2;
        bool in = false;
        for (const std::string& text : all) {
            // The end is tested before the text is kept, and the start mark is set after it, so
            // neither the locked read nor the closing step is part of the result. A trade with no
            // tax to book ends at the security read instead of the tax rate. If the locked read
            // was never sent, the result is empty.
            if (text == kTaxRate || text.rfind("Select S_EX_ID", 0) == 0)
                break;
            if (in)
                frame2.push_back(text);
            in = in || text == kSummaryLock;
        }
        return frame2;
    }
};

TEST_F(TradeResult, ASellClosesAndCutsHoldingsTaxesTheTradeAndSettles)
{
    // The sale of 200 takes the summary from 300 to 100. The walk closes holding 11 with its 100
    // shares and takes the other 100 from holding 12, which goes from 300 to 200.
    Script("TMS", 200, "Market-Sell", 1, 300, {{11.0, 100, 10.0}, {12.0, 300, 12.0}});
    auto& job = New<CXact_Tran_TradeResult_ORA8>();
    ASSERT_TRUE(Run(job, {5})) << ::testing::PrintToString(errors.Messages());

    const double p = Price();
    const std::vector<std::string> texts = Texts();
    // The size is asserted first because fixed positions up to 18 are read below. The count
    // includes the read of the maxima at position 0.
    ASSERT_EQ(texts.size(), 19u);
    EXPECT_EQ(texts[1], "Select T_CA_ID,T_TT_ID,T_S_SYMB,T_QTY,T_CHRG,Decode(T_LIFO, 'Y', 1, 'N', 0),Decode(T_IS_CASH, "
                        "'Y', 1, 'N', 0) From E_TRADE Where T_ID = 5");
    EXPECT_EQ(texts[2], "Select TT_NAME,TT_IS_SELL, TT_IS_MRKT FROM E_TRADE_TYPE Where TT_ID = 'TMS'");
    EXPECT_EQ(texts[3], "Select NVL(HS_QTY, 0) From E_HOLDING_SUMMARY Where HS_CA_ID = 161 And HS_S_SYMB = 'AAA'");
    EXPECT_EQ(Bound(Of(kAccount).at(0), ":acct_id").AsInt(), 161);
    EXPECT_EQ(texts[4], kAccount);
    EXPECT_EQ(texts[5], kSummaryLock);
    EXPECT_EQ(Frame2Texts(),
              (std::vector<std::string>{
                  "Update E_HOLDING_SUMMARY Set HS_QTY = 100 Where HS_CA_ID = 161 And HS_S_SYMB = 'AAA'",
                  std::string("Select H_T_ID,H_QTY,H_PRICE FROM E_HOLDING Where H_CA_ID = 161 And H_S_SYMB = 'AAA' "
                              "Order By H_DTS ") +
                      (Lifo() ? "Desc" : "Asc"),
                  "Insert Into E_HOLDING_HISTORY(HH_H_T_ID,HH_T_ID,HH_BEFORE_QTY,HH_AFTER_QTY) Values(11,2001,100,0)",
                  "Delete E_HOLDING Where H_T_ID = 11",
                  "Insert Into E_HOLDING_HISTORY(HH_H_T_ID,HH_T_ID,HH_BEFORE_QTY,HH_AFTER_QTY) Values(12,2001,300,200)",
                  "Update E_HOLDING Set H_QTY = 200 Where H_T_ID = 12",
              }));
    // The cost is 100 * 10 + 100 * 12 = 2200: what counts is the shares taken from each holding,
    // not its full size.
    EXPECT_DOUBLE_EQ(job.m_dBuyValue, 100 * 10.0 + 100 * 12.0);
    EXPECT_DOUBLE_EQ(job.m_dSellValue, 200 * p);

    const double tax = (200 * p - 2200.0) * 0.1;
    const si::Call taxUpdate = Of(kTaxUpdate).at(0);
    EXPECT_DOUBLE_EQ(Bound(taxUpdate, ":tax_amount").AsFloat(), tax);
    // The tax is written to trade 5, the one that was read, while the new id 2001 is used for the
    // completion in frame 5.
    EXPECT_EQ(Bound(taxUpdate, ":trade_id").AsFloat(), 5.0);
    EXPECT_EQ(Bound(Of(kTaxRate).at(0), ":cust_id").AsInt(), 17);
    EXPECT_EQ(texts[15], "Select C_TIER From E_CUSTOMER Where C_ID = 17");
    EXPECT_EQ(texts[16], "Select CR_RATE From E_COMMISSION_RATE Where CR_C_TIER = 2 And CR_TT_ID = 'TMS' And CR_EX_ID "
                         "= 'NYSE' And CR_FROM_QTY <= 200 And CR_TO_QTY >= 200 And Rownum <= 1");

    // The commission keeps its cents.
    const double commission = 1.5 / 100.0 * (200 * p);
    // At a price of 25.0, the commission would be 1.5 / 100 * 5000 = 75. The drawn price gives a
    // fraction, so the inequality below fails if the amount is ever cut to whole units.
    const si::Call frame5 = Of(kFrame5).at(0);
    EXPECT_DOUBLE_EQ(Bound(frame5, ":comm_amount").AsFloat(), commission);
    EXPECT_NE(Bound(frame5, ":comm_amount").AsFloat(), static_cast<double>(static_cast<long long>(commission)));
    EXPECT_EQ(Bound(frame5, ":trade_id").AsFloat(), 2001.0);
    EXPECT_EQ(Bound(frame5, ":comp_id").AsText(), "CMPT");
    EXPECT_EQ(Bound(frame5, ":trade_price").AsFloat(), p);
    EXPECT_EQ(Bound(frame5, ":broker_id").AsInt(), 3);
    EXPECT_EQ(Bound(frame5, ":trade_dts").AsText(), Day(0));

    // Ids, dates and the description are written into the text, and the amount is the one bind.
    // The settlement falls due two days after today. The balance and the cash transaction are
    // touched only when the cash flag is 1.
    const std::string frame6 =
        "Declare cash_type varchar2(40); bal number(10,2);Begin \tIf 1 = 1 Then \t\tcash_type := 'Cash Account';\tElse "
        "\t\tcash_type := 'Margin';\tEnd If;\tInsert Into E_SETTLEMENT (SE_T_ID,SE_CASH_TYPE,SE_CASH_DUE_DATE,SE_AMT) "
        "\tvalues (2001, cash_type,to_date('" +
        Day(2) +
        "','mm/dd/YYYY'), :amt);\tIf 1 = 1 Then \t\tUpdate E_CUSTOMER_ACCOUNT Set CA_BAL = CA_BAL + :amt Where CA_ID = "
        "161;\t\tInsert Into E_CASH_TRANSACTION (CT_DTS,CT_T_ID,CT_AMT,CT_NAME) \t\tValues (to_date('" +
        Day(0) +
        "','mm/dd/YYYY'), 2001, :amt, 'Market-Sell 200 shares of AAA Common');\tEnd If;\tSelect CA_BAL Into bal From "
        "E_CUSTOMER_ACCOUNT Where CA_ID = 161;End;";
    // This must stop the test when it fails, since the next line looks the call up by this very
    // text.
    ASSERT_EQ(texts[18], frame6);
    // The seller receives the proceeds less charge, commission and tax. At 25.0 this would be 5000
    // - 5 - 75 - 280 = 4640, with a tax of (5000 - 2200) * 0.1 = 280.
    EXPECT_DOUBLE_EQ(Bound(Of(frame6).at(0), ":amt").AsFloat(), 200 * p - 5.0 - commission - tax);
    EXPECT_EQ(Ends(), "C");
    EXPECT_EQ(job.GetTimer().GetRows(), 9);
    // The total is 159 bytes over nine rows. Each holding counts 24 for its three numbers, and the
    // 14 is the length of "NYSE" and "AAA Common" together, so scripted names matter here.
    EXPECT_EQ(job.GetTimer().GetBytes(), 38 + 19 + 20 + 2 * 24 + 8 + 14 + 4 + 8);
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "161|TMS|AAA|200|5|0|1");
    EXPECT_EQ(lines[2], "11|100|10");
}

TEST_F(TradeResult, TwoUsersOnOneHoldingBookOneAfterTheOther)
{
    // Both users read the summary of 300 in frame 1. The second user's
    // locked read waits for the first user's commit and finds its 200: the
    // second sale books 100, and the first sale is not lost.
    si::On(kSummaryLock).Once().Rows({{300}});
    si::On(kSummaryLock).Once().Rows({{200}});
    Script("TMS", 100, "Market-Sell", 1, 300, {{11.0, 300, 10.0}});
    auto& first = New<CXact_Tran_TradeResult_ORA8>();
    auto& second = New<CXact_Tran_TradeResult_ORA8>();
    // Different user numbers under a load of 2 give the two jobs separate streams of new ids.
    first.SetUserID(1);
    second.SetUserID(2);
    for (CXact_Tran_TradeResult_ORA8* job : {&first, &second})
        job->SetMaxUserLoad(2);

    ASSERT_TRUE(Run(first, {5})) << ::testing::PrintToString(errors.Messages());
    std::vector<std::string> texts = Frame2Texts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts[0], "Update E_HOLDING_SUMMARY Set HS_QTY = 200 Where HS_CA_ID = 161 And HS_S_SYMB = 'AAA'");
    EXPECT_EQ(Ends(), "C");

    // The reset stands for the moment after the first commit. The plain read still answers 300
    // through Script(), but the locked read now gives 200 and the holding has shrunk to 200 as
    // well.
    si::Reset();
    si::On(kMaxima).Rows({{2000.0, 1999.0}});
    si::On(kSummaryLock).Rows({{200}});
    Script("TMS", 100, "Market-Sell", 1, 300, {{11.0, 200, 10.0}});
    ASSERT_TRUE(Run(second, {5})) << ::testing::PrintToString(errors.Messages());
    texts = Frame2Texts();
    ASSERT_FALSE(texts.empty());
    // 200 - 100 = 100. Had the job worked from the 300 of frame 1, it would have written 200 again
    // and one of the two sales would have vanished.
    EXPECT_EQ(texts[0], "Update E_HOLDING_SUMMARY Set HS_QTY = 100 Where HS_CA_ID = 161 And HS_S_SYMB = 'AAA'");
    EXPECT_EQ(Of(kSummaryLock).size(), 1u);
    EXPECT_EQ(Ends(), "C");
}

TEST_F(TradeResult, TheLockedSummaryDecidesTheBooking)
{
    // Frame 1 read a summary that another user has closed since: no row
    // under the lock means no position, so the sale opens a short one.
    si::On(kSummaryLock).Rows({});
    Script("TMS", 100, "Market-Sell", 1, 100, {{31.0, 100, 10.0}});
    auto& job = New<CXact_Tran_TradeResult_ORA8>();
    ASSERT_TRUE(Run(job, {5})) << ::testing::PrintToString(errors.Messages());
    const std::vector<std::string> texts = Frame2Texts();
    ASSERT_FALSE(texts.empty());
    // With no position the summary is inserted and not updated, at 0 - 100 = -100.
    EXPECT_EQ(texts[0], "Insert Into E_HOLDING_SUMMARY(HS_CA_ID,HS_S_SYMB,HS_QTY) Values(161, 'AAA', -100)");
    for (const std::string& text : Texts())
        EXPECT_NE(text.rfind("Select H_T_ID", 0), 0u) << "no hold list is read";
    // The locked read must replace the 100 kept from frame 1, not just steer the statements.
    EXPECT_EQ(job.m_nHsQty, 0);

    // A failing locked read ends the transaction before anything is written.
    si::Reset();
    errors.records.clear();
    si::On(kMaxima).Rows({{2000.0, 1999.0}});
    si::On(kSummaryLock).Error(60, "deadlock detected while waiting for resource");
    Script("TMS", 100, "Market-Sell", 1, 100, {{31.0, 100, 10.0}});
    // The same job object runs again after its first success, so state left over from that run
    // must not hide the failed lock.
    EXPECT_FALSE(Run(job, {5}));
    EXPECT_TRUE(Frame2Texts().empty());
    EXPECT_EQ(Ends(), "R");
    EXPECT_EQ(Messages(ERROR_LEVEL), (std::vector<std::string>{"Execute TradeResult Frame2 lock holding_summary failure.",
                                                               "ORA-00060: deadlock detected while waiting for resource"}));
}

TEST_F(TradeResult, TheHoldingsWalkWritesItsRows)
{
    // The holdings are rows of id, quantity and price, with a negative quantity for a short
    // position. The scripted summary is what the locked read returns, and its sign against the
    // trade's direction decides whether there is a walk at all.
    struct Case {
        const char* what;
        const char* type;
        int sell;
        long long qty, summary;
        std::vector<si::Row> holdings;
        std::vector<std::string> texts;    // after the hold list, or all when there is none
    };
    const std::string today = Day(0);
    // The expected quantities follow from adding a buy and subtracting a sell. A buy of 100 on a
    // short of -30 closes it and opens a long holding of 70, while a buy of 50 on -80 leaves -30.
    // New holdings are booked under the new trade id 2001, as both the holding and the trade in
    // the history row.
    const Case cases[] = {
        {"a sell with no holding opens a short one", "TMS", 1, 100, 0, {},
         {"Insert Into E_HOLDING_SUMMARY(HS_CA_ID,HS_S_SYMB,HS_QTY) Values(161, 'AAA', -100)",
          "Insert Into E_HOLDING_HISTORY(HH_H_T_ID,HH_T_ID,HH_BEFORE_QTY,HH_AFTER_QTY) Values(2001,2001,0,-100)",
          "Insert Into E_HOLDING (H_T_ID,H_CA_ID,H_S_SYMB,H_DTS,H_PRICE,H_QTY) Values(2001,161,'AAA',TO_Date('" +
              today + "','mm/dd/YYYY'),:price,-100)"}},
        {"a sell of the whole summary closes the holding and the summary", "TMS", 1, 100, 100, {{31.0, 100, 10.0}},
         {"Insert Into E_HOLDING_HISTORY(HH_H_T_ID,HH_T_ID,HH_BEFORE_QTY,HH_AFTER_QTY) Values(31,2001,100,0)",
          "Delete E_HOLDING Where H_T_ID = 31", "Delete E_HOLDING_SUMMARY Where HS_CA_ID = 161 And HS_S_SYMB = 'AAA'"}},
        {"a buy covers part of a short holding", "TMB", 0, 50, -80, {{41.0, -80, 20.0}},
         {"Insert Into E_HOLDING_HISTORY(HH_H_T_ID,HH_T_ID,HH_BEFORE_QTY,HH_AFTER_QTY) Values(41,2001,-80,-30)",
          "Update E_HOLDING Set H_QTY = -30 Where H_T_ID = 41"}},
        {"a buy closes a short holding and opens a long one", "TMB", 0, 100, -30, {{21.0, -30, 20.0}},
         {"Insert Into E_HOLDING_HISTORY(HH_H_T_ID,HH_T_ID,HH_BEFORE_QTY,HH_AFTER_QTY) Values(21,2001,-30,0)",
          "Delete E_HOLDING Where H_T_ID = 21",
          "Insert Into E_HOLDING_HISTORY(HH_H_T_ID,HH_T_ID,HH_BEFORE_QTY,HH_AFTER_QTY) Values(2001,2001,0, 70)",
          "Insert Into E_HOLDING (H_T_ID,H_CA_ID,H_S_SYMB,H_DTS,H_PRICE,H_QTY) Values(2001, 161, 'AAA', to_date('" +
              today + "','mm/dd/YYYY'), :price, 70)"}},
        {"a buy of more shares opens a holding beside them", "TLB", 0, 400, 100, {},
         {"Update E_HOLDING_SUMMARY Set HS_QTY = 500 Where HS_CA_ID = 161 And HS_S_SYMB = 'AAA'",
          "Insert Into E_HOLDING_HISTORY(HH_H_T_ID,HH_T_ID,HH_BEFORE_QTY,HH_AFTER_QTY) Values(2001,2001,0, 400)",
          "Insert Into E_HOLDING (H_T_ID,H_CA_ID,H_S_SYMB,H_DTS,H_PRICE,H_QTY) Values(2001, 161, 'AAA', to_date('" +
              today + "','mm/dd/YYYY'), :price, 400)"}},
        // Quantities beyond 32 bits are written whole.
        {"a buy onto a summary beyond 32 bits", "TMB", 0, 400, 5000000000LL, {},
         {"Update E_HOLDING_SUMMARY Set HS_QTY = 5000000400 Where HS_CA_ID = 161 And HS_S_SYMB = 'AAA'",
          "Insert Into E_HOLDING_HISTORY(HH_H_T_ID,HH_T_ID,HH_BEFORE_QTY,HH_AFTER_QTY) Values(2001,2001,0, 400)",
          "Insert Into E_HOLDING (H_T_ID,H_CA_ID,H_S_SYMB,H_DTS,H_PRICE,H_QTY) Values(2001, 161, 'AAA', to_date('" +
              today + "','mm/dd/YYYY'), :price, 400)"}},
        {"a sell cutting a holding beyond 32 bits", "TMS", 1, 100, 5000000000LL, {{31.0, 5000000000LL, 10.0}},
         {"Insert Into E_HOLDING_HISTORY(HH_H_T_ID,HH_T_ID,HH_BEFORE_QTY,HH_AFTER_QTY) Values(31,2001,5000000000,"
          "4999999900)",
          "Update E_HOLDING Set H_QTY = 4999999900 Where H_T_ID = 31"}},
        {"a buy covering part of a short beyond 32 bits", "TMB", 0, 100, -5000000000LL, {{41.0, -5000000000LL, 20.0}},
         {"Insert Into E_HOLDING_HISTORY(HH_H_T_ID,HH_T_ID,HH_BEFORE_QTY,HH_AFTER_QTY) Values(41,2001,-5000000000,"
          "-4999999900)",
          "Update E_HOLDING Set H_QTY = -4999999900 Where H_T_ID = 41"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        si::Reset();
        si::On(kMaxima).Rows({{2000.0, 1999.0}});
        Script(c.type, c.qty, "Some-Type", c.sell, c.summary, c.holdings);
        auto& job = New<CXact_Tran_TradeResult_ORA8>();
        ASSERT_TRUE(Run(job, {5})) << ::testing::PrintToString(errors.Messages());
        std::vector<std::string> texts = Frame2Texts();
        if (!c.holdings.empty()) {
            ASSERT_GE(texts.size(), 2u);
            // The summary update and the hold list come first and are dropped. When the trade
            // brings the summary to zero, as 100 - 100 does, there is no update at the start but a
            // delete at the end, so just the hold list goes. A summary of -80 with a buy of 50
            // leaves -30, and two texts go.
            texts.erase(texts.begin(), texts.begin() + (c.summary + (c.sell ? -c.qty : c.qty) == 0 ? 1 : 2));
        }
        EXPECT_EQ(texts, c.texts);
        const auto holdings = Of(c.texts.back());
        // Where a trade opens a holding, that insert is its last text and the one that binds a
        // price. Cases that end in an update or delete have no such bind to check.
        if (c.texts.back().find(":price") != std::string::npos) {
            EXPECT_EQ(Bound(holdings.at(0), ":price").AsFloat(), Price());
        }
        EXPECT_EQ(Ends(), "C");
    }
}

TEST_F(TradeResult, TheHoldListFollowsTheLifoFlagOfTheNewIdForSellsAndBuys)
{
    // A user whose first new id is LIFO and one whose first is FIFO.
    const int kUsers = 20;
    // Index 0 holds the FIFO user and index 1 the LIFO user. Zero can mean "not found yet" because
    // user numbers start at 1.
    int userOf[2] = {0, 0};
    for (int user = 1; user <= kUsers && !(userOf[0] && userOf[1]); ++user) {
        CETrade trade;
        // The first id of each user is worked out from the scripted maximum of 2000 and the load
        // of 20, which must match what the job is given further down.
        trade.SetTradeID(TPCE_FirstTradeID(2000, user, kUsers, 0), 1.0);
        int& slot = userOf[trade.GetIsLIFO() ? 1 : 0];
        if (!slot)
            slot = user;
    }
    // Without one user of each kind, some cases below would run as user 0 and prove nothing about
    // the sort direction.
    ASSERT_TRUE(userOf[0] && userOf[1]) << "no LIFO and FIFO ids among the users";

    struct Case {
        const char* type;
        int sell;
        long long summary;
        bool lifo;
        const char* holdList;
    };
    // The summary sign is opposite to the trade, so there is a position to walk in each case.
    // Sells and buys spell the keywords in different case, and the comparison is exact.
    const Case cases[] = {
        {"TMS", 1, 300, false, "Select H_T_ID,H_QTY,H_PRICE FROM E_HOLDING Where H_CA_ID = 161 And H_S_SYMB = 'AAA' "
                               "Order By H_DTS Asc"},
        {"TMS", 1, 300, true, "Select H_T_ID,H_QTY,H_PRICE FROM E_HOLDING Where H_CA_ID = 161 And H_S_SYMB = 'AAA' "
                              "Order By H_DTS Desc"},
        {"TMB", 0, -300, false, "Select H_T_ID,H_QTY,H_PRICE From E_HOLDING Where H_CA_ID = 161 And H_S_SYMB = 'AAA' "
                                "Order By H_DTS asc"},
        {"TMB", 0, -300, true, "Select H_T_ID,H_QTY,H_PRICE From E_HOLDING Where H_CA_ID = 161 And H_S_SYMB = 'AAA' "
                               "Order By H_DTS desc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + (c.lifo ? " LIFO" : " FIFO"));
        si::Reset();
        si::On(kMaxima).Rows({{2000.0, 1999.0}});
        // A buy has to find short holdings, so the same two rows are scripted with negative
        // quantities for it.
        const long long sign = c.sell ? 1 : -1;
        // The rows come in the order the list asks for: the walk takes them as they come.
        Script(c.type, 200, "Some-Type", c.sell, c.summary, {{51.0, sign * 150, 10.0}, {52.0, sign * 150, 12.0}});
        auto& job = New<CXact_Tran_TradeResult_ORA8>();
        job.SetUserID(userOf[c.lifo ? 1 : 0]);
        job.SetMaxUserLoad(kUsers);
        ASSERT_TRUE(Run(job, {5})) << ::testing::PrintToString(errors.Messages());
        const std::vector<std::string> texts = Frame2Texts();
        // The six are the summary update, the hold list, then a history row and a delete for
        // holding 51, and a history row and an update for holding 52.
        ASSERT_EQ(texts.size(), 6u);
        EXPECT_EQ(texts[1], c.holdList);
        const std::string id = std::to_string(TPCE_FirstTradeID(2000, userOf[c.lifo ? 1 : 0], kUsers, 0));
        EXPECT_EQ(texts[2], "Insert Into E_HOLDING_HISTORY(HH_H_T_ID,HH_T_ID,HH_BEFORE_QTY,HH_AFTER_QTY) Values(51," +
                                id + "," + std::to_string(sign * 150) + ",0)");
        // Of the 200 traded, 150 close holding 51 and 50 come out of holding 52, which leaves 100
        // of its 150 with the sign kept.
        EXPECT_EQ(texts[5], "Update E_HOLDING Set H_QTY = " + std::to_string(sign * 100) + " Where H_T_ID = 52");
        // The value of the earlier side is 150 * 10 + 50 * 12 = 2100. It is the buy value when a
        // long position is sold and the sell value when a short one is bought back.
        EXPECT_DOUBLE_EQ(c.sell ? job.m_dBuyValue : job.m_dSellValue, 150 * 10.0 + 50 * 12.0);
        EXPECT_EQ(Ends(), "C");
    }
}

TEST_F(TradeResult, AMissingTradeIsReportedAndRolledBack)
{
    si::OnMatch("^Select T_CA_ID,T_TT_ID").Rows({});
    auto& job = New<CXact_Tran_TradeResult_ORA8>();
    EXPECT_FALSE(Run(job, {7}));
    // Just the maxima and the trade itself are read. Nothing after the missing row may be sent,
    // which is why the rest needs no script.
    EXPECT_EQ(Texts().size(), 2u);
    EXPECT_EQ(Ends(), "R");
    EXPECT_EQ(Messages(ERROR_LEVEL),
              (std::vector<std::string>{"TradeResult Frame1: trade 7 was not found; nothing is completed."}));
    EXPECT_TRUE(job.GetTimer().HasEnded());
}

TEST_F(TradeResult, NamesWithQuotesStayInsideTheirLiteral)
{
    Script("TMS", 100, "Market-Sell", 1, 0, {}, "O'Brien Common");
    auto& job = New<CXact_Tran_TradeResult_ORA8>();
    ASSERT_TRUE(Run(job, {5}));
    // The security name goes into frame 6 as part of a literal, so its quote must be doubled or it
    // would end the string early.
    EXPECT_NE(Texts().back().find(", :amt, 'Market-Sell 100 shares of O''Brien Common');"), std::string::npos);
}

TEST_F(TradeResult, AFailedSettlementIsReportedAndRolledBack)
{
    // This is the last statement of the transaction, so everything before it has already been sent
    // and the rollback has real work to undo.
    si::OnMatch("^Declare cash_type varchar2").Error(1, "unique constraint (PK_E_SETTLEMENT) violated");
    Script("TMS", 100, "Market-Sell", 1, 0, {});
    auto& job = New<CXact_Tran_TradeResult_ORA8>();
    EXPECT_FALSE(Run(job, {5}));
    EXPECT_TRUE(Messages(INFO_LEVEL).empty());
    EXPECT_EQ(Messages(ERROR_LEVEL),
              (std::vector<std::string>{"Execute TradeResult Frame6 failure.",
                                        "ORA-00001: unique constraint (PK_E_SETTLEMENT) violated"}));
    EXPECT_EQ(Ends(), "R");
    EXPECT_EQ(Calls(si::CallKind::Break).size(), 1u);
}

TEST_F(TradeResult, EmptyTablesStartTheStreamAtTheUserNumber)
{
    si::Reset();
    // SetUp() has scripted 2000 and 1999, so the reset is needed before the NULL row. Unlike
    // Trade-Order, this job accepts empty tables.
    si::On(kMaxima).Rows({{Value::Null(), Value::Null()}});
    Script("TMS", 100, "Market-Sell", 1, 0, {});
    auto& job = New<CXact_Tran_TradeResult_ORA8>();
    job.SetUserID(2);
    job.SetMaxUserLoad(4);
    ASSERT_TRUE(Run(job, {5}));
    // With nothing stored the stream counts from zero, so user 2 of 4 gets 2 as the first id.
    EXPECT_EQ(Bound(Of(kFrame5).at(0), ":trade_id").AsFloat(), 2.0);
}

}  // namespace
