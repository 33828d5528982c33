/*
 * Totals the lines that order less than a fifth of their own part's average quantity, then divides
 * by 7; with an average of 25, a line counts when its quantity is below 5.
 */
#include "KXCoreStatics.h"

#include "CTPCH_Query_ORA8.h"

// Small-quantity-order revenue; the one sum may be NULL.

const TPCH_ORA_QUERY TPCH_ORA_Q17 = {
    17,
    {"SELECT SUM(l_extendedprice)/7.0 AVG_YEARLY ",
     "FROM H_Lineitem, H_Part ",
     "WHERE p_partkey = l_partkey ",
     "\tAND p_brand = '<BRAND>' ",
     "\tAND p_container = '<CONTAINER>' ",
     "\tAND l_quantity < ",
     "\t   (SELECT 0.2 * AVG(l_quantity) ",
     "\t\tFROM H_Lineitem ",
     "\t\tWHERE l_partkey = p_partkey)"},
    {TPCH_ORA_DECIMAL},
    TPCH_ORA_NULL_INDICATOR,
    nullptr};

TPCH_ORA_IMPLEMENT_QUERY(17)
