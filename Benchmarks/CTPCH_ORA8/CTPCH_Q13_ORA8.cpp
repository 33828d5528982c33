/*
 * Counts the orders of each customer, then the customers for each count; the (+) on the comment
 * test is needed as well, since a plain test would drop the NULL-filled rows of customers who
 * should count 0.
 */
#include "KXCoreStatics.h"

#include "CTPCH_Query_ORA8.h"

// Customer distribution: an outer join keeps customers without orders.

const TPCH_ORA_QUERY TPCH_ORA_Q13 = {
    13,
    {"SELECT c_count, count(*) as custdist ",
     "FROM ( ",
     "SELECT c_custkey, count(o_orderkey) as c_count ",
     "FROM H_Customer, H_Order  ",
     "WHERE c_custkey = o_custkey(+) ",
     "AND o_comment(+) not like '%<WORD1>%<WORD2>%' ",
     "GROUP BY c_custkey ) Hc_orders ",
     "GROUP BY c_count ",
     "ORDER BY custdist desc, c_count desc "},
    {TPCH_ORA_WHOLE, TPCH_ORA_WHOLE},
    TPCH_ORA_COUNTS_INFO_ROWS,
    nullptr};

TPCH_ORA_IMPLEMENT_QUERY(13)
