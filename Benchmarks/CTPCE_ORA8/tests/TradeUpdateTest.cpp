// Trade-Update on the scripted client: its three frames with their array
// fetches, the capped updates, the three readers per trade and the commit; a
// failed reader rolls the transaction back.
#include "TPCETranTestSupport.h"

#include "CTPCE_TradeUpdate_ORA8.h"

#include "CDS_TPCE.h"

namespace {

using namespace tpceora;

// Each statement text here serves twice: a test gives it to si::On to script the reply, and to Of
// to pick out the recorded calls. A change to the job's SQL therefore has to be repeated here.
// Sorting by TH_DTS returns a trade's history oldest first.
const char kHistory[] =
    "Select to_char(TH_DTS,'mm/dd/YYYY'),TH_ST_ID From E_TRADE_HISTORY Where TH_T_ID = :trade_id order by TH_DTS";
// Nvl turns a null CT_NAME into a one-character string, so the column never comes back as NULL.
const char kCashTransaction[] = "Select CT_AMT,to_char(CT_DTS,'mm/dd/YYYY') ,Nvl(CT_NAME,chr(0)) From "
                                "E_CASH_TRANSACTION Where CT_T_ID = :trade_id";
const char kSettlement[] = "Select SE_AMT,to_char(SE_CASH_DUE_DATE,'mm/dd/YYYY'),SE_CASH_TYPE From E_SETTLEMENT Where "
                           "SE_T_ID = :trade_id";
// The cap sits inside the block: once :num_update reaches :max_updates, a call changes neither the
// row nor the counters. Both counters must therefore carry over from one call to the next. The
// name toggles, "Ann X Smith" to "Ann Smith" and back, so repeated runs keep changing the row.
const char kFrame1[] =
    "Declare ex_name Varchar2(65); Begin \tIf :num_update < :max_updates Then \t\tSelect Trim(T_EXEC_NAME) Into "
    "ex_name From E_TRADE Where T_ID = :trade_id; \t\t:num_found := :num_found + SQL%ROWCOUNT;\t\tIf ex_name Like '% X "
    "%' Then \t\t\tex_name := Replace(ex_name,' X ', ' ');\t\tElse \t\t\tex_name := Replace(ex_name,' ', ' X ');\t\tEnd "
    "If;\t\tUpdate E_TRADE Set T_EXEC_NAME = ex_name Where T_ID = :trade_id;\t\t:num_update := :num_update + "
    "SQL%ROWCOUNT;\tEnd If;End;";
// Any T_IS_CASH other than 'Y', null included, becomes 0, and a trade with no price yet reads as
// 0.
const char kFrame1Trade[] = "Select T_BID_PRICE,T_EXEC_NAME,Case When T_IS_CASH = 'Y' Then 1 Else 0 End,TT_IS_MRKT,"
                            "NVL(T_TRADE_PRICE,0)  From E_TRADE,E_TRADE_TYPE Where T_ID = :trade_id And T_TT_ID = TT_ID";
const char kFrame2Trades[] = "Select T_BID_PRICE,T_EXEC_NAME,Decode(T_IS_CASH,'Y',1,'N',0),T_ID,NVL(T_TRADE_PRICE,0) "
                             "From E_TRADE  Where T_CA_ID = :acct_id And T_DTS >= to_date(:start_dts,'mm/dd/YYYY')  And "
                             "T_DTS <= to_date(:end_dts,'mm/dd/YYYY') And Rownum <= :max_trades order by T_DTS asc";
// Unlike the frame 1 block, this one has no limit of its own, so the caller must stop issuing it.
// For a cash trade 'Cash Account' becomes 'Cash' and anything else becomes 'Cash Account'; margin
// trades toggle likewise. The char(40) variable is blank-padded, which Oracle ignores when
// comparing it with these literals.
const char kFrame2Settlement[] =
    "Declare cash_type char(40); Begin \tSelect SE_CASH_TYPE Into cash_type From E_SETTLEMENT Where SE_T_ID = "
    ":trade_id; \tIf :is_cash = 1 Then \t\tIf cash_type = 'Cash Account' Then \t\t\tcash_type := 'Cash'; \t\tElse "
    "\t\t\tcash_type := 'Cash Account';\t\tEnd If;\tElse \t\tIf cash_type = 'Margin Account' Then \t\t\tcash_type := "
    "'Margin'; \t\tElse \t\t\tcash_type := 'Margin Account'; \t\tEnd If; \tEnd If; \tUpdate E_SETTLEMENT Set "
    "SE_CASH_TYPE = cash_type Where SE_T_ID = :trade_id;\t:row_updated := SQL%ROWCOUNT;End;";
const char kFrame3CashTransaction[] =
    "Declare ct_name char(100); Begin \tSelect CT_NAME Into ct_name From E_CASH_TRANSACTION Where CT_T_ID = "
    ":trade_id;\tIf ct_name Like '% shares of %' Then \t\tct_name := :type_name || ' ' || :quantity || ' Shares of ' "
    "|| :s_name; \tElse \t\tct_name := :type_name || ' ' || :quantity || ' shares of ' || :s_name; \tEnd If; \tUpdate "
    "E_CASH_TRANSACTION Set CT_NAME = ct_name Where CT_T_ID = :trade_id;\t:rows := SQL%Rowcount;End;";

std::string Date(const kxDateTime& date)
{
    // Ten characters of mm/dd/YYYY and the terminator fit in 16.
    char text[16];
    TPCE_FormatDate(date, text, sizeof text);
    return text;
}

// Trade ids bound to a text, in order.
std::vector<double> TradeIDs(const std::vector<si::Call>& calls)
{
    std::vector<double> ids;
    // Reads the bind of iteration 0 and dereferences it unchecked, so every call passed in must
    // bind :trade_id. A statement that never ran gives an empty vector.
    for (const si::Call& call : calls)
        ids.push_back(call.Bound(0, ":trade_id")->value.AsFloat());
    return ids;
}

class TradeUpdate : public TranTest {
protected:
    // Every trade has a settlement, a cash transaction and two history rows.
    void SetUp() override
    {
        TranTest::SetUp();
        Readers();
    }
    void Readers()
    {
        // Column order follows the select list, amount first; the result lines print the amount
        // last.
        si::On(kSettlement).Rows({{-5000.5, "01/05/2005", "Cash Account"}});
        si::On(kCashTransaction).Rows({{-5000.5, "01/05/2005", "Market-Buy 200 shares of AAA"}});
        si::On(kHistory).Rows({{"01/03/2005", "PNDG"}, {"01/05/2005", "CMPT"}});
    }
    // Rows and bytes the readers add for a trade (with its cash transaction).
    static constexpr __int64 kReaderRows = 4;
    // Text counts by its length and an amount as 8: settlement 30, cash transaction 46 and two
    // history rows of 14 make 104 bytes per trade.
    static constexpr __int64 kReaderBytes = (12 + 10 + 8) + (28 + 10 + 8) + 2 * (10 + 4);
    // The cash transaction's share, subtracted for a trade that is not a cash one because its
    // reader is skipped.
    static constexpr __int64 kCashBytes = 28 + 10 + 8;
};

TEST_F(TradeUpdate, FrameOneFlipsTheExecutorNamesOfTwentyRandomTrades)
{
    si::On(kFrame1Trade).Rows({{25.0, "Ann X Smith", 1, 0, 26.0}});
    auto& job = New<CXact_Tran_TradeUpdate_ORA8>();
    // The draws are consumed in order: 100 days after the start date, at most 3 updates, then 33,
    // which selects frame 1. The twenty trade ids follow.
    std::deque<long> values = {100, 3, 33};
    for (long id = 1; id <= 20; ++id)
        values.push_back(id);
    ASSERT_TRUE(Run(job, values)) << ::testing::PrintToString(errors.Messages());

    const auto blocks = Of(kFrame1);
    // All 20 blocks are sent although the limit is 3, because the limit is tested in the block and
    // not by the client.
    ASSERT_EQ(blocks.size(), 20u);
    for (size_t i = 0; i < blocks.size(); ++i) {
        EXPECT_EQ(blocks[i].iters, 1u);
        EXPECT_EQ(Bound(blocks[i], ":trade_id").AsFloat(), static_cast<double>(i + 1));
        EXPECT_EQ(Bound(blocks[i], ":max_updates").AsInt(), 3);
    }
    EXPECT_EQ(Of(kFrame1Trade).at(0).iters, 1u);
    EXPECT_EQ(TradeIDs(Of(kHistory)).size(), 20u);
    EXPECT_EQ(Ends(), "C");
    EXPECT_EQ(job.GetTimer().GetRows(), 20 * (1 + kReaderRows));
    // 11 is the length of "Ann X Smith" and 24 covers the other four columns.
    EXPECT_EQ(job.GetTimer().GetBytes(), 20 * ((11 + 24) + kReaderBytes));
    const auto lines = Lines();
    // Five lines per trade: the trade, its settlement, its cash transaction and two history rows,
    // so index 4 is the later history row.
    ASSERT_EQ(lines.size(), 20u * 5);
    EXPECT_EQ(lines[0], "25|Ann X Smith|1|0|26");
    EXPECT_EQ(lines[1], "Cash Account|01/05/2005|-5000.5");
    EXPECT_EQ(lines[2], "Market-Buy 200 shares of AAA|01/05/2005|-5000.5");
    EXPECT_EQ(lines[4], "01/05/2005|CMPT");
}

TEST_F(TradeUpdate, FrameTwoFetchesAnAccountsTradesAtOnceAndUpdatesUpToTheLimit)
{
    // The third column is the cash flag. Trade 102 has 0, which is what sets it apart in the
    // checks below.
    si::On(kFrame2Trades).Rows({{25.0, "A B", 1, 101.0, 26.0}, {24.0, "C D", 0, 102.0, 0.0}, {23.0, "E F", 1, 103.0, 27.0}});
    si::On(kFrame2Settlement).Out(":row_updated", 1);
    auto& job = New<CXact_Tran_TradeUpdate_ORA8>();
    // 34 selects frame 2, with a limit of 2 updates; 17 and 1 then pick the customer and its first
    // account.
    ASSERT_TRUE(Run(job, {100, 2, 34, 17, 1})) << ::testing::PrintToString(errors.Messages());

    const si::Call query = Of(kFrame2Trades).at(0);
    // Zero iterations means the execute itself returns no rows; they arrive in one array fetch of
    // up to 20, which here yields 3.
    EXPECT_EQ(query.iters, 0u);
    EXPECT_EQ(Bound(query, ":acct_id").AsInt(), CECustomer(17).GetAccounts()[0].nCAID);
    EXPECT_EQ(Bound(query, ":start_dts").AsText(), Date(dtE_TradeStartDate + kxDateTimeSpan(100, 0, 0, 0)));
    EXPECT_EQ(Bound(query, ":end_dts").AsText(), Date(kxDateTime::Now()));
    EXPECT_EQ(Bound(query, ":max_trades").AsInt(), 20);
    const auto fetches = Calls(si::CallKind::Fetch);
    ASSERT_FALSE(fetches.empty());
    EXPECT_EQ(fetches[0].iters, 20u);
    EXPECT_EQ(fetches[0].rows, 3u);

    const auto updates = Of(kFrame2Settlement);
    // The limit of 2 leaves trade 103 without an update, yet its readers still run.
    EXPECT_EQ(TradeIDs(updates), (std::vector<double>{101, 102}));
    EXPECT_EQ(Bound(updates[0], ":is_cash").AsInt(), 1);
    EXPECT_EQ(Bound(updates[1], ":is_cash").AsInt(), 0);
    EXPECT_EQ(TradeIDs(Of(kCashTransaction)), (std::vector<double>{101, 103}));
    EXPECT_EQ(TradeIDs(Of(kSettlement)), (std::vector<double>{101, 102, 103}));
    EXPECT_EQ(Ends(), "C");
    // 3 trades and 12 reader rows, less the cash transaction that trade 102 does not read: 14.
    EXPECT_EQ(job.GetTimer().GetRows(), 3 + 3 * kReaderRows - 1);
    EXPECT_EQ(job.GetTimer().GetBytes(), 3 * (3 + 28) + 3 * kReaderBytes - kCashBytes);
    const auto lines = Lines();
    // In this frame the trade's own line follows its four reader lines; in frame 1 it comes first.
    EXPECT_EQ(lines[4], "25|A B|1|101|26");
}

TEST_F(TradeUpdate, FrameThreeRenamesTheCashTransactionsOfASecuritysTrades)
{
    si::OnMatch("^Select T_CA_ID,T_EXEC_NAME,")
        .Rows({{161, "A B", 1, 26.0, 200, "AAA Common", "01/04/2005", 101.0, "TMB", "Market-Buy"},
               {162, "C D", 1, 27.0, 100, "AAA Common", "01/05/2005", 102.0, "TMS", "Market-Sell"}});
    si::On(kFrame3CashTransaction).Out(":rows", 1);
    auto& job = New<CXact_Tran_TradeUpdate_ORA8>();
    // 67 selects frame 3, the limit is 1 update and the last draw picks security AAA.
    ASSERT_TRUE(Run(job, {100, 1, 67, 1})) << ::testing::PrintToString(errors.Messages());

    const si::Call query = Calls(si::CallKind::Execute).at(0);
    EXPECT_EQ(Bound(query, ":symbol").AsText(), "AAA");
    const auto renames = Of(kFrame3CashTransaction);
    // Two trades are found but the limit is 1, so only 101 gets the update block; both are still
    // read.
    ASSERT_EQ(renames.size(), 1u);
    EXPECT_EQ(Bound(renames[0], ":trade_id").AsFloat(), 101.0);
    EXPECT_EQ(Bound(renames[0], ":type_name").AsText(), "Market-Buy");
    EXPECT_EQ(Bound(renames[0], ":quantity").AsInt(), 200);
    EXPECT_EQ(Bound(renames[0], ":s_name").AsText(), "AAA Common");
    EXPECT_EQ(TradeIDs(Of(kCashTransaction)), (std::vector<double>{101, 102}));
    EXPECT_EQ(Ends(), "C");
    EXPECT_EQ(job.GetTimer().GetRows(), 2 + 2 * kReaderRows);
    // The two trades differ by one byte, "Market-Buy" having 10 characters and "Market-Sell" 11.
    EXPECT_EQ(job.GetTimer().GetBytes(), (3 + 10 + 3 + 10 + 32) + (3 + 10 + 3 + 11 + 32) + 2 * kReaderBytes);
    EXPECT_EQ(Lines()[4], "161|101|A B|1|26|200|01/04/2005|TMB|Market-Buy");
}

TEST_F(TradeUpdate, AnAccountOrSecurityWithoutTradesInTheRangeCommitsWithNothingCounted)
{
    struct Case {
        const char* what;
        std::deque<long> draws;
    };
    const Case cases[] = {
        {"frame 2, an account", {100, 2, 66, 17, 1}},
        {"frame 3, a security", {100, 1, 67, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Reset drops the scripts that SetUp made, so Readers has to run again below; the output
        // is emptied too, or lines of an earlier case could reach the last check.
        si::Reset();
        out.str(L"");
        si::On(kFrame2Trades).Rows({});
        si::OnMatch("^Select T_CA_ID,T_EXEC_NAME,").Rows({});
        Readers();
        auto& job = New<CXact_Tran_TradeUpdate_ORA8>();
        ASSERT_TRUE(Run(job, c.draws)) << ::testing::PrintToString(errors.Messages());
        EXPECT_EQ(Ends(), "C");
        // The search is the only statement executed: without trades, no update or reader follows.
        EXPECT_EQ(Calls(si::CallKind::Execute).size(), 1u);
        EXPECT_EQ(job.GetTimer().GetRows(), 0);
        EXPECT_EQ(job.GetTimer().GetBytes(), 0);
        EXPECT_TRUE(Lines().empty());
    }
}

TEST_F(TradeUpdate, FrameOneCountsNothingForATradeWithoutARowAndStillRunsTheReaders)
{
    // Only the first id has a trade (a cash one); the readers find nothing
    // for any of them. The cash flag of the first trade stays for the rest.
    si::Reset();
    // The Once reply serves the first trade, and the empty one after it serves the other nineteen.
    si::On(kFrame1Trade).Once().Rows({{25.0, "Ann Smith", 1, 0, 26.0}});
    si::On(kFrame1Trade).Rows({});
    si::On(kSettlement).Rows({});
    si::On(kCashTransaction).Rows({});
    si::On(kHistory).Rows({});
    auto& job = New<CXact_Tran_TradeUpdate_ORA8>();
    std::deque<long> values = {100, 1, 1};
    for (long id = 1; id <= 20; ++id)
        values.push_back(id);
    ASSERT_TRUE(Run(job, values)) << ::testing::PrintToString(errors.Messages());
    EXPECT_EQ(Of(kFrame1).size(), 20u);
    EXPECT_EQ(Of(kSettlement).size(), 20u);
    EXPECT_EQ(Of(kHistory).size(), 20u);
    EXPECT_EQ(Of(kCashTransaction).size(), 20u);
    EXPECT_EQ(job.GetTimer().GetRows(), 1);
    // Only the first trade's row counts: 9 characters of "Ann Smith" and 24 for the other columns.
    EXPECT_EQ(job.GetTimer().GetBytes(), 9 + 24);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"25|Ann Smith|1|0|26"}));
    EXPECT_EQ(Ends(), "C");
}

TEST_F(TradeUpdate, AFailedReaderEndsTheTransactionWithARollback)
{
    si::Reset();
    // Scripted before Readers adds its own reply for the same text; the test relies on this
    // earlier one answering. The Reset above is needed for the same reason, as SetUp has already
    // scripted the history.
    si::On(kHistory).Rows({{"01/03/2005", "PNDG"}}).FetchError(0, 3113, "end-of-file on communication channel");
    Readers();
    si::On(kFrame1Trade).Rows({{25.0, "Ann X Smith", 0, 0, 26.0}});
    auto& job = New<CXact_Tran_TradeUpdate_ORA8>();
    std::deque<long> values = {100, 3, 1};
    for (long id = 1; id <= 20; ++id)
        values.push_back(id);
    EXPECT_FALSE(Run(job, values));
    // The job reports its own message first, then Oracle's text with the code padded to five
    // digits.
    EXPECT_EQ(Messages(ERROR_LEVEL), (std::vector<std::string>{"TradeUpdate Fetch Tradehistory failure.",
                                                               "ORA-03113: end-of-file on communication channel"}));
    EXPECT_EQ(Ends(), "R");
    // The loop stops at the first trade, leaving the other nineteen ids unused.
    EXPECT_EQ(Of(kFrame1).size(), 1u);
    // The scripted trade has cash flag 0, so its cash transaction is not read.
    EXPECT_TRUE(Of(kCashTransaction).empty());
}

}  // namespace
