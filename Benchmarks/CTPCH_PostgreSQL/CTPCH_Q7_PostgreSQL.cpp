/*
 * Totals the revenue of goods shipped between two nations, in both directions, per supplier
 * nation, customer nation and year.
 */
#include "KXCoreStatics.h"

#include "CTPCH_Query_PostgreSQL.h"

namespace {

// Two different nations, each bound twice crosswise; 1995 and 1996.
void Fill(const std::vector<TPCH_VALUE>& v, double scale, TPCH_PG_BUFFERS& b)
{
    (void)scale;
    TPCH_PG_Put(b, 0, v[0].text);
    TPCH_PG_Put(b, 1, v[1].text);
    // The dates are fixed, not drawn. BETWEEN includes both ends, so the range closes on December
    // 31 rather than on the next January 1.
    TPCH_PG_Put(b, 2, TPCH_ShortDate(1995, 1, 1));
    TPCH_PG_Put(b, 3, TPCH_ShortDate(1996, 12, 31));
}

}  // namespace

// The nations are bound from slots 0, 1, 1, 0: the SQL asks for a supplier from the first with a
// customer from the second, or a supplier from the second with a customer from the first.
const TPCH_PG_QUERY TPCH_PG_Q7 = {
    7,
    1,
    L"SELECT N1.n_name supp_nation, N2.n_name cust_nation, DATE_PART('YEAR',l_shipdate) AS L_YEAR, "
    L"\tSUM(l_extendedprice * (1 - l_discount)) AS REVENUE "
    L"FROM H_Supplier, H_Lineitem, H_Order, H_Customer, H_Nation N1, H_Nation N2 "
    L"WHERE "
    L"\ts_suppkey = l_suppkey "
    L"\tAND o_orderkey = l_orderkey "
    L"\tAND c_custkey = o_custkey "
    L"\tAND s_nationkey = N1.n_nationkey "
    L"\tAND c_nationkey = N2.n_nationkey "
    L"\tAND ((N1.n_name = $1::varchar AND N2.n_name = $2::varchar) "
    L"\tOR (N1.n_name = $3::varchar AND N2.n_name = $4::varchar)) "
    L"\tAND l_shipdate BETWEEN to_date($5::varchar, 'YYYY-mm-dd') AND to_date($6::varchar, 'YYYY-mm-dd') "
    L"\tGROUP BY N1.n_name,  N2.n_name, DATE_PART('YEAR',l_shipdate) "
    L"\tORDER BY N1.n_name,  N2.n_name, DATE_PART('YEAR',l_shipdate)",
    {{TPCH_PG_TEXT, 0, 30}, {TPCH_PG_TEXT, 1, 30}, {TPCH_PG_TEXT, 1, 30}, {TPCH_PG_TEXT, 0, 30},
     {TPCH_PG_TEXT, 2, 30}, {TPCH_PG_TEXT, 3, 30}},
    {TPCH_PG_COL_TEXT, TPCH_PG_COL_TEXT, TPCH_PG_COL_WHOLE, TPCH_PG_COL_DECIMAL},
    Fill};

TPCH_PG_IMPLEMENT_QUERY(7)
