/*
 * Lists the suppliers of one nation that stock more than half of what they shipped of a matching
 * part in the year from <DATE>. If they shipped none, the sum is NULL and the comparison is not
 * true, so that stock does not qualify.
 */
#include "KXCoreStatics.h"

#include "CTPCH_Query_ORA8.h"

// Potential part promotion: the colour opens a LIKE pattern.

const TPCH_ORA_QUERY TPCH_ORA_Q20 = {
    20,
    {"SELECT s_name, s_address ",
     "FROM H_Supplier, H_Nation ",
     "WHERE s_suppkey in (SELECT ps_suppkey FROM H_Partsupp WHERE ps_partkey in ( ",
     "SELECT p_partkey FROM H_Part WHERE p_name like '<COLOR>%') ",
     "AND ps_availqty > (SELECT 0.5 * sum(l_quantity) FROM H_Lineitem WHERE l_partkey = ps_partkey AND l_suppkey = ps_suppkey AND l_shipdate >= to_date ('<DATE>', 'YYYY-MM-DD') AND l_shipdate < add_months( to_date ('<DATE>', 'YYYY-MM-DD'), 12))) ",
     "AND s_nationkey = n_nationkey ",
     "AND n_name = '<NATION>' ",
     "ORDER BY s_name"},
    {TPCH_ORA_TEXT(26), TPCH_ORA_TEXT(41)},
    0,
    nullptr};

TPCH_ORA_IMPLEMENT_QUERY(20)
