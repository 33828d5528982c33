/*
 * Counts the suppliers for each brand, type and size, leaving out one brand, one type pattern and
 * suppliers with complaints in their comment. DISTINCT counts a supplier of several such parts
 * once. NOT IN would reject all rows if its subquery returned a NULL s_suppkey.
 */
#include "KXCoreStatics.h"

#include "CTPCH_Query_ORA8.h"

// Parts-supplier relationship: eight distinct sizes.

const TPCH_ORA_QUERY TPCH_ORA_Q16 = {
    16,
    {"SELECT p_brand, p_type, p_size, COUNT(DISTINCT ps_suppkey) AS SUPPLIER_CNT ",
     "FROM H_Partsupp, H_Part ",
     "WHERE ",
     "\tp_partkey = ps_partkey AND ",
     "\tp_brand <> '<BRAND>' AND ",
     "\tp_type NOT LIKE '<TYPE>' AND ",
     "\tp_size IN (<SIZE1>, <SIZE2>, <SIZE3>, <SIZE4>, <SIZE5>, <SIZE6>, <SIZE7>, <SIZE8>) AND ",
     "\tps_suppkey NOT IN  ",
     "\t    (SELECT s_suppkey FROM H_Supplier WHERE s_comment LIKE ",
     "\t    '%Customer%Complaints%') ",
     "GROUP BY p_brand, p_type, p_size ",
     "ORDER BY SUPPLIER_CNT DESC, p_brand, p_type, p_size"},
    {TPCH_ORA_TEXT(11), TPCH_ORA_TEXT(26), TPCH_ORA_WHOLE, TPCH_ORA_WHOLE},
    0,
    nullptr};

TPCH_ORA_IMPLEMENT_QUERY(16)
