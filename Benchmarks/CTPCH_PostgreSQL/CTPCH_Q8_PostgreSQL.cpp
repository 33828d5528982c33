/*
 * Works out, for each of two order years, what share of the revenue from a region's customers for
 * one part type went to suppliers of one nation.
 */
#include "KXCoreStatics.h"

#include "CTPCH_Query_PostgreSQL.h"

namespace {

// Nation, region and type drawn apart; 1995 and 1996.
void Fill(const std::vector<TPCH_VALUE>& v, double scale, TPCH_PG_BUFFERS& b)
{
    (void)scale;
    TPCH_PG_Put(b, 0, v[0].text);
    // The region goes to slot 2 and the type to slot 1, although the region is drawn first; the
    // bind table counts on exactly this.
    TPCH_PG_Put(b, 2, v[1].text);
    TPCH_PG_Put(b, 1, v[2].text);
    TPCH_PG_Put(b, 3, TPCH_ShortDate(1995, 1, 1));
    TPCH_PG_Put(b, 4, TPCH_ShortDate(1996, 12, 31));
}

}  // namespace

// $1 to $5 take slots 0, 2, 3, 4 and 1. The nation filters no rows: lines of other nations add 0
// to the numerator but still count in the divisor.
const TPCH_PG_QUERY TPCH_PG_Q8 = {
    8,
    1,
    L"SELECT DATE_PART('YEAR',o_orderdate) AS YEAR, SUM(CASE WHEN N2.n_name = $1::varchar "
    L"\tTHEN l_extendedprice * (1 - l_discount) "
    L"\tELSE 0 "
    L"\tEND) / SUM(l_extendedprice * (1 - l_discount)) AS MKT_SHARE "
    L"FROM H_Part, H_Supplier, H_Lineitem, H_Order, H_Customer, "
    L"\tH_Nation N1, H_Nation N2, H_Region "
    L"WHERE p_partkey = l_partkey "
    L"\tAND s_suppkey = l_suppkey "
    L"\tAND l_orderkey = o_orderkey "
    L"\tAND o_custkey = c_custkey "
    L"\tAND c_nationkey = N1.n_nationkey "
    L"\tAND N1.n_regionkey = r_regionkey "
    L"\tAND r_name = $2::varchar "
    L"\tAND s_nationkey = N2.n_nationkey "
    L"\tAND o_orderdate BETWEEN to_date($3::varchar, 'YYYY-mm-dd') AND to_date($4::varchar, 'YYYY-mm-dd') "
    L"\tAND p_type = $5::varchar "
    L"GROUP BY DATE_PART('YEAR',o_orderdate) "
    L"ORDER BY DATE_PART('YEAR',o_orderdate) ",
    {{TPCH_PG_TEXT, 0, 30}, {TPCH_PG_TEXT, 2, 30}, {TPCH_PG_TEXT, 3, 30}, {TPCH_PG_TEXT, 4, 30},
     {TPCH_PG_TEXT, 1, 30}},
    {TPCH_PG_COL_WHOLE, TPCH_PG_COL_DECIMAL},
    Fill};

TPCH_PG_IMPLEMENT_QUERY(8)
