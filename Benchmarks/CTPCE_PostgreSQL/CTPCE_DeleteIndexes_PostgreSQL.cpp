/*
 * Defines one drop job per TPCE_INDEXES entry and the order of the drops. Index 20 is moved to the
 * end, after 24, while the others stay in ascending order.
 */
#include "KXCoreStatics.h"
#include "TPCE_PG_Schema.h"

// INDUSTRY_I1 .. CUSTOMER_ACCOUNT_I3, SECURITY_I1, SECURITY_I2, WATCH_LIST_I1,
// TRADE_I3, DAILY_MARKET_I1.
const int TPCE_PG_DROP_INDEX_ORDER[TPCE_SECONDARY_INDEX_COUNT] = {0,  1,  2,  3,  4,  5,  6,  7,  8,
                                                                  9,  10, 11, 12, 13, 14, 15, 16, 17,
                                                                  18, 19, 21, 22, 23, 24, 20};

#define TPCE_PG_IMPLEMENT_DROP_INDEX(stem, n) \
    KXC_IMPLEMENT_JOB(CXact_Drop_##stem##_PostgreSQL, n, TPCE_PG_SetUpDropIndex)
TPCE_INDEXES(TPCE_PG_IMPLEMENT_DROP_INDEX)
