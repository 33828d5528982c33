// Market-Feed on the scripted client: twenty ticker entries, each committed
// on its own, the triggered requests submitted with literal statements.
#include "TPCETranTestSupport.h"

#include "CTPCE_MarketFeed_ORA8.h"

#include "CDS_TPCE.h"

namespace {

using namespace tpceora;

// The test compares this text with the submitted statement character for character, so the runs of
// blanks and the tab belong to the expectation and must change together with the transaction's
// SQL.
const char kRequests[] =
    "Select TR_T_ID,TR_BID_PRICE,TR_TT_ID,TR_QTY From E_TRADE_REQUEST  Where TR_S_SYMB = :symbol  And ((TR_TT_ID = "
    ":type_stop_loss And TR_BID_PRICE >= :price_quote) \t  Or (TR_TT_ID = :type_limit_sell And TR_BID_PRICE <= "
    ":price_quote)    Or (TR_TT_ID = :type_limit_buy And TR_BID_PRICE >= :price_quote))";

class MarketFeed : public TranTest {
protected:
    // The transaction writes the current date into its SQL as a literal, so the expected texts
    // have to be built from the clock while the test runs.
    std::string Today() const
    {
        char text[16];
        TPCE_FormatDate(kxDateTime::Now(), text, sizeof text);
        return text;
    }
    // Security numbers 1..20 in turn.
    static std::deque<long> Securities()
    {
        std::deque<long> values;
        for (long k = 1; k <= 20; ++k)
            values.push_back(k);
        return values;
    }
};

TEST_F(MarketFeed, MovesTwentyLastTradesAndSubmitsTheTriggeredRequests)
{
    si::OnMatch("^Update E_LAST_TRADE ").RowCount(1);
    // Once lets only the first ticker entry find a request; the other nineteen queries come back
    // empty. The trade number is above the 32-bit range, which checks that it reaches the literal
    // statements with all its digits.
    si::On(kRequests).Once().Rows({{5000000001.0, 25.5, "TLB", 200}});
    auto& job = New<CXact_Tran_MarketFeed_ORA8>();
    ASSERT_TRUE(Run(job, Securities())) << ::testing::PrintToString(errors.Messages());

    // A second generator with the same seed repeats the transaction's draws. The order matters:
    // price first, then quantity, because both calls advance one sequence.
    CRandGen ticker;
    ticker.SetSeed(9004);
    const double price = ticker.UnifReal(20.0, 30.0);
    const long long qty = ticker.UnifInt(20, 30);
    const std::vector<std::string> texts = Texts();
    // Twenty entries give an update and a request query each, 40 texts; the one triggered request
    // adds its update, delete and insert, 43 in all.
    ASSERT_EQ(texts.size(), 20u * 2 + 3);
    EXPECT_EQ(texts[0], "Update E_LAST_TRADE Set LT_PRICE = :price, LT_VOL = LT_VOL + " + std::to_string(qty) +
                            ", LT_DTS = to_date('" + Today() + "','mm/dd/YYYY') Where LT_S_SYMB = 'AAA'");
    EXPECT_EQ(texts[1], kRequests);
    EXPECT_EQ(texts[2], "Update E_TRADE Set T_DTS = to_date('" + Today() +
                            "', 'mm/dd/YYYY'), T_ST_ID = 'SBMT' Where T_ID = 5000000001");
    EXPECT_EQ(texts[3], "Delete E_TRADE_REQUEST Where TR_T_ID = 5000000001");
    EXPECT_EQ(texts[4], "Insert Into E_TRADE_HISTORY(TH_T_ID, TH_DTS, TH_ST_ID) Values(5000000001, to_date('" +
                            Today() + "', 'mm/dd/YYYY'), 'SBMT')");
    // The submission takes up texts 2 to 4, so the second entry's update comes at index 5.
    EXPECT_NE(texts[5].find("Where LT_S_SYMB = 'BAA'"), std::string::npos);

    const si::Call first = Calls(si::CallKind::Execute)[0];
    EXPECT_EQ(Bound(first, ":price").AsFloat(), price);
    const si::Call request = Of(kRequests)[0];
    EXPECT_EQ(Bound(request, ":symbol").AsText(), "AAA");
    EXPECT_EQ(Bound(request, ":price_quote").AsFloat(), price);
    EXPECT_EQ(Bound(request, ":type_stop_loss").AsText(), "TSL");
    EXPECT_EQ(Bound(request, ":type_limit_sell").AsText(), "TLS");
    EXPECT_EQ(Bound(request, ":type_limit_buy").AsText(), "TLB");
    // One letter per transaction end: twenty commits, one for each entry, and no rollback.
    EXPECT_EQ(Ends(), std::string(20, 'C'));
    // One request row fetched plus twenty updates that report one row each.
    EXPECT_EQ(job.GetTimer().GetRows(), 1 + 20);
    // The bytes come from the request row alone: three numbers of 8 bytes and the three letters of
    // "TLB". The updates add rows but no bytes.
    EXPECT_EQ(job.GetTimer().GetBytes(), 24 + 3);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"5000000001|25.5|TLB|200"}));
}

TEST_F(MarketFeed, TheTickerGoesOnFromExecutionToExecution)
{
    auto& job = New<CXact_Tran_MarketFeed_ORA8>();
    std::deque<long> values = Securities();
    // The second execution gets the same securities, so a difference in its prices can come only
    // from the ticker's random sequence.
    for (long k = 1; k <= 20; ++k)
        values.push_back(k);
    ASSERT_TRUE(Cycle(job, values, 2).AllSucceeded(2));
    CRandGen ticker;
    ticker.SetSeed(9004);
    // Skip the twenty price and quantity pairs that the first execution used up; the next price
    // drawn is the first of the second execution.
    for (int i = 0; i < 20; ++i) {
        ticker.UnifReal(20.0, 30.0);
        ticker.UnifInt(20, 30);
    }
    const double price = ticker.UnifReal(20.0, 30.0);
    const auto updates = Calls(si::CallKind::Execute);
    // With no request row scripted, two executions of twenty entries send two statements each, 80
    // in all. Index 40 is therefore the first update of the second execution.
    ASSERT_EQ(updates.size(), 80u);
    EXPECT_EQ(Bound(updates[40], ":price").AsFloat(), price);
}

TEST_F(MarketFeed, AFailedSubmissionReportsItsTextAndRollsTheEntryBack)
{
    // The answers are used up in order: the first entry finds no request and commits, the second
    // finds trade 7 and goes on to submit it.
    si::On(kRequests).Once().Rows({});
    si::On(kRequests).Once().Rows({{7.0, 25.5, "TLS", 100}});
    si::OnMatch("^Delete E_TRADE_REQUEST ").Error(60, "deadlock detected while waiting for resource");
    auto& job = New<CXact_Tran_MarketFeed_ORA8>();
    EXPECT_FALSE(Run(job, Securities()));
    // The literal text of the failed statement goes out at information level, apart from the two
    // error messages.
    EXPECT_EQ(Messages(INFO_LEVEL), (std::vector<std::string>{"Delete E_TRADE_REQUEST Where TR_T_ID = 7"}));
    EXPECT_EQ(Messages(ERROR_LEVEL),
              (std::vector<std::string>{"MarketFeed delete TRADE_REQUEST failure.",
                                        "ORA-00060: deadlock detected while waiting for resource"}));
    // The first entry stays committed, the second is rolled back, and the remaining eighteen are
    // not started.
    EXPECT_EQ(Ends(), "CR");
    EXPECT_EQ(Calls(si::CallKind::Break).size(), 1u);
    // The history insert follows the delete in a submission, so it must not appear once the delete
    // has failed.
    EXPECT_TRUE(Of("Insert Into E_TRADE_HISTORY(TH_T_ID, TH_DTS, TH_ST_ID) Values(7, to_date('" + Today() +
                   "', 'mm/dd/YYYY'), 'SBMT')")
                    .empty());
}

}  // namespace
