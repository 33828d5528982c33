/*
 * Gives the percentage of one month's discounted revenue that comes from parts whose type starts
 * with PROMO, so 30 out of 120 yields 25; without matching lines the sums are NULL, which the
 * indicator lets the fetch accept.
 */
#include "KXCoreStatics.h"

#include "CTPCH_Query_ORA8.h"

// Promotion effect of one month; the one sum may be NULL.

const TPCH_ORA_QUERY TPCH_ORA_Q14 = {
    14,
    {"SELECT ",
     "    100.00 * SUM(CASE WHEN p_type LIKE 'PROMO%' ",
     "\t\t   THEN l_extendedprice * (1 - l_discount) ",
     "\t\t   ELSE 0 ",
     "\t\tEND) / SUM(l_extendedprice * (1 - l_discount)) ",
     "\t\tAS PROMO_REVENUE ",
     "FROM H_Lineitem, H_Part ",
     "WHERE l_partkey = p_partkey ",
     "    AND l_shipdate >= to_date( '<DATE>', 'YYYY-MM-DD') ",
     "    AND l_shipdate < add_months(to_date ('<DATE>', 'YYYY-MM-DD'), 1) "},
    {TPCH_ORA_DECIMAL},
    TPCH_ORA_NULL_INDICATOR | TPCH_ORA_ENDS_TIMER_ON_FAILURE,
    nullptr};

TPCH_ORA_IMPLEMENT_QUERY(14)
