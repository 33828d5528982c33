/*
 * Sums the price of one brand and container's line items whose quantity is below a fifth of their
 * part's average, and divides it by 7.
 */
#include "KXCoreStatics.h"

#include "CTPCH_Query_PostgreSQL.h"

namespace {

// The brand and the container.
void Fill(const std::vector<TPCH_VALUE>& v, double scale, TPCH_PG_BUFFERS& b)
{
    (void)scale;
    TPCH_PG_Put(b, 0, v[0].text);
    TPCH_PG_Put(b, 1, v[1].text);
}

}  // namespace

// With no matching line the sum is NULL, which the row reader turns into 0.
const TPCH_PG_QUERY TPCH_PG_Q17 = {
    17,
    2,
    L"SELECT SUM(l_extendedprice)/7.0 AVG_YEARLY "
    L"FROM H_Lineitem, H_Part "
    L"WHERE p_partkey = l_partkey "
    L"\tAND p_brand = $1::varchar "
    L"\tAND p_container = $2::varchar "
    L"\tAND l_quantity < "
    L"\t   (SELECT 0.2 * AVG(l_quantity) "
    L"\t\tFROM H_Lineitem "
    L"\t\tWHERE l_partkey = p_partkey)",
    {{TPCH_PG_TEXT, 0, 11}, {TPCH_PG_TEXT, 1, 11}},
    {TPCH_PG_COL_DECIMAL},
    Fill};

TPCH_PG_IMPLEMENT_QUERY(17)
