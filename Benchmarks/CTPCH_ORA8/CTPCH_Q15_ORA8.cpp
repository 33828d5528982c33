/*
 * Finds the supplier whose discounted revenue in the three months from <DATE> equals the highest
 * one; suppliers that tie give a row each. Both copies of the revenue select must keep the same
 * date bounds and the same sum, or the comparison with MAX would set unlike figures against each
 * other and could find no row.
 */
#include "KXCoreStatics.h"

#include "CTPCH_Query_ORA8.h"

// Top supplier of a quarter: the revenue table is written out twice.

const TPCH_ORA_QUERY TPCH_ORA_Q15 = {
    15,
    {"SELECT s_suppkey, s_name, s_address, s_phone, TOTAL_REVENUE ",
     "FROM H_Supplier,(",
     " SELECT l_suppkey supplier_no, sum(l_extendedprice * (1-l_discount)) TOTAL_REVENUE ",
     "FROM H_Lineitem ",
     "WHERE l_shipdate >= to_date( '<DATE>', 'YYYY-MM-DD')",
     "and l_shipdate < add_months(to_date ('<DATE>', 'YYYY-MM-DD'), 3)",
     " group by l_suppkey ) REVENUE",
     " WHERE s_suppkey = supplier_no AND ",
     " TOTAL_REVENUE = ",
     " (SELECT MAX(TOTAL_REVENUE) FROM (",
     " SELECT l_suppkey supplier_no, sum(l_extendedprice * (1-l_discount)) TOTAL_REVENUE ",
     " FROM H_Lineitem",
     " WHERE l_shipdate >= to_date( '<DATE>', 'YYYY-MM-DD') ",
     " and l_shipdate < add_months(to_date ('<DATE>', 'YYYY-MM-DD'), 3) ",
     " group by l_suppkey ) REVENUE ",
     ") ORDER BY s_suppkey"},
    {TPCH_ORA_WHOLE, TPCH_ORA_TEXT(26), TPCH_ORA_TEXT(41), TPCH_ORA_TEXT(16), TPCH_ORA_DECIMAL},
    0,
    nullptr};

TPCH_ORA_IMPLEMENT_QUERY(15)
