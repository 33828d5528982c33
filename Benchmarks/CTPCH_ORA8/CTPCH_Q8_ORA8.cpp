/*
 * Computes the part of a region's revenue for one part type that suppliers of one nation earned,
 * by order year. N1 ties the customer to the region, while N2 names the supplier's nation, which
 * may lie outside it. DECODE turns other nations' volume into 0: 30 from the nation and 70 from
 * others give 0.3. The numeric year is fetched as text.
 */
#include "KXCoreStatics.h"

#include "CTPCH_Query_ORA8.h"

// National market share of a nation in a region (drawn on their own).

const TPCH_ORA_QUERY TPCH_ORA_Q8 = {
    8,
    {"SELECT O_YEAR, SUM(DECODE(NATION,'<NATION>',VOLUME,0)) ",
     "\t/ SUM(VOLUME) AS MKT_SHARE ",
     "FROM (SELECT ",
     "\t\tto_number(TO_CHAR(o_orderdate,'YYYY')) AS O_YEAR, ",
     "\t\tl_extendedprice * (1 - l_discount) VOLUME, ",
     "\t\tN2.n_name NATION ",
     "\t\tFROM H_Part, H_Supplier, H_Lineitem, H_Order, H_Customer, ",
     "\t\t\tH_Nation N1, H_Nation N2, H_Region ",
     "\t\tWHERE p_partkey = l_partkey ",
     "\t\t\tAND s_suppkey = l_suppkey ",
     "\t\t\tAND l_orderkey = o_orderkey ",
     "\t\t\tAND o_custkey = c_custkey ",
     "\t\t\tAND c_nationkey = N1.n_nationkey ",
     "\t\t\tAND N1.n_regionkey = r_regionkey ",
     "\t\t\tAND r_name = '<REGION>' ",
     "\t\t\tAND s_nationkey = N2.n_nationkey ",
     "\t\t\tAND o_orderdate BETWEEN to_date ('1995-01-01', 'YYYY-MM-DD') AND to_date ('1996-12-31','YYYY-MM-DD') ",
     "\t\t\tAND p_type = '<TYPE>') ALL_NATIONS ",
     "GROUP BY O_YEAR ",
     "ORDER BY O_YEAR"},
    {TPCH_ORA_TEXT(10), TPCH_ORA_DECIMAL},
    0,
    nullptr};

TPCH_ORA_IMPLEMENT_QUERY(8)
