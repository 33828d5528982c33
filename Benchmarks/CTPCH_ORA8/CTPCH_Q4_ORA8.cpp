/*
 * Counts, for each priority, the orders with at least one line received after its commit date;
 * EXISTS counts an order with three late lines once, where a join would count it three times.
 */
#include "KXCoreStatics.h"

#include "CTPCH_Query_ORA8.h"

// Order priority checking: the quarter from <DATE>, ended by add_months.

const TPCH_ORA_QUERY TPCH_ORA_Q4 = {
    4,
    {"SELECT o_orderpriority, COUNT(*) AS ORDER_COUNT ",
     "FROM H_Order ",
     "WHERE o_orderdate >= to_date('<DATE>','YYYY-MM-DD') ",
     "\tAND o_orderdate < add_months(to_date( '<DATE>', 'YYYY-MM-DD'),3) ",
     "\tAND EXISTS ( SELECT * ",
     "\t\tFROM H_Lineitem ",
     "\t\tWHERE l_orderkey = o_orderkey AND ",
     "\t\tl_commitdate < l_receiptdate ) ",
     "GROUP BY o_orderpriority ",
     "ORDER BY o_orderpriority"},
    {TPCH_ORA_TEXT(16), TPCH_ORA_WHOLE},
    0,
    nullptr};

TPCH_ORA_IMPLEMENT_QUERY(4)
