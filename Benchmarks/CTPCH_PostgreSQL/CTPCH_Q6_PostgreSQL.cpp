/*
 * Sums the amount discounted on one year's small-quantity lines, within a narrow band around a
 * drawn rate.
 */
#include "KXCoreStatics.h"

#include "CTPCH_Query_PostgreSQL.h"

namespace {

// The year, the discount (sent as "0.050000") twice, the quantity.
void Fill(const std::vector<TPCH_VALUE>& v, double scale, TPCH_PG_BUFFERS& b)
{
    (void)scale;
    TPCH_PG_PutYear(b, v[0], 0, 1);
    // A drawn 5 becomes 0.05; $3 and $4 both read this slot and the SQL moves them 0.01 down and
    // up, for about 0.04 to 0.06.
    b.real[0] = v[1].number * 0.01;
    b.whole[0] = static_cast<int>(v[2].number);
}

}  // namespace

const TPCH_PG_QUERY TPCH_PG_Q6 = {
    6,
    1,
    L"SELECT SUM(l_extendedprice * l_discount) AS REVENUE "
    L"FROM H_Lineitem "
    L"WHERE l_shipdate >= to_date($1::varchar, 'YYYY-mm-dd') "
    L"    AND l_shipdate < to_date($2::varchar, 'YYYY-mm-dd') "
    L"    AND l_discount BETWEEN $3::float - 0.01 AND $4::float + 0.01 "
    L"    AND l_quantity < $5::int",
    {{TPCH_PG_TEXT, 0, 30}, {TPCH_PG_TEXT, 1, 30}, {TPCH_PG_REAL, 0, 8}, {TPCH_PG_REAL, 0, 8},
     {TPCH_PG_WHOLE, 0, 4}},
    {TPCH_PG_COL_DECIMAL},
    Fill};

TPCH_PG_IMPLEMENT_QUERY(6)
