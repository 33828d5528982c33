/*
 * Adds up the discounted price of lines that fit at least one of three sets of brand, container,
 * quantity and size. The join p_partkey = l_partkey is repeated in each OR branch, because a
 * branch without it would pair a line with parts it did not order. Both quantity bounds are
 * included: a <QUANTITY1> of 5 accepts 5 to 15. A line that fits two branches is still summed
 * once.
 */
#include "KXCoreStatics.h"

#include "CTPCH_Query_ORA8.h"

// Discounted revenue of three part selections; the one sum may be NULL.

const TPCH_ORA_QUERY TPCH_ORA_Q19 = {
    19,
    {"SELECT sum(l_extendedprice* (1 - l_discount)) as revenue ",
     "FROM H_Lineitem, H_Part ",
     "WHERE (p_partkey = l_partkey AND p_brand = '<BRAND1>' ",
     "AND p_container in ('SM CASE', 'SM BOX', 'SM PACK', 'SM PKG') ",
     "AND l_quantity >= <QUANTITY1> and l_quantity <= <QUANTITY1> + 10 ",
     "AND p_size between 1 and 5 ",
     "AND l_shipmode in ('AIR', 'AIR REG') ",
     "AND l_shipinstruct = 'DELIVER IN PERSON') ",
     "or ",
     "( p_partkey = l_partkey ",
     "AND p_brand = '<BRAND2>' ",
     "AND p_container in ('MED BAG', 'MED BOX', 'MED PKG', 'MED PACK') ",
     "AND l_quantity >= <QUANTITY2> and l_quantity <= <QUANTITY2> + 10 ",
     "AND p_size between 1 and 10 ",
     "AND l_shipmode in ('AIR', 'AIR REG') ",
     "AND l_shipinstruct = 'DELIVER IN PERSON') ",
     "or ",
     "( p_partkey = l_partkey ",
     "AND p_brand = '<BRAND3>' ",
     "AND p_container in ('LG CASE', 'LG BOX', 'LG PACK', 'LG PKG') ",
     "AND l_quantity >= <QUANTITY3> and l_quantity <= <QUANTITY3> + 10 ",
     "AND p_size between 1 and 15 ",
     "AND l_shipmode in ('AIR', 'AIR REG') ",
     "AND l_shipinstruct = 'DELIVER IN PERSON')"},
    {TPCH_ORA_DECIMAL},
    TPCH_ORA_NULL_INDICATOR,
    nullptr};

TPCH_ORA_IMPLEMENT_QUERY(19)
