/*
 * Sums, for each nation of a region, the revenue from suppliers and customers of that same nation.
 * The condition c_nationkey = s_nationkey keeps out sales across borders. A <DATE> of 1994-01-01
 * takes order dates before 1995-01-01.
 */
#include "KXCoreStatics.h"

#include "CTPCH_Query_ORA8.h"

// Local supplier volume: the year from <DATE> in one region.

const TPCH_ORA_QUERY TPCH_ORA_Q5 = {
    5,
    {"SELECT n_name, SUM(l_extendedprice * ( 1 - l_discount)) AS REVENUE ",
     "FROM H_Customer, H_Order, H_Lineitem, H_Supplier, H_Nation, H_Region ",
     "WHERE c_custkey = o_custkey ",
     "    AND l_orderkey = o_orderkey ",
     "    AND l_suppkey = s_suppkey ",
     "    AND c_nationkey = s_nationkey ",
     "    AND s_nationkey = n_nationkey ",
     "    AND n_regionkey = r_regionkey ",
     "    AND r_name = '<REGION>' ",
     "    AND o_orderdate >= to_date( '<DATE>', 'YYYY-MM-DD') ",
     "    AND o_orderdate < add_months(to_date( '<DATE>', 'YYYY-MM-DD'), 12) ",
     "GROUP BY n_name ",
     "ORDER BY REVENUE DESC"},
    {TPCH_ORA_TEXT(26), TPCH_ORA_DECIMAL},
    0,
    nullptr};

TPCH_ORA_IMPLEMENT_QUERY(5)
