/*
 * Counts, per ship mode, the lines that were shipped before their commit date but received after
 * it. The two CASE tests are opposites, so a line whose order has a priority adds 1 to one sum and
 * 0 to the other. The receipt year includes <DATE> and excludes the same day a year later.
 */
#include "KXCoreStatics.h"

#include "CTPCH_Query_ORA8.h"

// Two different ship modes in one year, split by order priority.

const TPCH_ORA_QUERY TPCH_ORA_Q12 = {
    12,
    {"SELECT ",
     "    l_shipmode, ",
     "    SUM(CASE WHEN o_orderpriority = '1-URGENT' OR o_orderpriority = '2-HIGH' THEN 1 ELSE 0 END) ",
     "\t\t AS HIGH_LINE_COUNT, ",
     "    SUM(CASE WHEN o_orderpriority <> '1-URGENT' AND o_orderpriority <> '2-HIGH' THEN 1 ELSE 0 END) ",
     "\t\t AS LOW_LINE_COUNT ",
     "FROM H_Order, H_Lineitem ",
     "WHERE ",
     "\to_orderkey = l_orderkey ",
     "AND l_shipmode IN ('<SHIPMODE1>', '<SHIPMODE2>') ",
     "AND l_commitdate < l_receiptdate ",
     "AND l_shipdate < l_commitdate ",
     "AND l_receiptdate >=  to_date( '<DATE>', 'YYYY-MM-DD') ",
     "AND l_receiptdate < add_months(to_date ('<DATE>', 'YYYY-MM-DD'), 12) ",
     "GROUP BY l_shipmode ",
     "ORDER BY l_shipmode"},
    {TPCH_ORA_TEXT(11), TPCH_ORA_WHOLE, TPCH_ORA_WHOLE},
    0,
    nullptr};

TPCH_ORA_IMPLEMENT_QUERY(12)
