// The frame the ten transactions share: the per-user trade-id stream and the
// walk over holdings.
#include "TPCETranTestSupport.h"

#include "TPCE_Transactions.h"

#include <set>

namespace {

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
}  // namespace
