/*
 * Sums the discounted price of parts delivered in person by air under three alternatives, each
 * with its own brand, containers, sizes and quantity range. One round of the filling loop supplies
 * one alternative, and the bind table reuses that round's quantity for both ends of the range.
 */
#include "KXCoreStatics.h"

#include "CTPCH_Query_PostgreSQL.h"

namespace {

// Three quantities, each bound twice, and three brands.
void Fill(const std::vector<TPCH_VALUE>& v, double scale, TPCH_PG_BUFFERS& b)
{
    (void)scale;
    for (int i = 0; i < 3; ++i) {
        // A quantity of 10 in slot 0 goes out as $2 and $3, giving 10 to 20, because the SQL adds
        // 10 to the upper bound.
        b.whole[i] = static_cast<int>(v[i].number);
        // The brands follow the three quantities, so v needs six values.
        TPCH_PG_Put(b, i, v[3 + i].text);
    }
}

}  // namespace

const TPCH_PG_QUERY TPCH_PG_Q19 = {
    19,
    2,
    L"SELECT sum(l_extendedprice* (1 - l_discount)) as revenue "
    L"FROM H_Lineitem, H_Part "
    L"WHERE (p_partkey = l_partkey AND p_brand = $1::varchar "
    L"AND p_container in ('SM CASE', 'SM BOX', 'SM PACK', 'SM PKG') "
    L"AND l_quantity >= $2::int and l_quantity <= $3::int + 10 "
    L"AND p_size between 1 and 5 "
    L"AND l_shipmode in ('AIR', 'AIR REG') "
    L"AND l_shipinstruct = 'DELIVER IN PERSON') "
    L"or "
    L"( p_partkey = l_partkey "
    L"AND p_brand = $4::varchar "
    L"AND p_container in ('MED BAG', 'MED BOX', 'MED PKG', 'MED PACK') "
    L"AND l_quantity >= $5::int and l_quantity <= $6::int + 10 "
    L"AND p_size between 1 and 10 "
    L"AND l_shipmode in ('AIR', 'AIR REG') "
    L"AND l_shipinstruct = 'DELIVER IN PERSON') "
    L"or "
    L"( p_partkey = l_partkey "
    L"AND p_brand = $7::varchar "
    L"AND p_container in ('LG CASE', 'LG BOX', 'LG PACK', 'LG PKG') "
    L"AND l_quantity >= $8::int and l_quantity <= $9::int + 10 "
    L"AND p_size between 1 and 15 "
    L"AND l_shipmode in ('AIR', 'AIR REG') "
    L"AND l_shipinstruct = 'DELIVER IN PERSON')",
    {{TPCH_PG_TEXT, 0, 11}, {TPCH_PG_WHOLE, 0, 4}, {TPCH_PG_WHOLE, 0, 4}, {TPCH_PG_TEXT, 1, 11},
     {TPCH_PG_WHOLE, 1, 4}, {TPCH_PG_WHOLE, 1, 4}, {TPCH_PG_TEXT, 2, 11}, {TPCH_PG_WHOLE, 2, 4},
     {TPCH_PG_WHOLE, 2, 4}},
    {TPCH_PG_COL_DECIMAL},
    Fill};

TPCH_PG_IMPLEMENT_QUERY(19)
