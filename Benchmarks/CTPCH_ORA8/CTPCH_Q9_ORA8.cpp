/*
 * Sums profit by supplier nation and order year, as discounted price less supply cost times
 * quantity. A price of 1000 at discount 0.1, with 10 pieces costing 20 each, gives 700. H_Partsupp
 * is joined on both part and supplier; with one key alone a line would match several costs.
 */
#include "KXCoreStatics.h"

#include "CTPCH_Query_ORA8.h"

// Product type profit for part names that hold a colour.

const TPCH_ORA_QUERY TPCH_ORA_Q9 = {
    9,
    {"SELECT NATION, O_YEAR, SUM(AMOUNT) SUM_PROFIT ",
     "FROM (SELECT n_name NATION, to_number(TO_CHAR (o_orderdate, 'YYYY')) AS O_YEAR , ",
     "      l_extendedprice * (1 - l_discount) - ps_supplycost * l_quantity AS AMOUNT ",
     "\tFROM H_Part, H_Supplier, H_Lineitem, H_Partsupp, H_Order, H_Nation ",
     "\tWHERE s_suppkey = l_suppkey ",
     "\t    AND ps_suppkey = l_suppkey ",
     "\t    AND ps_partkey = l_partkey ",
     "\t    AND p_partkey = l_partkey ",
     "\t    AND o_orderkey = l_orderkey ",
     "\t    AND s_nationkey = n_nationkey ",
     "\t    AND p_name LIKE '%<COLOR>%' ",
     "    ) PROFIT ",
     "GROUP BY NATION, O_YEAR ",
     "ORDER BY NATION, O_YEAR DESC"},
    {TPCH_ORA_TEXT(26), TPCH_ORA_WHOLE, TPCH_ORA_DECIMAL},
    0,
    nullptr};

TPCH_ORA_IMPLEMENT_QUERY(9)
