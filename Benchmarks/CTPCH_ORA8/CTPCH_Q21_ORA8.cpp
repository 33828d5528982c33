/*
 * Counts, for each supplier, the late lines in finished orders where no other supplier was late.
 * EXISTS demands a second supplier on the order, and NOT EXISTS rejects the order if another
 * supplier also delivered after its commit date. The inner select sorts, so ROWNUM keeps the 100
 * highest counts.
 */
#include "KXCoreStatics.h"

#include "CTPCH_Query_ORA8.h"

// Suppliers who kept orders waiting in one nation.

const TPCH_ORA_QUERY TPCH_ORA_Q21 = {
    21,
    {"SELECT s_name, numwait FROM ( ",
     "SELECT s_name, count(*) numwait ",
     "FROM H_Supplier, H_Lineitem l1, H_Order, H_Nation  ",
     "WHERE s_suppkey = l1.l_suppkey ",
     "AND o_orderkey = l1.l_orderkey ",
     "AND o_orderstatus = 'F' ",
     "AND l1.l_receiptdate > l1.l_commitdate ",
     "AND EXISTS (SELECT * FROM H_Lineitem l2 WHERE l2.l_orderkey = l1.l_orderkey AND l2.l_suppkey <> l1.l_suppkey) ",
     "AND NOT EXISTS (SELECT * FROM H_Lineitem l3 WHERE l3.l_orderkey = l1.l_orderkey AND l3.l_suppkey <> l1.l_suppkey AND l3.l_receiptdate > l3.l_commitdate) ",
     "AND s_nationkey = n_nationkey ",
     "AND n_name = '<NATION>' ",
     "GROUP BY s_name ",
     "ORDER BY numwait desc, s_name ",
     ") WHERE ROWNUM <= 100"},
    {TPCH_ORA_TEXT(26), TPCH_ORA_WHOLE},
    0,
    nullptr};

TPCH_ORA_IMPLEMENT_QUERY(21)
