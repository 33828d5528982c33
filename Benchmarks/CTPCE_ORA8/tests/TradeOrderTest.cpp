// Trade-Order on the scripted client: its frames on a scripted account, the
// executor check, the security by symbol or by company, the estimate against
// the holdings, the order's rows, the 1 % rollback and the trade ids.
#include "TPCETranTestSupport.h"

#include "CTPCE_TradeOrder_ORA8.h"

#include "CDS_TPCE.h"

#include <set>

namespace {

using namespace tpceora;

// The statement texts are compared character for character, tabs and spacing included, because
// Of() matches on equality. This one is the permission lookup with four binds: the account plus
// the executor's first name, last name and tax id. A returned row lets the order go on, and no row
// refuses it.
const char kFrame2[] = "Select AP_ACL From E_ACCOUNT_PERMISSION \tWhere AP_CA_ID = :acct_id And \tAP_F_NAME = "
                       ":exec_f_name And \tAP_L_NAME = :exec_l_name And \tAP_TAX_ID = :exec_tax_id";
// The block takes Sysdate once, so the trade and its history row carry the same time. The trade
// starts with a NULL trade price and a tax of 0. The request row is inserted for non-market
// orders, when :type_is_market is 0, and it is what uses :broker_id.
const char kFrame4[] =
    "Declare \tnow_dts Date; Begin \tnow_dts := Sysdate; \tInsert Into E_TRADE (T_ID, T_DTS, T_ST_ID, T_TT_ID, "
    "T_IS_CASH,\t\tT_S_SYMB, T_QTY, T_BID_PRICE, T_CA_ID, T_EXEC_NAME,T_TRADE_PRICE, T_CHRG, T_COMM, T_TAX, T_LIFO) "
    "\tvalues (:trade_id, now_dts, :status_id, :trade_type_id, :is_cash, :symbol, :trade_qty, \t\t:requested_price, "
    ":acct_id, :exec_name, NULL, :charge_amount, :comm_amount ,0 ,:is_lifo);\tIf :type_is_market = 0 Then \t\tinsert "
    "into E_TRADE_REQUEST (TR_T_ID, TR_TT_ID, TR_S_SYMB,TR_QTY, TR_BID_PRICE, TR_B_ID) \t\t\tvalues (:trade_id, "
    ":trade_type_id, :symbol, :trade_qty, :requested_price, :broker_id);\tEnd If;\tinsert into E_TRADE_HISTORY "
    "(TH_T_ID, TH_DTS, TH_ST_ID) \t\tvalues (:trade_id, now_dts, :status_id );End;";
// The job takes its new trade id from this maximum: a maximum of 1000 gives 1001 to the single
// user of most tests here.
const char kMax[] = "Select Max(T_ID) From E_TRADE";

// Customer 17, its first account (161), tier 2.
const int kCustomer = 17;

// SetUp() scripts an order that succeeds, apart from the trade type, which each test adds with
// TradeType(). A test then queues draws, runs the job and reads the journal back through Of(),
// TextsFrom() and Ends(). Tests that need a different answer call si::Reset(), register their own
// rule and then call Script() again, because the earlier rule has to answer before the general one
// does.
class TradeOrder : public TranTest {
protected:
    // A loaded account whose stored owner is the executor, one security
    // "AAA" at 25.0, a limit sell of TLS, and holdings of AAA.
    void SetUp() override
    {
        TranTest::SetUp();
        Script();
    }
    void Script()
    {
        // The customer is generated here from its id. The job must arrive at the same names and
        // tax id for customer 17, so the stored owner scripted below equals the executor and no
        // permission is needed.
        CECustomer customer(kCustomer);
        account = customer.GetAccounts()[0].nCAID;
        // This is the id base of the fixture: the first order of a lone user is expected as trade
        // 1001.
        si::On(kMax).Rows({{1000.0}});
        si::OnMatch("^Select CA_NAME,").Rows({{"Acct", 3, kCustomer, 1}});
        si::OnMatch("^Select Trim\\(C_F_NAME\\)")
            .Rows({{customer.GetFirstName(), customer.GetLastName(), 2, customer.GetTaxID()}});
        si::OnMatch("^Select B_NAME ").Rows({{"Broker #3"}});
        si::OnMatch("^Select S_CO_ID,").Rows({{152, "NYSE", "AAA Common"}});
        si::OnMatch("^Select CO_NAME ").Rows({{"AAA Name"}});
        si::OnMatch("^Select LT_PRICE ").Rows({{25.0}});
        // The summary says 300 shares while the two holdings below add up to 400. The tests take
        // their buy value from the holding rows, not from this number.
        si::OnMatch("^Select NVL\\(HS_QTY, 0\\)").Rows({{300}});
        si::OnMatch("^Select H_QTY,H_PRICE ").Rows({{100, 10.0}, {300, 12.0}});
        si::OnMatch("^Select Sum\\(TX_RATE\\)").Rows({{0.15}});
        // The rate is a percentage. An order of 200 shares at 25.0 would pay 0.5 / 100 * 200 * 25
        // = 25.0 in commission.
        si::OnMatch("^Select CR_RATE ").Rows({{0.5}});
        si::OnMatch("^Select CH_CHRG ").Rows({{3.0}});
        si::OnMatch("^Select CA_BAL ").Rows({{5000.0}});
        // A sum over no rows is NULL in SQL. The margin case expects it to add nothing, so the
        // customer's assets stay at the balance of 5000.
        si::OnMatch("^Select Sum\\(HS_QTY \\* LT_PRICE\\)").Rows({{Value::Null()}});
    }
    // The type is kept out of Script() because it varies by test. The pattern stops before the
    // type id, so the flags passed here must suit the type draw the test queues. After si::Reset()
    // it has to be called again.
    void TradeType(int market, int sell) { si::OnMatch("^Select TT_IS_MRKT,TT_IS_SELL ").Rows({{market, sell}}); }

    // The draws of one order: customer, account, security, by symbol (41)
    // or by company (40), margin, LIFO, quantity, type, then the end.
    static std::deque<long> Order(long bySymbol = 41, long margin = 9, long lifo = 36, long qty = 26, long type = 85,
                                  long end = 2)
    {
        // The order of this list is the order in which the job draws. The defaults give a limit
        // sell of 200 shares for cash, FIFO, found by symbol and committed. An order that fails on
        // the way leaves out the last value, since the job never gets as far as drawing it and
        // Cycle() reports draws left over.
        return {kCustomer, 1, 1, bySymbol, margin, lifo, qty, type, end};
    }
    // The price the job of user 1 asks.
    static double RequestPrice()
    {
        // The price does not come from the queued draws. It equals the first value between 20 and
        // 30 of a generator seeded with 1, so a fresh generator on each call gives the same price
        // again.
        CRandGen prices;
        prices.SetSeed(1);
        return prices.UnifReal(20.0, 30.0);
    }
    // The texts sent, from the first that starts with prefix.
    static std::vector<std::string> TextsFrom(const std::string& prefix)
    {
        // Leading statements, such as the read of the highest trade id, are dropped. After the
        // first match all later texts are kept, whatever they start with. The result is therefore
        // either empty or begins with a text that has the prefix.
        std::vector<std::string> texts = Texts(), from;
        for (const std::string& text : texts)
            if (!from.empty() || text.rfind(prefix, 0) == 0)
                from.push_back(text);
        return from;
    }

    // Filled by Script() from the first account of customer 17. Expected statements are built from
    // it, so it must be set before they are.
    int account = 0;
};

TEST_F(TradeOrder, AnOrderOfTheOwnerEstimatesAgainstTheHoldingsAndRecordsTheTrade)
{
    TradeType(0, 1);
    auto& job = New<CXact_Tran_TradeOrder_ORA8>();
    ASSERT_TRUE(Run(job, Order())) << ::testing::PrintToString(errors.Messages());

    // With a price between 20 and 30, the 200 shares bring 4000 to 6000 against a cost of 2200, so
    // there is a gain to tax. At 25.0 the tax would be (5000 - 2200) * 0.15 = 420.
    const double price = RequestPrice();
    EXPECT_EQ(TextsFrom("Select CA_NAME"),
              (std::vector<std::string>{
                  "Select CA_NAME,CA_B_ID,CA_C_ID,CA_TAX_ST From E_CUSTOMER_ACCOUNT Where CA_ID = " + std::to_string(account),
                  "Select Trim(C_F_NAME),Trim(C_L_NAME),C_TIER,Trim(C_TAX_ID) From E_CUSTOMER Where C_ID = 17",
                  "Select B_NAME From E_BROKER Where B_ID = 3",
                  "Select S_CO_ID,S_EX_ID,S_NAME From E_SECURITY Where S_SYMB = 'AAA'",
                  "Select CO_NAME From E_COMPANY Where CO_ID = 152",
                  "Select LT_PRICE FROM E_LAST_TRADE Where LT_S_SYMB = 'AAA'",
                  "Select TT_IS_MRKT,TT_IS_SELL From E_TRADE_TYPE WHERE TT_ID = 'TLS'",
                  "Select NVL(HS_QTY, 0) From E_HOLDING_SUMMARY Where HS_CA_ID = " + std::to_string(account) +
                      " And HS_S_SYMB = 'AAA'",
                  "Select H_QTY,H_PRICE From E_HOLDING Where H_CA_ID = " + std::to_string(account) +
                      " And H_S_SYMB = 'AAA' Order By H_DTS asc",
                  "Select Sum(TX_RATE) From E_TAXRATE Where TX_ID In(Select CX_TX_ID From E_CUSTOMER_TAXRATE Where "
                  "CX_C_ID = 17)",
                  "Select CR_RATE From E_COMMISSION_RATE Where CR_C_TIER = 2 And CR_TT_ID = 'TLS' And CR_EX_ID = "
                  "'NYSE' And CR_FROM_QTY <= 200 And CR_TO_QTY >= 200",
                  "Select CH_CHRG From E_CHARGE WHERE CH_C_TIER = 2 And CH_TT_ID = 'TLS'",
                  kFrame4,
              }));
    // 200 sold against 100 at 10 and 100 of 300 at 12 (FIFO).
    EXPECT_DOUBLE_EQ(job.m_dBuyValue, 100 * 10.0 + 100 * 12.0);
    EXPECT_DOUBLE_EQ(job.m_dSellValue, 200 * price);
    EXPECT_DOUBLE_EQ(job.m_dTaxAmount, (200 * price - 2200.0) * 0.15);

    // at(0) throws when the block was not sent, so the test fails here instead of reading a
    // missing call.
    const si::Call frame4 = Of(kFrame4).at(0);
    EXPECT_EQ(frame4.iters, 1u);
    EXPECT_EQ(Bound(frame4, ":trade_id").AsFloat(), 1001.0);
    EXPECT_EQ(Bound(frame4, ":status_id").AsText(), "PNDG");
    EXPECT_EQ(Bound(frame4, ":trade_type_id").AsText(), "TLS");
    EXPECT_EQ(Bound(frame4, ":is_cash").AsText(), "Y");
    EXPECT_EQ(Bound(frame4, ":symbol").AsText(), "AAA");
    EXPECT_EQ(Bound(frame4, ":trade_qty").AsInt(), 200);
    // The price is compared exactly because the job must bind the drawn value itself. The amounts
    // worked out from it use EXPECT_DOUBLE_EQ, which allows for rounding.
    EXPECT_EQ(Bound(frame4, ":requested_price").AsFloat(), price);
    EXPECT_EQ(Bound(frame4, ":acct_id").AsInt(), account);
    EXPECT_EQ(Bound(frame4, ":exec_name").AsText(), "Deborah Henry");
    EXPECT_EQ(Bound(frame4, ":charge_amount").AsFloat(), 3.0);
    EXPECT_DOUBLE_EQ(Bound(frame4, ":comm_amount").AsFloat(), 0.5 / 100.0 * 200 * price);
    EXPECT_EQ(Bound(frame4, ":is_lifo").AsText(), "N");
    EXPECT_EQ(Bound(frame4, ":type_is_market").AsInt(), 0);
    EXPECT_EQ(Bound(frame4, ":broker_id").AsInt(), 3);
    // The executor is the stored owner, so the permission lookup must be skipped altogether.
    EXPECT_TRUE(Of(kFrame2).empty());
    EXPECT_EQ(Ends(), "C");
    EXPECT_EQ(job.GetTimer().GetRows(), 12);
    // Text counts by its length, as the 9 for "Broker #3" shows, and each of the two holdings
    // counts 16. The total is 157. Changing a scripted name or adding a holding changes it.
    EXPECT_EQ(job.GetTimer().GetBytes(), 16 + 30 + 9 + 22 + 8 + 8 + 8 + 2 * 16 + 8 + 8 + 8);
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "Acct|3|17|1");
    EXPECT_EQ(lines[2], "152|NYSE|AAA Common");
    EXPECT_EQ(lines[4], "300|12");
}

TEST_F(TradeOrder, TheOrderShapeFollowsTheDraws)
{
    // The first four fields are draws, the next two are the flags scripted for the type, and the
    // rest is what frame 4 must bind. The cases sit next to the limits: margin 8 against 9, LIFO
    // 35 against 36, and type 30 for a market buy against 31 for a market sell. Quantity draws of
    // 1, 50, 75 and 100 give 100, 200, 400 and 800 shares.
    struct Case {
        long margin, lifo, qty, type;
        int market, sell;
        // T_IS_CASH and T_LIFO as the loaders write them, which Trade-Result
        // decodes.
        const char *typeID, *status, *isCash, *isLifo, *holdList;
        long long tradeQty;
        double price;    // 0: the drawn price
    };
    const Case cases[] = {
        // A market buy: the last price is the price; no short holdings to cover.
        {9, 36, 1, 30, 1, 0, "TMB", "SBMT", "Y", "N", nullptr, 100, 25.0},
        // A market sell, LIFO, on margin.
        {8, 35, 100, 31, 1, 1, "TMS", "SBMT", "N", "Y", "Order By H_DTS desc", 800, 25.0},
        // Limit buy and stop loss.
        {9, 36, 75, 80, 0, 0, "TLB", "PNDG", "Y", "N", nullptr, 400, 0},
        {9, 36, 50, 91, 0, 1, "TSL", "PNDG", "Y", "N", "Order By H_DTS asc", 200, 0},
    };
    for (const Case& c : cases) {
        // The reset clears the journal as well as the rules, so at(0) below finds the order of
        // this case and not that of the case before.
        si::Reset();
        Script();
        TradeType(c.market, c.sell);
        auto& job = New<CXact_Tran_TradeOrder_ORA8>();
        ASSERT_TRUE(Run(job, Order(41, c.margin, c.lifo, c.qty, c.type)));
        const si::Call frame4 = Of(kFrame4).at(0);
        EXPECT_EQ(Bound(frame4, ":trade_type_id").AsText(), c.typeID);
        EXPECT_EQ(Bound(frame4, ":status_id").AsText(), c.status);
        EXPECT_EQ(Bound(frame4, ":is_cash").AsText(), c.isCash);
        EXPECT_EQ(Bound(frame4, ":is_lifo").AsText(), c.isLifo);
        // The flag's bind type is checked beside its value, since comparing the text alone would
        // not notice a change of type.
        EXPECT_EQ(frame4.Bound(0, ":is_lifo")->type, SQLT_AVC);
        EXPECT_EQ(Bound(frame4, ":trade_qty").AsInt(), c.tradeQty);
        // A market order takes the scripted last price of 25.0, while a limit or stop order takes
        // the drawn one.
        EXPECT_EQ(Bound(frame4, ":requested_price").AsFloat(), c.price ? c.price : RequestPrice());
        EXPECT_EQ(Bound(frame4, ":type_is_market").AsInt(), c.market);
        const auto lists = TextsFrom("Select H_QTY,H_PRICE");
        if (c.holdList) {
            ASSERT_FALSE(lists.empty());
            EXPECT_NE(lists[0].find(c.holdList), std::string::npos) << lists[0];
        } else {
            // TextsFrom() returns nothing or starts with a matching text, so this holds just when
            // no hold list was read. The buy meets a summary of +300 and has no short position to
            // cover.
            EXPECT_TRUE(lists.empty() || lists[0].rfind("Select H_QTY", 0) != 0);
        }
        // A margin order, drawn as 8 or less, reads the balance once to value the customer's
        // assets. A cash order does not read it and leaves the assets at 0.
        EXPECT_EQ(Of("Select CA_BAL From E_CUSTOMER_ACCOUNT Where CA_ID = " + std::to_string(account)).size(),
                  c.margin <= 8 ? 1u : 0u);
        EXPECT_EQ(job.m_dCustAssets, c.margin <= 8 ? 5000.0 : 0.0);
    }
}

TEST_F(TradeOrder, ABuyCoversAShortHolding)
{
    si::Reset();
    // SetUp() has already scripted a long position of 300. These rules come after a reset and
    // ahead of Script(), so the short position of -300 is what the job reads.
    si::OnMatch("^Select NVL\\(HS_QTY, 0\\)").Once().Rows({{-300}});
    si::OnMatch("^Select H_QTY,H_PRICE ").Once().Rows({{-300, 20.0}});
    Script();
    TradeType(0, 0);
    auto& job = New<CXact_Tran_TradeOrder_ORA8>();
    ASSERT_TRUE(Run(job, Order(41, 9, 35, 1, 61))) << ::testing::PrintToString(errors.Messages());
    EXPECT_EQ(TextsFrom("Select H_QTY")[0], "Select H_QTY,H_PRICE From E_HOLDING WHERE H_CA_ID = " +
                                                std::to_string(account) + " And H_S_SYMB = 'AAA' Order by H_DTS Desc");
    // The buy of 100 covers 100 of the 300 short shares, which were sold at 20.0, so the sell
    // value is 2000. The buy value is the same 100 shares at the requested price.
    EXPECT_DOUBLE_EQ(job.m_dSellValue, 100 * 20.0);
    EXPECT_DOUBLE_EQ(job.m_dBuyValue, 100 * RequestPrice());
}

TEST_F(TradeOrder, AnotherExecutorNeedsAPermissionRow)
{
    si::Reset();
    // The stored owner now differs from the generated customer 17, which is what sends the job to
    // the permission lookup. The row scripted for kFrame2 lets the order through.
    si::OnMatch("^Select Trim\\(C_F_NAME\\)").Once().Rows({{"Someone", "Else", 2, "000XX0000XX000"}});
    si::On(kFrame2).Once().Rows({{"0001"}});
    Script();
    TradeType(0, 1);
    auto& job = New<CXact_Tran_TradeOrder_ORA8>();
    ASSERT_TRUE(Run(job, Order()));
    const si::Call frame2 = Of(kFrame2).at(0);
    CECustomer customer(kCustomer);
    EXPECT_EQ(Bound(frame2, ":acct_id").AsInt(), account);
    // The lookup must carry the names of the executor, that is the drawn customer, and not
    // "Someone Else" who is stored as the owner.
    EXPECT_EQ(Bound(frame2, ":exec_f_name").AsText(), customer.GetFirstName());
    EXPECT_EQ(Bound(frame2, ":exec_l_name").AsText(), customer.GetLastName());
    EXPECT_EQ(Bound(frame2, ":exec_tax_id").AsText(), customer.GetTaxID());
    EXPECT_EQ(Ends(), "C");

    // Without a permission row the order is reported and rolled back.
    si::Reset();
    // Messages pile up in the fixture across runs and si::Reset() is a separate matter, so the
    // list is emptied before the errors of the second run are counted.
    errors.records.clear();
    si::OnMatch("^Select CA_NAME,").Once().Rows({});
    si::OnMatch("^Select Trim\\(C_F_NAME\\)").Once().Rows({});
    Script();
    TradeType(0, 1);
    auto& refused = New<CXact_Tran_TradeOrder_ORA8>();
    // Two draws are enough: the refusal comes after the customer and the account and before the
    // security is drawn.
    EXPECT_FALSE(Run(refused, {kCustomer, 1}));
    EXPECT_EQ(Texts().back(), kFrame2);
    EXPECT_EQ(Ends(), "R");
    ASSERT_EQ(Messages(ERROR_LEVEL).size(), 1u);
    EXPECT_NE(Messages(ERROR_LEVEL)[0].find("has no permission on account " + std::to_string(account)),
              std::string::npos);
    EXPECT_TRUE(refused.GetTimer().HasEnded());
}

TEST_F(TradeOrder, TheSecurityOfACompanyIsLookedUpByNameAndIssue)
{
    TradeType(0, 1);
    // The draw of 40 selects the lookup by company: the name gives company 152, and the company
    // with the issue gives exchange, name and symbol. The symbol is thus a result here, and frame
    // 4 must bind the one that was read.
    si::On("Select CO_ID From E_COMPANY Where CO_NAME = 'ABC Corporation'").Rows({{152}});
    si::On("Select S_EX_ID,S_NAME,S_SYMB From E_SECURITY WHERE S_CO_ID = 152 And S_ISSUE = 'COMMON'")
        .Once()
        .Rows({{"NYSE", "ABC Common", "AAA"}});
    auto& job = New<CXact_Tran_TradeOrder_ORA8>();
    ASSERT_TRUE(Run(job, Order(40)));
    EXPECT_EQ(std::string(job.m_szSymbol), "AAA");
    EXPECT_EQ(Bound(Of(kFrame4).at(0), ":symbol").AsText(), "AAA");

    // No such security: reported and rolled back.
    errors.records.clear();
    si::Reset();
    Script();
    TradeType(0, 1);
    auto& missing = New<CXact_Tran_TradeOrder_ORA8>();
    // Eight draws are taken, up to the order type, but not the final one. The shape of the order
    // is therefore drawn before the failed lookup ends the transaction.
    EXPECT_FALSE(Run(missing, {kCustomer, 1, 1, 40, 9, 36, 26, 85}));
    EXPECT_EQ(Ends(), "R");
    EXPECT_TRUE(Of(kFrame4).empty());
    ASSERT_EQ(Messages(ERROR_LEVEL).size(), 1u);
    EXPECT_NE(Messages(ERROR_LEVEL)[0].find("no COMMON security of the company 'ABC Corporation'"), std::string::npos);
}

TEST_F(TradeOrder, OneOrderInAHundredIsRolledBackAsACompletedTransaction)
{
    TradeType(0, 1);
    auto& job = New<CXact_Tran_TradeOrder_ORA8>();
    // A last draw of 1 asks for the rollback where 2 commits. The block has been sent by then, and
    // the job still returns success without an error message, so the order counts as completed.
    EXPECT_TRUE(Run(job, Order(41, 9, 36, 26, 85, 1)));
    EXPECT_EQ(Ends(), "R");
    EXPECT_EQ(Of(kFrame4).size(), 1u);
    EXPECT_TRUE(Messages(ERROR_LEVEL).empty());
}

TEST_F(TradeOrder, AFailedStepReportsItsTextAndRollsBack)
{
    si::Reset();
    // Registered before Script(), this error answers in place of the charge row that Script() adds
    // for the same statement.
    si::OnMatch("^Select CH_CHRG ").Error(942, "table or view does not exist");
    Script();
    TradeType(0, 1);
    auto& job = New<CXact_Tran_TradeOrder_ORA8>();
    EXPECT_FALSE(Run(job, {kCustomer, 1, 1, 41, 9, 36, 26, 85}));
    // The failed statement is reported at the information level, and the step's name and the
    // Oracle text at the error level. The journal must also show one break and one rollback.
    EXPECT_EQ(Messages(INFO_LEVEL),
              (std::vector<std::string>{"Select CH_CHRG From E_CHARGE WHERE CH_C_TIER = 2 And CH_TT_ID = 'TLS'"}));
    EXPECT_EQ(Messages(ERROR_LEVEL), (std::vector<std::string>{"Execute TradeOrder Frame3 get charge failure.",
                                                               "ORA-00942: table or view does not exist"}));
    EXPECT_EQ(Ends(), "R");
    EXPECT_EQ(Calls(si::CallKind::Break).size(), 1u);
}

TEST_F(TradeOrder, ACancelRequestRollsTheOrderBack)
{
    TradeType(0, 1);
    auto& job = New<CXact_Tran_TradeOrder_ORA8>();
    // The request is made before the cycle starts and must still hold when the order runs. The
    // eight draws are taken, but the trade is never written.
    job.RequestCancel();
    EXPECT_FALSE(Run(job, {kCustomer, 1, 1, 41, 9, 36, 26, 85}));
    EXPECT_EQ(Ends(), "R");
    EXPECT_EQ(Calls(si::CallKind::Break).size(), 1u);
    EXPECT_TRUE(Of(kFrame4).empty());
    EXPECT_TRUE(job.GetTimer().HasEnded());
}

TEST_F(TradeOrder, ThreeUsersNeverShareATradeIDOverTwoIterations)
{
    // The set lives outside the loop, so an id is compared with those of the other users too,
    // while the journal is cleared for each user.
    std::set<double> ids;
    for (int user = 1; user <= 3; ++user) {
        si::Reset();
        Script();
        TradeType(0, 1);
        // Each user reads other maxima: the other users' orders moved them.
        si::On(kMax).Once().Rows({{1000.0 + user}});
        si::On(kMax).Once().Rows({{1010.0 + 2 * user}});
        auto& job = New<CXact_Tran_TradeOrder_ORA8>();
        job.SetUserID(user);
        job.SetMaxUserLoad(3);
        std::deque<long> values;
        for (int i = 0; i < 2; ++i)
            for (long v : Order())
                values.push_back(v);
        ASSERT_TRUE(Cycle(job, values, 2).AllSucceeded(2));
        const auto orders = Of(kFrame4);
        ASSERT_EQ(orders.size(), 2u);
        for (const si::Call& order : orders) {
            const double id = Bound(order, ":trade_id").AsFloat();
            // Each user keeps to one remainder modulo the user load: user 1 to 1, user 2 to 2 and
            // user 3 to 0. Streams built this way cannot meet, whatever maximum each user has
            // read.
            EXPECT_EQ(static_cast<long long>(id) % 3, user % 3);
            EXPECT_TRUE(ids.insert(id).second) << "user " << user << " repeats " << id;
        }
    }
    EXPECT_EQ(ids.size(), 6u);
}

TEST_F(TradeOrder, AnEmptyTradeTableFailsPreIteration)
{
    si::Reset();
    // MAX over an empty table still returns one row, holding NULL. Trade-Order treats that as an
    // error in PreIteration, so no draws are queued and the rest of the world need not be
    // scripted.
    si::On(kMax).Rows({{Value::Null()}});
    auto& job = New<CXact_Tran_TradeOrder_ORA8>();
    const auto result = Cycle(job, {});
    ASSERT_EQ(result.preIteration.size(), 1u);
    EXPECT_FALSE(result.preIteration[0]);
    EXPECT_EQ(Messages(ERROR_LEVEL), (std::vector<std::string>{"Error Execute Trade Order MAX(T_ID).",
                                                               "ORA-01405: fetched column value is NULL"}));
}

}  // namespace
