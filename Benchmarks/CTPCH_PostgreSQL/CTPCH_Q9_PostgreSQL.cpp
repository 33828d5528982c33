/*
 * Computes yearly profit per supplier nation on parts whose name contains a drawn colour, as
 * discounted price less supply cost.
 */
#include "KXCoreStatics.h"

#include "CTPCH_Query_PostgreSQL.h"

namespace {

// The colour; the server wraps it in wildcards.
void Fill(const std::vector<TPCH_VALUE>& v, double scale, TPCH_PG_BUFFERS& b)
{
    (void)scale;
    TPCH_PG_Put(b, 0, v[0].text);
}

}  // namespace

// Size 56 lets up to 55 characters of the colour through. The year from DATE_PART is read as a
// whole number, and the newest year stands first within a nation.
const TPCH_PG_QUERY TPCH_PG_Q9 = {
    9,
    1,
    L"SELECT n_name NATION, DATE_PART('YEAR',o_orderdate) AS O_YEAR, "
    L"\tsum(l_extendedprice * (1 - l_discount) - ps_supplycost * l_quantity) AS AMOUNT "
    L"FROM H_Part, H_Supplier, H_Lineitem, H_Partsupp, H_Order, H_Nation "
    L"WHERE s_suppkey = l_suppkey "
    L"\tAND ps_suppkey = l_suppkey "
    L"\tAND ps_partkey = l_partkey "
    L"\tAND p_partkey = l_partkey "
    L"\tAND o_orderkey = l_orderkey "
    L"\tAND s_nationkey = n_nationkey "
    L"\tAND p_name LIKE '%' || $1::varchar || '%' "
    L"\tGROUP BY n_name,DATE_PART('YEAR',o_orderdate) "
    L"\tORDER BY n_name, DATE_PART('YEAR',o_orderdate) DESC ",
    {{TPCH_PG_TEXT, 0, 56}},
    {TPCH_PG_COL_TEXT, TPCH_PG_COL_WHOLE, TPCH_PG_COL_DECIMAL},
    Fill};

TPCH_PG_IMPLEMENT_QUERY(9)
