/*
 * Defines query 14: the percentage of one month's revenue that comes from parts whose type starts
 * with PROMO.
 */
#include "KXCoreStatics.h"

#include "CTPCH_Query_PostgreSQL.h"

namespace {

// The month's first day for both bounds.
void Fill(const std::vector<TPCH_VALUE>& v, double scale, TPCH_PG_BUFFERS& b)
{
    (void)scale;
    // Both markers read buffer 0, and the SQL adds the month to the second: 1995-09-01 covers
    // shipments before 1995-10-01.
    TPCH_PG_Put(b, 0, v[0].text);
}

}  // namespace

const TPCH_PG_QUERY TPCH_PG_Q14 = {
    14,
    2,
    L"SELECT "
    L"    100.00 * SUM(CASE WHEN p_type LIKE 'PROMO%' "
    L"\t\t   THEN l_extendedprice * (1 - l_discount) "
    L"\t\t   ELSE 0 "
    L"\t\tEND) / SUM(l_extendedprice * (1 - l_discount)) "
    L"\t\tAS PROMO_REVENUE "
    L"FROM H_Lineitem, H_Part "
    L"WHERE l_partkey = p_partkey "
    L"    AND l_shipdate >= to_date($1::varchar, 'YYYY-MM-DD') "
    L"    AND l_shipdate < to_date($2::varchar,'YYYY-MM-DD') + interval '1 month' ",
    {{TPCH_PG_TEXT, 0, 30}, {TPCH_PG_TEXT, 0, 30}},
    {TPCH_PG_COL_DECIMAL},
    Fill};

TPCH_PG_IMPLEMENT_QUERY(14)
