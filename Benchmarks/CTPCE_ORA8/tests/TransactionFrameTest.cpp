// The frame the ten transactions share: the per-user trade-id stream, the
// walk over holdings, counting without result lines, cancelling and freeing.
#include "TPCETranTestSupport.h"

#include "CTPCE_TradeStatus_ORA8.h"
#include "CTPCE_TradeUpdate_ORA8.h"
#include "TPCE_Transactions.h"

#include <set>

namespace {

using namespace tpceora;

TEST(TradeIDStream, StartsAboveTheMaximumInTheUsersOwnClass)
{
    struct Case {
        __int64 max;
        int user, users;
        __int64 next, first;
    };
    const Case cases[] = {
        {1000, 3, 4, 0, 1003},  // 1003, 1007, 1011, ...
        {1000, 1, 1, 0, 1001},  // one user: every id after the maximum
        {0, 2, 4, 0, 2},        // empty tables: the user number
        {1002, 4, 4, 0, 1004},  // the last user takes the multiples
        {1001, 2, 3, 1010, 1010},  // a stream already further goes on
        {1001, 2, 3, 999, 1004},   // a stream below the new maximum jumps above it
        {1000, 1, 0, 0, 1001},     // no user count: one user
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TPCE_FirstTradeID(c.max, c.user, c.users, c.next), c.first)
            << c.max << " " << c.user << "/" << c.users << " after " << c.next;
    }
    EXPECT_EQ(TPCE_TradeIDStride(4), 4);
}

TEST(TradeIDStream, UsersDrawDisjointIdsForTheWholeRun)
{
    // Three users; each iteration reads a new maximum (other users' orders
    // raised it meanwhile), the maxima differing between users.
    const __int64 maxima[3][2] = {{1000, 1013}, {1001, 1017}, {1005, 1009}};
    std::set<__int64> seen;
    for (int user = 1; user <= 3; ++user) {
        __int64 next = 0;
        for (const __int64 max : maxima[user - 1]) {
            next = TPCE_FirstTradeID(max, user, 3, next);
            EXPECT_GT(next, max);
            for (int k = 0; k < 4; ++k, next += TPCE_TradeIDStride(3)) {
                EXPECT_EQ(next % 3, user % 3);
                EXPECT_TRUE(seen.insert(next).second) << "user " << user << " reuses " << next;
            }
        }
    }
}

TEST(HoldingWalk, TakesWhatTheOrderNeedsAndValuesIt)
{
    struct Case {
        const char* what;
        bool sell;
        __int64 need, hold;
        __int64 taken, after, needAfter;
        bool closed;
        double buy, sellValue;  // at hold price 10, order price 25
    };
    const Case cases[] = {
        {"sell less than the holding", true, 100, 300, 100, 200, 0, false, 1000, 2500},
        {"sell the whole holding", true, 100, 100, 100, 0, 0, true, 1000, 2500},
        {"sell more than the holding", true, 200, 60, 60, 0, 140, true, 600, 1500},
        {"buy covering part of a short", false, 50, -80, 50, -30, 0, false, 1250, 500},
        {"buy covering a short exactly", false, 80, -80, 80, 0, 0, true, 2000, 800},
        {"buy more than the short", false, 100, -30, 30, 0, 70, true, 750, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        __int64 need = c.need;
        double buy = 0, sell = 0;
        const TPCE_HOLDING_TAKE take = TPCE_TakeHolding(c.sell, need, c.hold, 10.0, 25.0, buy, sell);
        EXPECT_EQ(take.nTaken, c.taken);
        EXPECT_EQ(take.nAfter, c.after);
        EXPECT_EQ(take.bClosed, c.closed);
        EXPECT_EQ(need, c.needAfter);
        EXPECT_EQ(buy, c.buy);
        EXPECT_EQ(sell, c.sellValue);
    }
    // Two holdings in a row add up: sell 100 against 60 at 10 and 80 at 12.
    __int64 need = 100;
    double buy = 0, sell = 0;
    TPCE_TakeHolding(true, need, 60, 10.0, 25.0, buy, sell);
    const TPCE_HOLDING_TAKE second = TPCE_TakeHolding(true, need, 80, 12.0, 25.0, buy, sell);
    EXPECT_EQ(second.nAfter, 40);
    EXPECT_EQ(need, 0);
    EXPECT_EQ(buy, 60 * 10.0 + 40 * 12.0);
    EXPECT_EQ(sell, 100 * 25.0);
}

class Frame : public TranTest {};

TEST_F(Frame, WithResultsOffRowsAndBytesAreCountedAllTheSame)
{
    si::OnMatch("^BEGIN  ")
        .Out(":c_cursor", Cursor({{"Smith", "Ann", "Broker #3"}}))
        .Out(":t_cursor", Cursor({{2.5, "Ann Smith", "NYSE", "AAA Common", "Completed", "AAA"}}));
    auto& job = New<CXact_Tran_TradeStatus_ORA8>();
    job.SetOutputResults(FALSE);
    ASSERT_TRUE(Run(job, {17, 1}));
    EXPECT_EQ(job.GetTimer().GetRows(), 2);
    EXPECT_EQ(job.GetTimer().GetBytes(), 17 + 43);
    EXPECT_TRUE(out.str().empty());
}

TEST_F(Frame, PostBenchmarkWithoutPreBenchmarkFreesNothing)
{
    auto& job = New<CXact_Tran_TradeUpdate_ORA8>();
    const size_t live = si::LiveHandles();
    EXPECT_TRUE(job.PostBenchmark());
    EXPECT_EQ(si::LiveHandles(), live);
    EXPECT_EQ(si::InvalidHandleCalls(), 0u);
}

TEST_F(Frame, JobsCarryTheirIdsAndCaptions)
{
    auto& job = New<CXact_Tran_TradeUpdate_ORA8>();
    EXPECT_EQ(job.GetXactID(), 810);
    EXPECT_EQ(job.GetTransactionType(), 5);
    EXPECT_EQ(U8(job.GetName()), "TradeUpdate Transaction");
    EXPECT_EQ(U8(job.GetDescription()), "TradeUpdate Transaction");
    const std::pair<int, const char*> rows[] = {{0, "Broker-Volume Transaction"}, {5, "TradeLookup Transaction"},
                                                {9, "TradeUpdate Transaction"}};
    for (const auto& [position, caption] : rows) {
        EXPECT_EQ(TPCE_TransactionID(position), 801 + position);
        EXPECT_EQ(U8(KXString(TPCE_TransactionCaption(position))), caption);
    }
}

}  // namespace
