/*
 * Lists the ten highest-earning orders of a market segment that were placed before a drawn day,
 * counting just the lines shipped after it.
 */
#include "KXCoreStatics.h"

#include "CTPCH_Query_PostgreSQL.h"

namespace {

// The segment, and a day of March 1995 for both dates ("1995-3-7").
void Fill(const std::vector<TPCH_VALUE>& v, double scale, TPCH_PG_BUFFERS& b)
{
    (void)scale;
    TPCH_PG_Put(b, 0, v[0].text);
    // The draw supplies just the day number; year and month are fixed.
    const std::string day = TPCH_ShortDate(1995, 3, static_cast<int>(v[1].number));
    TPCH_PG_Put(b, 1, day);
    // $2 and $3 are bound to slots of their own, so the day is written twice; changing one alone
    // would move one bound.
    TPCH_PG_Put(b, 2, day);
}

}  // namespace

const TPCH_PG_QUERY TPCH_PG_Q3 = {
    3,
    1,
    L"SELECT l_orderkey, SUM(l_extendedprice * (1 - l_discount)) AS REVENUE, "
    L"\to_orderdate, o_shippriority "
    L"FROM H_Customer, H_Order, H_Lineitem "
    L"WHERE c_mktsegment = $1::varchar "
    L"\tAND c_custkey = o_custkey "
    L"   AND l_orderkey = o_orderkey "
    L"   AND o_orderdate < to_date($2::varchar, 'YYYY-mm-dd') "
    L"   AND l_shipdate > to_date($3::varchar, 'YYYY-mm-dd') "
    L"GROUP BY l_orderkey, o_orderdate, o_shippriority "
    L"ORDER BY REVENUE DESC, o_orderdate limit 10",
    {{TPCH_PG_TEXT, 0, 20}, {TPCH_PG_TEXT, 1, 30}, {TPCH_PG_TEXT, 2, 30}},
    {TPCH_PG_COL_WHOLE, TPCH_PG_COL_DECIMAL, TPCH_PG_COL_TEXT, TPCH_PG_COL_WHOLE},
    Fill};

TPCH_PG_IMPLEMENT_QUERY(3)
