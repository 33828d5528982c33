/*
 * Sums the revenue of goods shipped in either direction between two nations, by year of shipping.
 * H_Nation is joined twice: N1 is the supplier's nation and N2 the customer's, and the OR accepts
 * the pair both ways round. The date range is fixed to 1995 and 1996, so at most four rows come
 * back, two directions in two years.
 */
#include "KXCoreStatics.h"

#include "CTPCH_Query_ORA8.h"

// Volume shipping between two different nations.

const TPCH_ORA_QUERY TPCH_ORA_Q7 = {
    7,
    {"SELECT supp_nation, cust_nation, L_YEAR, SUM(VOLUME) AS REVENUE ",
     "FROM ",
     "    (SELECT  ",
     "\tN1.n_name supp_nation, ",
     "\tN2.n_name cust_nation, ",
     "\tto_number(to_char(l_shipdate,'YYYY')) AS L_YEAR, ",
     "\tl_extendedprice * (1 - l_discount) VOLUME ",
     "   FROM H_Supplier, H_Lineitem, H_Order, H_Customer, H_Nation N1, H_Nation N2 ",
     "   WHERE ",
     "\ts_suppkey = l_suppkey ",
     "\tAND o_orderkey = l_orderkey ",
     "\tAND c_custkey = o_custkey ",
     "\tAND s_nationkey = N1.n_nationkey ",
     "\tAND c_nationkey = N2.n_nationkey ",
     "\tAND ((N1.n_name = '<NATION1>' AND N2.n_name = '<NATION2>') ",
     "\t\tOR (N1.n_name = '<NATION2>' AND N2.n_name = '<NATION1>')) ",
     "\tAND l_shipdate BETWEEN to_date( '1995-01-01', 'YYYY-MM-DD') AND to_date( '1996-12-31','YYYY-MM-DD') ",
     "\t) SHIPPING ",
     "GROUP BY supp_nation, cust_nation, L_YEAR ",
     "ORDER BY supp_nation, cust_nation, L_YEAR"},
    {TPCH_ORA_TEXT(26), TPCH_ORA_TEXT(26), TPCH_ORA_WHOLE, TPCH_ORA_DECIMAL},
    0,
    nullptr};

TPCH_ORA_IMPLEMENT_QUERY(7)
