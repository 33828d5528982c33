/*
 * Sums one year's revenue per nation of a region, from lines where customer and supplier share the
 * nation.
 */
#include "KXCoreStatics.h"

#include "CTPCH_Query_PostgreSQL.h"

namespace {

// The year's first day and the next year's, then the region.
void Fill(const std::vector<TPCH_VALUE>& v, double scale, TPCH_PG_BUFFERS& b)
{
    (void)scale;
    // The SQL excludes the second date, so the range covers the whole year and no more.
    TPCH_PG_PutYear(b, v[0], 0, 1);
    TPCH_PG_Put(b, 2, v[1].text);
}

}  // namespace

// Slots follow the order of Fill, parameters that of the SQL: the region is slot 2 but $1, the
// dates slots 0 and 1 but $2 and $3.
const TPCH_PG_QUERY TPCH_PG_Q5 = {
    5,
    1,
    L"SELECT n_name, SUM(l_extendedprice * ( 1 - l_discount)) AS REVENUE "
    L"FROM H_Customer, H_Order, H_Lineitem, H_Supplier, H_Nation, H_Region "
    L"WHERE c_custkey = o_custkey "
    L"    AND l_orderkey = o_orderkey "
    L"    AND l_suppkey = s_suppkey "
    L"    AND c_nationkey = s_nationkey "
    L"    AND s_nationkey = n_nationkey "
    L"    AND n_regionkey = r_regionkey "
    L"    AND r_name = $1::varchar "
    L"    AND o_orderdate >= to_date($2::varchar, 'YYYY-mm-dd') "
    L"    AND o_orderdate < to_date($3::varchar, 'YYYY-mm-dd') "
    L"GROUP BY n_name "
    L"ORDER BY REVENUE DESC",
    {{TPCH_PG_TEXT, 2, 30}, {TPCH_PG_TEXT, 0, 30}, {TPCH_PG_TEXT, 1, 30}},
    {TPCH_PG_COL_TEXT, TPCH_PG_COL_DECIMAL},
    Fill};

TPCH_PG_IMPLEMENT_QUERY(5)
