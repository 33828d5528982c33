/*
 * Finds, for parts of one size and type ending, the suppliers in a region that offer the region's
 * lowest supply cost. The subquery depends on the outer P.p_partkey and repeats the joins up to
 * H_Region under its own aliases, so the minimum is taken per part and within the region. If a
 * part costs 10 elsewhere and 12 at best here, the supplier at 12 is listed. Suppliers that tie
 * are both listed.
 */
#include "KXCoreStatics.h"

#include "CTPCH_Query_ORA8.h"

// Minimum cost supplier: <REGION> stands twice; the outer query keeps 100 rows.

const TPCH_ORA_QUERY TPCH_ORA_Q2 = {
    2,
    {"SELECT s_acctbal, s_name, n_name, p_partkey, p_mfgr, ",
     "s_address, s_phone, s_comment FROM ( ",
     "SELECT s_acctbal, s_name, n_name, p_partkey, p_mfgr, ",
     "\ts_address, s_phone, s_comment ",
     "FROM H_Part P, H_Supplier S, H_Partsupp PS, H_Nation, H_Region ",
     "WHERE p_partkey = ps_partkey ",
     "\tAND s_suppkey = ps_suppkey ",
     "\tAND p_size = <SIZE> ",
     "\tAND p_type LIKE '%<TYPE>' ",
     "\tAND s_nationkey = n_nationkey ",
     "\tAND n_regionkey = r_regionkey ",
     "\tAND r_name = '<REGION>' ",
     "\tAND ps_supplycost = ",
     "\t(SELECT MIN(ps_supplycost) ",
     "\t FROM H_Partsupp PS1, H_Supplier S1, H_Nation N1, H_Region R1 ",
     "\t WHERE P.p_partkey = PS1.ps_partkey ",
     "\t\tAND S1.s_suppkey = PS1.ps_suppkey ",
     "\t\tAND S1.s_nationkey = N1.n_nationkey ",
     "\t\tAND N1.n_regionkey = R1.r_regionkey ",
     "\t\tAND R1.r_name = '<REGION>') ",
     "ORDER BY s_acctbal DESC, n_name, s_name, p_partkey ",
     ") WHERE ROWNUM <= 100"},
    {TPCH_ORA_DECIMAL, TPCH_ORA_TEXT(26), TPCH_ORA_TEXT(26), TPCH_ORA_WHOLE, TPCH_ORA_TEXT(26),
     TPCH_ORA_TEXT(41), TPCH_ORA_TEXT(16), TPCH_ORA_TEXT(102)},
    0,
    nullptr};

TPCH_ORA_IMPLEMENT_QUERY(2)
