/*
 * Ranks the orders of one market segment placed before <DATE> by the revenue of their lines
 * shipped after it, so lines shipped earlier add nothing to the sum. The order date is fetched
 * into a text buffer, which leaves its format to the Oracle session.
 */
#include "KXCoreStatics.h"

#include "CTPCH_Query_ORA8.h"

// Shipping priority: <DATE> (a day of March 1995) stands twice; ten rows.

const TPCH_ORA_QUERY TPCH_ORA_Q3 = {
    3,
    {"SELECT l_orderkey, REVENUE, o_orderdate, o_shippriority From ( ",
     "SELECT l_orderkey, SUM(l_extendedprice * (1 - l_discount)) AS REVENUE, ",
     "\to_orderdate, o_shippriority ",
     "FROM H_Customer, H_Order, H_Lineitem ",
     "WHERE c_mktsegment = '<SEGMENT>' ",
     "\tAND c_custkey = o_custkey ",
     "   AND l_orderkey = o_orderkey ",
     "   AND o_orderdate < to_date('<DATE>','YYYY-MM-DD') ",
     "   AND l_shipdate > to_date('<DATE>','YYYY-MM-DD') ",
     "GROUP BY l_orderkey, o_orderdate, o_shippriority ",
     "ORDER BY REVENUE DESC, o_orderdate ",
     ") WHERE ROWNUM <= 10"},
    {TPCH_ORA_WHOLE, TPCH_ORA_DECIMAL, TPCH_ORA_TEXT(35), TPCH_ORA_WHOLE},
    0,
    nullptr};

TPCH_ORA_IMPLEMENT_QUERY(3)
