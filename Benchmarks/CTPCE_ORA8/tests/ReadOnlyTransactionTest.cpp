// The read-only transactions on the scripted client: per transaction the
// texts, binds and cursors of its main path, the rows and bytes counted and
// the result lines, and how a failed fetch ends it.
#include "TPCETranTestSupport.h"

#include "CTPCE_BrokerVolume_ORA8.h"
#include "CTPCE_CustomerPosition_ORA8.h"
#include "CTPCE_MarketWatch_ORA8.h"
#include "CTPCE_SecurityDetail_ORA8.h"
#include "CTPCE_TradeLookup_ORA8.h"
#include "CTPCE_TradeStatus_ORA8.h"

#include "CDS_TPCE.h"

#include <algorithm>
#include <set>

namespace {

using namespace tpceora;

// The IN list has a fixed forty places whatever number of brokers is drawn, so the binds left over
// need a value that matches no drawn name.
const char kBrokerVolume[] =
    "\tSELECT B_NAME, NVL(SUM(TR_QTY * TR_BID_PRICE),0) \tFROM E_BROKER, E_TRADE_REQUEST, E_SECURITY, E_COMPANY, "
    "E_INDUSTRY, E_SECTOR \tWHERE B_NAME IN (:broker1, :broker2, :broker3, :broker4, :broker5, :broker6, :broker7, "
    ":broker8, :broker9, \t:broker10, :broker11, :broker12, :broker13, :broker14, :broker15, :broker16, :broker17, "
    ":broker18, :broker19, \t:broker20, :broker21, :broker22, :broker23, :broker24, :broker25, :broker26, :broker27, "
    ":broker28, :broker29,\t:broker30, :broker31, :broker32, :broker33, :broker34, :broker35, :broker36, :broker37, "
    ":broker38, :broker39, :broker40) \tAND B_ID = TR_B_ID \tAND TR_S_SYMB = S_SYMB \tAND S_CO_ID = CO_ID \tAND "
    "CO_IN_ID = IN_ID \tAND IN_SC_ID = SC_ID \tAND SC_NAME = :sector_name \tGROUP BY B_NAME \tORDER BY 2 DESC ";

class BrokerVolume : public TranTest {};

TEST_F(BrokerVolume, NamesTenDistinctBrokersAtScaleOneAndCountsTheirVolumes)
{
    si::On(kBrokerVolume).Rows({{"Broker #7", 12345.5}, {"Broker #2", 100.0}});
    auto& job = New<CXact_Tran_BrokerVolume_ORA8>();
    // n = min(10, 5 + 20); sector 3.
    ASSERT_TRUE(Run(job, {5, 3}));

    const auto calls = Of(kBrokerVolume);
    ASSERT_EQ(calls.size(), 1u);
    // A query executed with zero iterations fetches nothing yet; the rows are read by separate
    // fetch calls afterwards.
    EXPECT_EQ(calls[0].iters, 0u);
    // Collecting the names in a set makes a repeated broker show up as a missing one: ten binds
    // must yield exactly "Broker #1" to "Broker #10", in whatever order they were drawn.
    std::set<std::string> names;
    for (int k = 1; k <= 40; ++k) {
        const std::string name = Bound(calls[0], (":broker" + std::to_string(k)).c_str()).AsText();
        if (k <= 10)
            names.insert(name);
        else
            EXPECT_EQ(name, "") << k;
    }
    std::set<std::string> expected;
    for (int b = 1; b <= 10; ++b)
        expected.insert("Broker #" + std::to_string(b));
    EXPECT_EQ(names, expected);
    // The sector draw counts from zero: 3 gives "Consumer Cyclical" here, and 0 gives "Basic
    // Materials" in the test above scale one.
    EXPECT_EQ(Bound(calls[0], ":sector_name").AsText(), "Consumer Cyclical");
    EXPECT_EQ(job.GetTimer().GetRows(), 2);
    // A row counts the nine characters of "Broker #7" and 8 bytes for the volume, 17 bytes, so two
    // rows make 34.
    EXPECT_EQ(job.GetTimer().GetBytes(), 2 * (9 + 8));
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Broker #7|12345.5", "Broker #2|100"}));
}

TEST_F(BrokerVolume, KeepsDrawingAllTenBrokersIterationAfterIteration)
{
    auto& job = New<CXact_Tran_BrokerVolume_ORA8>();
    // Each iteration takes two values, the broker count and the sector. The counts 1, 20 and 7
    // become 21, 40 and 27 and are all cut to the ten brokers of scale one.
    const auto result = Cycle(job, {1, 0, 20, 11, 7, 5}, 3);
    ASSERT_TRUE(result.AllSucceeded(3)) << ::testing::PrintToString(errors.Messages());
    const auto calls = Of(kBrokerVolume);
    ASSERT_EQ(calls.size(), 3u);
    for (const si::Call& call : calls) {
        std::set<std::string> names;
        for (int k = 1; k <= 10; ++k)
            names.insert(Bound(call, (":broker" + std::to_string(k)).c_str()).AsText());
        // Ten different names in the later iterations as well show that an earlier draw leaves
        // nothing behind that would cause repeats or gaps.
        EXPECT_EQ(names.size(), 10u);
        EXPECT_EQ(names.count(""), 0u);
    }
}

TEST_F(BrokerVolume, AboveScaleOneDrawsTwentyOneToFortyBrokers)
{
    benchmark.SetBenchmarkScale(5.0);
    auto& job = New<CXact_Tran_BrokerVolume_ORA8>();
    // The draw of 20 gives 20 + 20 = 40 brokers, the upper limit, so the last bind of the IN list
    // is filled too.
    ASSERT_TRUE(Run(job, {20, 0}));
    const si::Call call = Of(kBrokerVolume).at(0);
    EXPECT_NE(Bound(call, ":broker40").AsText(), "");
    EXPECT_EQ(Bound(call, ":sector_name").AsText(), "Basic Materials");
    // An unscripted query returns no rows, and that still counts as a successful transaction.
    EXPECT_EQ(job.GetTimer().GetRows(), 0);
    EXPECT_TRUE(Lines().empty());
}

TEST_F(BrokerVolume, AFailedFetchIsReportedAndEndsTheTransaction)
{
    // The error is set behind the first row, so one row is counted before the fetch fails.
    si::On(kBrokerVolume).Rows({{"Broker #1", 1.0}, {"Broker #2", 2.0}}).FetchError(1, 3113,
                                                                                     "end-of-file on communication channel");
    auto& job = New<CXact_Tran_BrokerVolume_ORA8>();
    EXPECT_FALSE(Run(job, {1, 1}));
    EXPECT_EQ(Messages(ERROR_LEVEL), (std::vector<std::string>{"ORA-03113: end-of-file on communication channel"}));
    // A failed fetch leaves a call open on the connection, and one break is expected to end it.
    // The timer must be stopped on this path as well.
    EXPECT_EQ(Calls(si::CallKind::Break).size(), 1u);
    EXPECT_EQ(job.GetTimer().GetRows(), 1);
    EXPECT_TRUE(job.GetTimer().HasEnded());
}

TEST_F(BrokerVolume, ARowWithInformationEndsTheTransaction)
{
    // A broker name cut to its buffer comes with information: the broker
    // fetch takes only a plain row.
    const std::string longName(120, 'B');
    si::On(kBrokerVolume).Rows({{"Broker #1", 1.0}, {longName, 1.0}});
    auto& job = New<CXact_Tran_BrokerVolume_ORA8>();
    EXPECT_FALSE(Run(job, {1, 1}));
    EXPECT_EQ(Messages(ERROR_LEVEL), std::vector<std::string>{"ORA-01406: fetched column value was truncated"});
    EXPECT_EQ(Calls(si::CallKind::Break).size(), 1u);
    // The cut row is left out of the count; the one counted is "Broker #1".
    EXPECT_EQ(job.GetTimer().GetRows(), 1);
    EXPECT_TRUE(job.GetTimer().HasEnded());
}

TEST_F(BrokerVolume, AFailedBindFailsPreBenchmarkWithAMessage)
{
    // The pattern names the placeholder in capitals and without its colon, unlike the spelling in
    // the statement text.
    si::OnBind("^SECTOR_NAME$").Error(1036, "illegal variable name/number");
    auto& job = New<CXact_Tran_BrokerVolume_ORA8>();
    // No draws are queued, because the failed bind stops the cycle in PreBenchmark and no
    // execution follows.
    const auto result = Cycle(job, {});
    EXPECT_FALSE(result.preBenchmark);
    EXPECT_TRUE(result.execute.empty());
    EXPECT_EQ(Messages(ERROR_LEVEL), (std::vector<std::string>{"Error binding BrokerVolume Frame 1 Statement",
                                                               "ORA-01036: illegal variable name/number"}));
    // The statement handle must be released even though preparation stopped halfway.
    EXPECT_EQ(si::Counts(si::HandleKind::Stmt).live, 0u);
}

// ---------------------------------------------------------------------------
// Customer-Position

const char kCustomerPosition1[] =
    "BEGIN IF (:cust_id = 0) THEN \tSELECT  C_ID INTO :cust_id FROM E_CUSTOMER WHERE C_TAX_ID = :tax_id; END IF; "
    "\tOPEN :cust_cursor for SELECT  C_ST_ID, C_L_NAME, C_F_NAME, NVL(C_M_NAME,chr(0)), NVL(C_GNDR,chr(0)), C_TIER, "
    "C_DOB, C_AD_ID, NVL(C_CTRY_1,chr(0)), NVL(C_AREA_1,chr(0)), \t\tNVL(C_LOCAL_1,chr(0)), NVL(C_EXT_1,chr(0)), "
    "NVL(C_CTRY_2, chr(0)), NVL(C_AREA_2, chr(0)), NVL(C_LOCAL_2, chr(0)), NVL(C_EXT_2, chr(0)), NVL(C_CTRY_3, "
    "chr(0)), NVL(C_AREA_3,chr(0)) \t\t, NVL(C_LOCAL_3,chr(0)), NVL(C_EXT_3, chr(0)), NVL(C_EMAIL_1, chr(0)), "
    "NVL(C_EMAIL_2, chr(0)) \t\tFROM E_CUSTOMER WHERE C_ID = :cust_id; \tOPEN :ca_cursor for SELECT   CA_ID, CA_BAL, "
    "NVL (SUM (HS_QTY * LT_PRICE), 0) \t\tFROM   E_CUSTOMER_ACCOUNT, E_HOLDING_SUMMARY, E_LAST_TRADE \t\tWHERE   "
    "CA_ID = HS_CA_ID(+) AND HS_S_SYMB = LT_S_SYMB(+) AND CA_C_ID = :cust_id \t\tGROUP BY   CA_ID, CA_BAL ORDER BY   "
    "3 ASC;END;";
// Frame 2 takes at most ten trades of one account and joins their history, so a trade can bring
// several rows, one for each status it went through.
const char kCustomerPosition2[] =
    "SELECT TH_DTS, T_QTY, T_S_SYMB, T_ID, ST_NAME  From (Select T_ID As ID From E_TRADE Where T_CA_ID = :acct_id "
    "And Rownum <= 10 Order By T_DTS DESC),  E_TRADE, E_TRADE_HISTORY, E_STATUS_TYPE  Where T_ID = ID And TH_T_ID = "
    "T_ID And ST_ID = TH_ST_ID Order by TH_DTS Desc";

// A customer row: 20 texts and two numbers, 22 columns.
si::Row CustomerRow()
{
    // The values follow the select list of the block, with the tier in sixth and the address
    // number in eighth place. The empty strings stand where the customer has no second or third
    // phone and no second e-mail.
    return {"ACTV", "Smith", "Ann", "Q", "F", 2, "1970-01-01", 5, "1", "212", "5551234", "12", "", "", "", "", "",
            "", "", "", "ann@x.org", ""};
}

class CustomerPosition : public TranTest {};

TEST_F(CustomerPosition, ByTaxIDTheBlockFindsTheCustomerAndFrameTwoReadsOneAccount)
{
    // The scripted out values play the server's part: the block writes the customer number it
    // found into :cust_id and opens both cursors.
    si::On(kCustomerPosition1)
        .Out(":cust_id", 42)
        .Out(":cust_cursor", Cursor({CustomerRow()}))
        .Out(":ca_cursor", Cursor({{411, 1000.5, 0.0}, {412, 20.0, 350.25}}));
    si::On(kCustomerPosition2).Rows({{"01/03/2005", 200, "AAA", 1234567890123.0, "Completed"}});
    auto& job = New<CXact_Tran_CustomerPosition_ORA8>();
    // Customer 17, by tax id (51) of customer 42; frame 2 (51) on account 2.
    ASSERT_TRUE(Run(job, {17, 51, 42, 51, 2}));

    const si::Call block = Of(kCustomerPosition1).at(0);
    // A PL/SQL block runs with one iteration, while the plain query of frame 2 further down runs
    // with zero.
    EXPECT_EQ(block.iters, 1u);
    // Zero is what makes the block look the customer up by tax id, so :cust_id must go in as 0
    // although customer 17 was drawn first.
    EXPECT_EQ(Bound(block, ":cust_id").AsInt(), 0);
    EXPECT_EQ(Bound(block, ":tax_id").AsText(), CECustomer(42).GetTaxID());
    // The number found by the block must come back into the member, replacing the 0 that was sent.
    EXPECT_EQ(job.m_nCustomerID, 42);
    const si::Call frame2 = Of(kCustomerPosition2).at(0);
    EXPECT_EQ(frame2.iters, 0u);
    // Account draw 2 means the second row of the account cursor, so frame 2 depends on the
    // accounts having been fetched first.
    EXPECT_EQ(Bound(frame2, ":acct_id").AsInt(), 412);
    EXPECT_EQ(job.GetTimer().GetRows(), 1 + 2 + 1);
    // The leading 8 covers the two numbers, tier and address; the rest are the lengths of the
    // filled texts. Together they are 54 bytes, and the empty columns add nothing.
    const __int64 customerBytes = 8 + 4 + 5 + 3 + 1 + 1 + 10 + 1 + 3 + 7 + 2 + 9;
    // An account row is 20 bytes. The history row has 12 for its two numbers, then 10, 3 and 9 for
    // date, symbol and status, 34 in all, so the total is 54 + 40 + 34 = 128.
    EXPECT_EQ(job.GetTimer().GetBytes(), customerBytes + 2 * 20 + (12 + 10 + 3 + 9));
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(std::count(lines[0].begin(), lines[0].end(), '|'), 21);
    // The result line prints the twenty texts first and the two numbers last, so tier 2 and
    // address 5 move to the end and the column order differs from the select list.
    EXPECT_EQ(lines[0], "ACTV|Smith|Ann|Q|F|1970-01-01|1|212|5551234|12|||||||||ann@x.org||2|5");
    EXPECT_EQ(lines[2], "412|20|350.25");
    EXPECT_EQ(lines[3], "01/03/2005|200|AAA|1234567890123|Completed");
}

TEST_F(CustomerPosition, ByIDWithoutFrameTwo)
{
    si::On(kCustomerPosition1).Out(":cust_cursor", Cursor({CustomerRow()})).Out(":ca_cursor", Cursor({{161, 1.0, 0.0}}));
    auto& job = New<CXact_Tran_CustomerPosition_ORA8>();
    // 50 is the last draw that still means "by customer number" and, in the next place, "no frame
    // 2"; 51 switches both in the test above.
    ASSERT_TRUE(Run(job, {17, 50, 50}));
    const si::Call block = Of(kCustomerPosition1).at(0);
    EXPECT_EQ(Bound(block, ":cust_id").AsInt(), 17);
    // The tax id must be empty here, since the block goes by the nonzero :cust_id and no tax id is
    // drawn.
    EXPECT_EQ(Bound(block, ":tax_id").AsText(), "");
    EXPECT_TRUE(Of(kCustomerPosition2).empty());
    EXPECT_EQ(job.GetTimer().GetRows(), 2);
}

TEST_F(CustomerPosition, AFailedBlockIsReportedWithoutFetching)
{
    si::On(kCustomerPosition1).Error(1422, "exact fetch returns more than requested number of rows");
    auto& job = New<CXact_Tran_CustomerPosition_ORA8>();
    EXPECT_FALSE(Run(job, {17, 51, 42}));
    EXPECT_EQ(Messages(ERROR_LEVEL),
              (std::vector<std::string>{"ORA-01422: exact fetch returns more than requested number of rows"}));
    // The block failed before its cursors could be used, so not a single fetch may be sent.
    EXPECT_TRUE(Calls(si::CallKind::Fetch).empty());
    EXPECT_TRUE(job.GetTimer().HasEnded());
}

// ---------------------------------------------------------------------------
// Market-Watch

const char kMarketWatch[] =
    "Begin \tIf :cust_id <> 0 Then \t\tOpen :stock_list For Select WI_S_SYMB From E_WATCH_ITEM, E_WATCH_LIST \t\t  "
    "Where WI_WL_ID = WL_ID And WL_C_ID = :cust_id;\tElsif :acct_id <> 0 Then \t\tOpen :stock_list For Select "
    "HS_S_SYMB From E_HOLDING_SUMMARY Where HS_CA_ID = :acct_id;\tElse \t\tOpen :stock_list For Select S_SYMB From "
    "E_INDUSTRY, E_COMPANY, E_SECURITY Where IN_NAME = :industry_name and \t\t\tCO_IN_ID = IN_ID and CO_ID between "
    ":starting_co_id and :ending_co_id and S_CO_ID = CO_ID;\tEnd If;End;";
const char kLastTrade[] = "SELECT  LT_PRICE FROM  E_LAST_TRADE WHERE LT_S_SYMB = :symbol";
const char kSecurity[] = "SELECT  S_NUM_OUT FROM E_SECURITY WHERE S_SYMB  = :symbol";
const char kDailyMarket[] =
    "SELECT  DM_CLOSE  FROM  E_DAILY_MARKET WHERE DM_S_SYMB = :symbol AND DM_DATE = to_date(:dm_date,'mm/dd/YYYY')";

class MarketWatch : public TranTest {};

TEST_F(MarketWatch, PicksTheListByTheFirstDraw)
{
    struct Case {
        std::deque<long> draws;
        long long customer, account, start, end;
        std::string industry, date;
    };
    // Account draws count from one and the generated list from zero, so draw 2 is element 1.
    const int account = CECustomer(17).GetAccounts()[1].nCAID;
    // The first draws sit on both sides of the limits: 5 takes the industry, 6 and 65 the
    // customer's watch list, 66 an account. The last draw is a day counted from 01/03/2000 as 1,
    // in calendar days: 1305 adds 1304 days and gives 07/30/2003.
    const Case cases[] = {
        {{5, 3, 1}, 0, 0, 1, 500, "Aerospace & Defense", "01/03/2000"},
        {{6, 17, 2}, 17, 0, 0, 0, "", "01/04/2000"},
        {{65, 17, 1305}, 17, 0, 0, 0, "", "07/30/2003"},
        {{66, 17, 2, 1}, 0, account, 0, 0, "", "01/03/2000"},
    };
    for (const Case& c : cases) {
        // The recorded calls and the scripts of the previous case must go, or the first matching
        // call would still be the old one.
        si::Reset();
        si::On(kMarketWatch).Out(":stock_list", Cursor({}));
        auto& job = New<CXact_Tran_MarketWatch_ORA8>();
        ASSERT_TRUE(Run(job, c.draws));
        const si::Call block = Of(kMarketWatch).at(0);
        // The block tests :cust_id first, then :acct_id, and falls through to the industry when
        // both are 0. The binds of the two unused ways must therefore be zero or empty.
        EXPECT_EQ(Bound(block, ":cust_id").AsInt(), c.customer);
        EXPECT_EQ(Bound(block, ":acct_id").AsInt(), c.account);
        EXPECT_EQ(Bound(block, ":starting_co_id").AsInt(), c.start);
        EXPECT_EQ(Bound(block, ":ending_co_id").AsInt(), c.end);
        EXPECT_EQ(Bound(block, ":industry_name").AsText(), c.industry);
        EXPECT_EQ(std::string(job.m_szDMDate), c.date);
        EXPECT_EQ(job.GetTimer().GetRows(), 0);
        // With an empty list both market values stay zero, and the change must be 0 and not the
        // result of dividing zero by zero.
        EXPECT_EQ(job.m_fPctChange, 0.0);
    }
}

TEST_F(MarketWatch, AboveScaleTenTheIndustryListIsAWindowOfFiveThousandCompanies)
{
    benchmark.SetBenchmarkScale(11.0);
    si::On(kMarketWatch).Out(":stock_list", Cursor({}));
    auto& job = New<CXact_Tran_MarketWatch_ORA8>();
    // Above scale ten one more value is drawn: 0 chooses the industry list, 102 the industry, 501
    // the first company and 1 the day.
    ASSERT_TRUE(Run(job, {0, 102, 501, 1}));
    const si::Call block = Of(kMarketWatch).at(0);
    EXPECT_EQ(Bound(block, ":starting_co_id").AsInt(), 501);
    // BETWEEN includes both ends, so 5000 companies from 501 on end at 501 + 4999 = 5500.
    EXPECT_EQ(Bound(block, ":ending_co_id").AsInt(), 5500);
}

TEST_F(MarketWatch, ValuesEachSymbolAndASymbolWithoutAClosingPriceAddsNothing)
{
    si::On(kMarketWatch).Out(":stock_list", Cursor({{"AAA"}, {"BAA"}, {"CAA"}}));
    // Each Once answer serves one symbol, so the three loops and lines below line up with AAA, BAA
    // and CAA in list order.
    for (double price : {11.0, 21.0, 31.0})
        si::On(kLastTrade).Once().Rows({{price}});
    for (double shares : {100.0, 200.0, 300.0})
        si::On(kSecurity).Once().Rows({{shares}});
    si::On(kDailyMarket).Once().Rows({{10.0}});
    // BAA has no closing price on that day.
    si::On(kDailyMarket).Once().Rows({});
    si::On(kDailyMarket).Once().Rows({{30.0}});
    auto& job = New<CXact_Tran_MarketWatch_ORA8>();
    ASSERT_TRUE(Run(job, {6, 17, 2}));

    for (const char* text : {kLastTrade, kSecurity, kDailyMarket}) {
        const auto calls = Of(text);
        ASSERT_EQ(calls.size(), 3u) << text;
        // These lookups return at most one row, so they run with one iteration and the execute
        // call fetches the row itself.
        EXPECT_EQ(calls[0].iters, 1u);
        EXPECT_EQ(Bound(calls[1], ":symbol").AsText(), "BAA");
    }
    EXPECT_EQ(Bound(Of(kDailyMarket)[0], ":dm_date").AsText(), "01/04/2000");
    // Three list rows and three lookups for each of three symbols make 12. BAA's closing price
    // lookup is counted, in rows and in bytes, although it found nothing.
    EXPECT_EQ(job.GetTimer().GetRows(), 12);
    EXPECT_EQ(job.GetTimer().GetBytes(), 3 * 3 + 9 * 8);
    // BAA is missing from the old value but present in the new one: 1000 + 9000 = 10000 against
    // 1100 + 4200 + 9300 = 14600, a change of 46 percent.
    EXPECT_DOUBLE_EQ(job.m_fOldMktCap, 100 * 10.0 + 300 * 30.0);
    EXPECT_DOUBLE_EQ(job.m_fNewMktCap, 100 * 11.0 + 200 * 21.0 + 300 * 31.0);
    EXPECT_DOUBLE_EQ(job.m_fPctChange, (job.m_fNewMktCap / job.m_fOldMktCap - 1) * 100);
    // The middle line must show 0 as closing price; a 10 there would mean that the price of AAA
    // was carried over.
    EXPECT_EQ(Lines(), (std::vector<std::string>{"AAA|11|100|10", "BAA|21|200|0", "CAA|31|300|30"}));
}

// ---------------------------------------------------------------------------
// Security-Detail

class SecurityDetail : public TranTest {};

TEST_F(SecurityDetail, FetchesTheSixCursorsInTurn)
{
    // The block is long, so the pattern pins its start, the competitor query and its end and skips
    // what lies between.
    si::OnMatch("^BEGIN    OPEN :infocursor for SELECT  S_NAME, CO_ID, CO_NAME, .*"
                "OPEN :companycursor for  .* WHERE   CP_CO_ID = :co_id AND CO_ID = CP_COMP_CO_ID AND IN_ID = "
                "CP_IN_ID; END;$")
        .Out(":infocursor", Cursor({{"AAA Common", 138}}))
        .Out(":lasttradecursor", Cursor({{25.5, 25.0, 1000.0}}))
        .Out(":financialcursor", Cursor({{2000, 1}, {2000, 2}}))
        .Out(":dmcursor", Cursor({{"01/04/2000", 1.0, 2.0, 0.5, 300.0}, {"01/05/2000", 1.5, 2.5, 1.0, 400.0}}))
        .Out(":newscursor", Cursor({{"Head", "Sum", "01/04/2000", "Wire", ""}}))
        .Out(":companycursor", Cursor({}));
    auto& job = New<CXact_Tran_SecurityDetail_ORA8>();
    // 7 rows of market days, security 28, start day 2.
    ASSERT_TRUE(Run(job, {7, 28, 2}));

    const auto executes = Calls(si::CallKind::Execute);
    ASSERT_EQ(executes.size(), 1u);
    // The first letter of a symbol changes fastest: 1 is AAA, 2 is BAA, 26 is ZAA, 27 is ABA, and
    // so 28 is BBA.
    EXPECT_EQ(Bound(executes[0], ":symbol").AsText(), "BBA");
    CESymbGen symbols;
    // GetSymbol must run first, because GetCompanyID takes no argument and answers for the
    // security asked for last.
    symbols.GetSymbol(28);
    EXPECT_EQ(Bound(executes[0], ":co_id").AsInt(), symbols.GetCompanyID());
    EXPECT_EQ(Bound(executes[0], ":maxrows").AsInt(), 7);
    // With the flag at 0 the news line starts with "Accessing Summary".
    EXPECT_EQ(Bound(executes[0], ":access_lob_flag").AsInt(), 0);
    EXPECT_EQ(Bound(executes[0], ":dm_date").AsText(), "01/04/2000");
    EXPECT_EQ(job.GetTimer().GetRows(), 1 + 1 + 2 + 2 + 1);
    // By cursor: 14 for the name and company number, 24 for three prices, 16 for two financial
    // rows, 84 for two market days and 21 for the news, 159 in all. The printed words "Accessing
    // Summary" are not counted.
    EXPECT_EQ(job.GetTimer().GetBytes(), (10 + 4) + 24 + 2 * 8 + 2 * (10 + 32) + (4 + 3 + 10 + 4));
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], "AAA Common|138");
    EXPECT_EQ(lines[5], "01/05/2000|1.5|2.5|1|400");
    EXPECT_EQ(lines[6], "Accessing Summary|Head|Sum|01/04/2000|Wire|");
}

TEST_F(SecurityDetail, RowsWithInformationCountExceptTheCompetitors)
{
    // A name cut to its buffer: the information cursor counts the row
    // silently; the competitor cursor takes only plain rows.
    const std::string longName(100, 'C');
    // Both cases send one overlong name, first through the information cursor, then through the
    // competitor cursor. The first counts both rows and succeeds; the second counts the
    // information row only and fails.
    const struct {
        const char* what;
        si::Row info, company;
        bool done;
        __int64 rows;
    } cases[] = {
        {"a cut security name", {longName, 138}, {"Co", "Ind"}, true, 2},
        {"a cut competitor name", {"AAA Common", 138}, {longName, "Ind"}, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        si::Reset();
        // The collected messages outlive si::Reset, so they are cleared by hand; otherwise a
        // message from one case would be held against the next.
        errors.records.clear();
        si::OnMatch("^BEGIN    OPEN :infocursor for ")
            .Out(":infocursor", Cursor({c.info}))
            .Out(":lasttradecursor", Cursor({}))
            .Out(":financialcursor", Cursor({}))
            .Out(":dmcursor", Cursor({}))
            .Out(":newscursor", Cursor({}))
            .Out(":companycursor", Cursor({c.company}));
        auto& job = New<CXact_Tran_SecurityDetail_ORA8>();
        EXPECT_EQ(Run(job, {7, 28, 2}), c.done);
        EXPECT_EQ(Messages(ERROR_LEVEL).empty(), c.done) << ::testing::PrintToString(errors.Messages());
        // The cut security name must pass without even a warning.
        EXPECT_TRUE(Messages(WARNING_LEVEL).empty());
        EXPECT_EQ(job.GetTimer().GetRows(), c.rows);
    }
}

// ---------------------------------------------------------------------------
// Trade-Status

const char kTradeStatus[] =
    "BEGIN      OPEN :c_cursor for SELECT  C_L_NAME, C_F_NAME, B_NAME      FROM    E_CUSTOMER_ACCOUNT, E_CUSTOMER, "
    "E_BROKER      WHERE   CA_ID   = :acct_id              AND C_ID    = CA_C_ID              AND B_ID    = CA_B_ID;  "
    "    OPEN :t_cursor for SELECT  T_CHRG, T_EXEC_NAME, EX_NAME, S_NAME, ST_NAME, T_S_SYMB, T_DTS, T_ID, T_QTY, "
    "TT_NAME      FROM    E_TRADE, E_STATUS_TYPE, E_TRADE_TYPE, E_SECURITY, E_EXCHANGE     WHERE   T_CA_ID = "
    ":acct_id              AND ST_ID   = T_ST_ID              AND TT_ID   = T_TT_ID              AND S_SYMB  = "
    "T_S_SYMB              AND EX_ID   = S_EX_ID             AND ROWNUM <= 50     ORDER   BY T_DTS DESC; END; ";

// The row holds the first six of the ten selected columns, and the result lines below show the
// same six.
si::Row TradeRow(const char* symbol) { return {2.5, "Ann Smith", "NYSE", "AAA Common", "Completed", symbol}; }

class TradeStatus : public TranTest {};

TEST_F(TradeStatus, ReadsTheOwnerThenTheTradesOfARandomAccount)
{
    si::On(kTradeStatus)
        .Out(":c_cursor", Cursor({{"Smith", "Ann", "Broker #3"}}))
        .Out(":t_cursor", Cursor({TradeRow("AAA"), TradeRow("BAA")}));
    auto& job = New<CXact_Tran_TradeStatus_ORA8>();
    ASSERT_TRUE(Run(job, {17, 4}));
    // Account draw 4 is the customer's fourth account, element 3 of the list.
    EXPECT_EQ(Bound(Of(kTradeStatus).at(0), ":acct_id").AsInt(), CECustomer(17).GetAccounts()[3].nCAID);
    EXPECT_EQ(job.GetTimer().GetRows(), 3);
    // The owner's three names take 17 bytes. A trade takes 8 for the charge and 35 for its five
    // texts, 43, so the total is 17 + 86 = 103.
    EXPECT_EQ(job.GetTimer().GetBytes(), (5 + 3 + 9) + 2 * (8 + 9 + 4 + 10 + 9 + 3));
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Smith|Ann|Broker #3", "2.5|Ann Smith|NYSE|AAA Common|Completed|AAA",
                                                 "2.5|Ann Smith|NYSE|AAA Common|Completed|BAA"}));
}

TEST_F(TradeStatus, AFailedCursorFetchIsReportedAndBreaksTheCall)
{
    si::Row broken = TradeRow("BAA");
    broken[1] = Value::Null();  // no indicator: the fetch fails
    si::On(kTradeStatus)
        .Out(":c_cursor", Cursor({{"Smith", "Ann", "Broker #3"}}))
        .Out(":t_cursor", Cursor({TradeRow("AAA"), broken}));
    auto& job = New<CXact_Tran_TradeStatus_ORA8>();
    EXPECT_FALSE(Run(job, {17, 1}));
    EXPECT_EQ(Messages(ERROR_LEVEL), (std::vector<std::string>{"ORA-01405: fetched column value is NULL"}));
    EXPECT_EQ(Calls(si::CallKind::Break).size(), 1u);
    // The owner and the first trade were complete before the broken row, so they stay counted and
    // printed.
    EXPECT_EQ(job.GetTimer().GetRows(), 2);
    EXPECT_EQ(Lines().size(), 2u);
}

TEST_F(TradeStatus, ACancelDuringTheFetchEndsWithTheRowsCountedSoFar)
{
    si::On(kTradeStatus)
        .Out(":c_cursor", Cursor({{"Smith", "Ann", "Broker #3"}}))
        .Out(":t_cursor", Cursor({TradeRow("AAA")}));
    auto& job = New<CXact_Tran_TradeStatus_ORA8>();
    // The cancel is set before the run, yet the block still executes and one row is counted: the
    // request takes effect during the fetch. No result line is written, and neither a commit nor a
    // rollback follows.
    job.RequestCancel();
    EXPECT_FALSE(Run(job, {17, 1}));
    EXPECT_EQ(job.GetTimer().GetRows(), 1);
    EXPECT_EQ(Calls(si::CallKind::Break).size(), 1u);
    EXPECT_TRUE(Lines().empty());
    EXPECT_TRUE(Ends().empty());
}

// ---------------------------------------------------------------------------
// Trade-Lookup

const char kTradeLookup4[] =
    "DECLARE     tradeid     INT; BEGIN     SELECT  T_ID INTO    tradeid     FROM    E_TRADE     WHERE   T_CA_ID     "
    "=  :acct_id          AND T_DTS       >= to_date(:start_trade_dts,'mm/dd/YYYY')          AND ROWNUM <= 1     "
    "ORDER   BY T_DTS ASC;     OPEN :hh_cursor for SELECT  HH_H_T_ID,HH_T_ID, HH_BEFORE_QTY, HH_AFTER_QTY     FROM "
    "   E_HOLDING_HISTORY     WHERE   HH_H_T_ID = tradeid          AND ROWNUM <= :maxtrades; END; ";

// Turns a day draw into the text the transaction binds. The draw is added to the start date as it
// is, so 0 would be the start date itself, unlike the market days above, which count from 1.
std::string Date(int days)
{
    char text[16];
    TPCE_FormatDate(dtE_TradeStartDate + kxDateTimeSpan(days, 0, 0, 0), text, sizeof text);
    return text;
}

class TradeLookup : public TranTest {
protected:
    // The four cursors of frames 1 to 3, each with one row.
    void ScriptFrame(const std::string& pattern)
    {
        // Frames 1 to 3 differ in how they choose their trades but return the same four cursors,
        // so the caller's pattern alone decides which block gets these answers.
        si::OnMatch(pattern)
            .Out(":t_cursor", Cursor({{"Ann Smith"}}))
            .Out(":se_cursor", Cursor({{"Cash Account"}}))
            .Out(":ct_cursor", Cursor({{-2500.75}}))
            .Out(":th_cursor", Cursor({{"03-JAN-05"}, {"04-JAN-05"}}));
    }
    // Rows and bytes of those cursors.
    void ExpectFrameCounts(const CXact& job)
    {
        // GetTimer cannot be called on a const object, hence the cast; the counts are only read.
        CXact& j = const_cast<CXact&>(job);
        EXPECT_EQ(j.GetTimer().GetRows(), 5);
        // The name has 9 characters, the account type 12, the amount takes 8 bytes and the two
        // dates 9 each, 47 bytes for five rows.
        EXPECT_EQ(j.GetTimer().GetBytes(), 9 + 12 + 8 + 2 * 9);
        EXPECT_EQ(Lines(), (std::vector<std::string>{"Ann Smith", "Cash Account", "-2500.75", "03-JAN-05", "04-JAN-05"}));
    }
};

TEST_F(TradeLookup, FrameOneLooksUpTwentyRandomTrades)
{
    benchmark.SetBenchmarkScale(2.5);
    ScriptFrame("^DECLARE     trades  E_TradeList; BEGIN     trades := E_TradeList\\(:trade1, ");
    auto& job = New<CXact_Tran_TradeLookup_ORA8>();
    // The first two values are the days of the date range, and 30 is the highest draw tested here
    // that still selects frame 1; 31 selects frame 2.
    std::deque<long> values = {10, 20, 30};
    // Each trade takes two draws, a number and a block of 17280000 trades. Odd k draws block 2,
    // even k block 1.
    for (int k = 1; k <= 20; ++k) {
        values.push_back(k);
        values.push_back(k % 2 + 1);
    }
    ASSERT_TRUE(Run(job, values));
    const si::Call block = Calls(si::CallKind::Execute).at(0);
    // Block 2 shifts the number by 17280000, so trade 1 becomes 17280001, while trades 2 and 20
    // come from block 1 and keep their numbers.
    EXPECT_EQ(Bound(block, ":trade1").AsFloat(), 1 + 17280000.0);
    EXPECT_EQ(Bound(block, ":trade2").AsFloat(), 2.0);
    EXPECT_EQ(Bound(block, ":trade20").AsFloat(), 20.0);
    EXPECT_EQ(Bound(block, ":maxtrades").AsInt(), 20);
    ExpectFrameCounts(job);
}

TEST_F(TradeLookup, FramesTwoAndThreeTakeAnAccountOrASecurityInTheDateRange)
{
    ScriptFrame("WHERE   T_CA_ID     =  :acct_id  ");
    ScriptFrame("WHERE   T_S_SYMB     =  :symbol  ");
    {
        auto& job = New<CXact_Tran_TradeLookup_ORA8>();
        // Days 100 and 200, frame draw 31 for frame 2, customer 17 and the second account.
        ASSERT_TRUE(Run(job, {100, 200, 31, 17, 2}));
        const si::Call block = Calls(si::CallKind::Execute).at(0);
        EXPECT_NE(block.sql.find("BULK COLLECT INTO trades"), std::string::npos);
        EXPECT_EQ(Bound(block, ":acct_id").AsInt(), CECustomer(17).GetAccounts()[1].nCAID);
        EXPECT_EQ(Bound(block, ":start_trade_dts").AsText(), Date(100));
        EXPECT_EQ(Bound(block, ":end_trade_dts").AsText(), Date(200));
        ExpectFrameCounts(job);
    }
    // The second job needs empty records, so that its block is call 0 again, and this also drops
    // the scripts, so the frame is scripted anew. The result stream is emptied separately, because
    // ExpectFrameCounts compares all lines written.
    si::Reset();
    ScriptFrame("WHERE   T_S_SYMB     =  :symbol  ");
    out.str(L"");
    auto& job = New<CXact_Tran_TradeLookup_ORA8>();
    // Draw 61 selects frame 3, which takes security 28 instead of an account. Equal draws make a
    // range whose start and end are the same day.
    ASSERT_TRUE(Run(job, {5, 5, 61, 28}));
    const si::Call block = Calls(si::CallKind::Execute).at(0);
    EXPECT_EQ(Bound(block, ":symbol").AsText(), "BBA");
    EXPECT_EQ(Bound(block, ":start_trade_dts").AsText(), Date(5));
    EXPECT_EQ(Bound(block, ":end_trade_dts").AsText(), Date(5));
    ExpectFrameCounts(job);
}

TEST_F(TradeLookup, FrameFourReadsTheHoldingHistory)
{
    si::On(kTradeLookup4).Out(":hh_cursor", Cursor({{1.0, 17280001.0, 0, 400}, {1.0, 17280009.0, 400, 200}}));
    auto& job = New<CXact_Tran_TradeLookup_ORA8>();
    // Draw 91 selects frame 4. Two days are drawn as in the other frames, although this block has
    // a placeholder for the start date only.
    ASSERT_TRUE(Run(job, {1, 1, 91, 17, 1}));
    const si::Call block = Of(kTradeLookup4).at(0);
    EXPECT_EQ(Bound(block, ":acct_id").AsInt(), CECustomer(17).GetAccounts()[0].nCAID);
    EXPECT_EQ(Bound(block, ":start_trade_dts").AsText(), Date(1));
    EXPECT_EQ(job.GetTimer().GetRows(), 2);
    // Two rows of four numbers at 24 bytes each.
    EXPECT_EQ(job.GetTimer().GetBytes(), 48);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"1|17280001|0|400", "1|17280009|400|200"}));
}

TEST_F(TradeLookup, AFrameWhoseBlockFailsIsReportedWithoutABreak)
{
    si::On(kTradeLookup4).Error(942, "table or view does not exist");
    auto& job = New<CXact_Tran_TradeLookup_ORA8>();
    // 100 lies at the far end of the frame 4 draws, which 91 opens in the test above.
    EXPECT_FALSE(Run(job, {1, 1, 100, 17, 1}));
    EXPECT_EQ(Messages(ERROR_LEVEL), (std::vector<std::string>{"ORA-00942: table or view does not exist"}));
    // The execute itself failed and no fetch was under way, so no break is expected, unlike the
    // failed fetches of Broker-Volume and Trade-Status. The timer still has to be stopped.
    EXPECT_TRUE(Calls(si::CallKind::Break).empty());
    EXPECT_TRUE(job.GetTimer().HasEnded());
}

}  // namespace
