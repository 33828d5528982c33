/*
 * Lists one nation's suppliers that stock more of some part, its name starting with a drawn
 * colour, than half of what they shipped of it in a year.
 */
#include "KXCoreStatics.h"

#include "CTPCH_Query_PostgreSQL.h"

namespace {

// The year's first day for both bounds, the nation, and the colour with
// the name test's wildcard.
void Fill(const std::vector<TPCH_VALUE>& v, double scale, TPCH_PG_BUFFERS& b)
{
    (void)scale;
    TPCH_PG_Put(b, 2, v[0].text);
    TPCH_PG_Put(b, 0, v[1].text);
    // The bind lets 55 characters through, and the wildcard has to fit among them.
    TPCH_PG_Put(b, 1, v[2].text + "%");
}

}  // namespace

// $2 and $3 share slot 2, and the SQL adds the year to the upper bound.
const TPCH_PG_QUERY TPCH_PG_Q20 = {
    20,
    2,
    L"SELECT s_name, s_address "
    L"FROM H_Supplier, H_Nation "
    L"WHERE s_suppkey in (SELECT ps_suppkey FROM H_Partsupp WHERE ps_partkey in ( "
    L"SELECT p_partkey FROM H_Part WHERE p_name like $1::varchar) "
    L"AND ps_availqty > (SELECT 0.5 * sum(l_quantity) FROM H_Lineitem WHERE l_partkey = ps_partkey AND l_suppkey = ps_suppkey AND l_shipdate >= to_date($2::varchar,'YYYY-MM-DD') AND l_shipdate < to_date($3::varchar,'YYYY-MM-DD') + interval '1 year')) "
    L"AND s_nationkey = n_nationkey "
    L"AND n_name = $4::varchar "
    L"ORDER BY s_name",
    {{TPCH_PG_TEXT, 1, 56}, {TPCH_PG_TEXT, 2, 30}, {TPCH_PG_TEXT, 2, 30}, {TPCH_PG_TEXT, 0, 26}},
    {TPCH_PG_COL_TEXT, TPCH_PG_COL_TEXT},
    Fill};

TPCH_PG_IMPLEMENT_QUERY(20)
