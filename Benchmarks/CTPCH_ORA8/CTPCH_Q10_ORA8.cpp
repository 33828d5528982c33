/*
 * Ranks customers by the discounted price of the lines they returned from orders of the three
 * months from <DATE>. Oracle numbers rows before it sorts them at the same query level, so the
 * ORDER BY stands in the inner select and the ROWNUM limit outside it. The eight column kinds
 * follow the outer select list, because DefineColumns goes by position.
 */
#include "KXCoreStatics.h"

#include "CTPCH_Query_ORA8.h"

// Returned items of a quarter: the 20 customers with the most lost revenue.

const TPCH_ORA_QUERY TPCH_ORA_Q10 = {
    10,
    {"SELECT c_custkey, c_name, REVENUE,c_acctbal, n_name, c_address, c_phone, c_comment ",
     "FROM ( ",
     "SELECT c_custkey, c_name, SUM(l_extendedprice * (1 - l_discount)) AS REVENUE, ",
     "\tc_acctbal, n_name, c_address, c_phone, c_comment ",
     "FROM H_Customer, H_Order, H_Lineitem, H_Nation ",
     "WHERE c_custkey = o_custkey ",
     "\tAND l_orderkey = o_orderkey ",
     "\tAND o_orderdate >= to_date ('<DATE>', 'YYYY-MM-DD') ",
     "\tAND o_orderdate < add_months( to_date( '<DATE>', 'YYYY-MM-DD'), 3) ",
     "\tAND l_returnflag = 'R' ",
     "\tAND c_nationkey = n_nationkey ",
     "GROUP BY c_custkey, c_name, c_acctbal, c_phone, ",
     "\tn_name, c_address, c_comment ",
     "ORDER BY REVENUE DESC ",
     ") WHERE ROWNUM <= 20"},
    {TPCH_ORA_WHOLE, TPCH_ORA_TEXT(26), TPCH_ORA_DECIMAL, TPCH_ORA_DECIMAL, TPCH_ORA_TEXT(26),
     TPCH_ORA_TEXT(41), TPCH_ORA_TEXT(16), TPCH_ORA_TEXT(118)},
    0,
    nullptr};

TPCH_ORA_IMPLEMENT_QUERY(10)
