/*
 * Lists the parts whose stock value in one nation exceeds a fraction of that nation's total stock
 * value. <NATION> stands in the outer query and in the subquery, and both must get the same name
 * or the threshold would belong to another nation. At scale 10 the bound fraction is 0.00001.
 */
#include "KXCoreStatics.h"

#include "CTPCH_Query_ORA8.h"

// Important stock of a nation: the fraction 0.0001 / scale is bound as
// :fraction.

const TPCH_ORA_QUERY TPCH_ORA_Q11 = {
    11,
    {"SELECT ",
     "    ps_partkey, SUM(ps_supplycost * ps_availqty) AS VALUE ",
     "FROM ",
     "    H_Partsupp, H_Supplier, H_Nation ",
     "WHERE  ",
     "    ps_suppkey = s_suppkey AND  ",
     "    s_nationkey = n_nationkey AND ",
     "    n_name = '<NATION>' ",
     "GROUP BY ps_partkey ",
     "HAVING SUM(ps_supplycost * ps_availqty) >  ",
     "    (SELECT SUM(ps_supplycost * ps_availqty) * :fraction ",
     "    FROM H_Partsupp, H_Supplier, H_Nation ",
     "    WHERE ps_suppkey = s_suppkey AND ",
     "\ts_nationkey = n_nationkey AND ",
     "\tn_name = '<NATION>') ",
     "ORDER BY VALUE DESC"},
    {TPCH_ORA_WHOLE, TPCH_ORA_DECIMAL},
    TPCH_ORA_BINDS_FRACTION,
    nullptr};

TPCH_ORA_IMPLEMENT_QUERY(11)
