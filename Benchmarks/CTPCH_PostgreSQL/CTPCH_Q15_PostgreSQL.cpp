/*
 * Defines query 15: the suppliers with the highest revenue in one quarter. The revenue per
 * supplier is computed twice, once to list it and once to find its maximum, so suppliers tied at
 * the top are all returned.
 */
#include "KXCoreStatics.h"

#include "CTPCH_Query_PostgreSQL.h"

namespace {

// The quarter's first day for all four bounds.
void Fill(const std::vector<TPCH_VALUE>& v, double scale, TPCH_PG_BUFFERS& b)
{
    (void)scale;
    // One buffer feeds $1 to $4, which keeps both revenue subqueries on the same period. The SQL
    // adds three months to the upper bounds: 1996-01-01 ends before 1996-04-01.
    TPCH_PG_Put(b, 0, v[0].text);
}

}  // namespace

const TPCH_PG_QUERY TPCH_PG_Q15 = {
    15,
    2,
    L"SELECT s_suppkey, s_name, s_address, s_phone, TOTAL_REVENUE "
    L"FROM H_Supplier,("
    L" SELECT l_suppkey supplier_no, sum(l_extendedprice * (1-l_discount)) TOTAL_REVENUE "
    L"FROM H_Lineitem "
    L"WHERE l_shipdate >= to_date( $1::varchar, 'YYYY-MM-DD')"
    L"and l_shipdate < to_date ($2::varchar, 'YYYY-MM-DD') + interval '3 month'"
    L" group by l_suppkey ) REVENUE"
    L" WHERE s_suppkey = supplier_no AND "
    L" TOTAL_REVENUE = "
    L" (SELECT MAX(TOTAL_REVENUE) FROM ("
    L" SELECT l_suppkey supplier_no, sum(l_extendedprice * (1-l_discount)) TOTAL_REVENUE "
    L" FROM H_Lineitem"
    L" WHERE l_shipdate >= to_date($3::varchar, 'YYYY-MM-DD') "
    L" and l_shipdate <  to_date ($4::varchar, 'YYYY-MM-DD') + interval '3 month' "
    L" group by l_suppkey ) REVENUE "
    L") ORDER BY s_suppkey",
    {{TPCH_PG_TEXT, 0, 30}, {TPCH_PG_TEXT, 0, 30}, {TPCH_PG_TEXT, 0, 30}, {TPCH_PG_TEXT, 0, 30}},
    {TPCH_PG_COL_WHOLE, TPCH_PG_COL_TEXT, TPCH_PG_COL_TEXT, TPCH_PG_COL_TEXT, TPCH_PG_COL_DECIMAL},
    Fill};

TPCH_PG_IMPLEMENT_QUERY(15)
