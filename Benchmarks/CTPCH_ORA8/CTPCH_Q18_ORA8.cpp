/*
 * Lists the 100 dearest orders whose summed quantity exceeds <QUANTITY>. The three defined columns
 * are the first three of the select list, so the date, price and quantity are neither counted as
 * bytes nor written to the results. The sort stays inside the select that ROWNUM limits.
 */
#include "KXCoreStatics.h"

#include "CTPCH_Query_ORA8.h"

// Large volume customers: three of the six selected columns are defined.

const TPCH_ORA_QUERY TPCH_ORA_Q18 = {
    18,
    {"SELECT c_name,c_custkey,o_orderkey,o_orderdate,o_totalprice, l_quantity ",
     "FROM ( ",
     "SELECT c_name,c_custkey,o_orderkey,o_orderdate,o_totalprice,sum(l_quantity) l_quantity ",
     "FROM H_Customer, H_Order, H_Lineitem ",
     "WHERE o_orderkey in (SELECT l_orderkey FROM H_Lineitem GROUP BY l_orderkey HAVING sum(l_quantity) > <QUANTITY>) ",
     "AND c_custkey = o_custkey ",
     "AND o_orderkey = l_orderkey ",
     "GROUP BY c_name, c_custkey, o_orderkey, o_orderdate, o_totalprice ",
     "ORDER BY o_totalprice DESC, o_orderdate ",
     ") WHERE ROWNUM <= 100"},
    {TPCH_ORA_TEXT(26), TPCH_ORA_WHOLE, TPCH_ORA_WHOLE},
    0,
    nullptr};

TPCH_ORA_IMPLEMENT_QUERY(18)
