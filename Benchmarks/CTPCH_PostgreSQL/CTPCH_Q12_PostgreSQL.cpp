/*
 * Defines query 12: for two ship modes, it counts late-received lines by order priority over one
 * year of receipt dates. Each line adds 1 to exactly one of the two counts.
 */
#include "KXCoreStatics.h"

#include "CTPCH_Query_PostgreSQL.h"

namespace {

// The year's first day for both bounds, then two different ship modes.
void Fill(const std::vector<TPCH_VALUE>& v, double scale, TPCH_PG_BUFFERS& b)
{
    (void)scale;
    // Buffers follow the drawn values, not the SQL markers. The parameter list reorders them: $1
    // and $2 read buffers 1 and 2, while $3 and $4 both read the date in buffer 0.
    TPCH_PG_Put(b, 0, v[0].text);
    TPCH_PG_Put(b, 1, v[1].text);
    TPCH_PG_Put(b, 2, v[2].text);
}

}  // namespace

const TPCH_PG_QUERY TPCH_PG_Q12 = {
    12,
    2,
    L"SELECT "
    L"    l_shipmode, "
    L"    SUM(CASE WHEN o_orderpriority = '1-URGENT' OR o_orderpriority = '2-HIGH' THEN 1 ELSE 0 END) "
    L"\t\t AS HIGH_LINE_COUNT, "
    L"    SUM(CASE WHEN o_orderpriority <> '1-URGENT' AND o_orderpriority <> '2-HIGH' THEN 1 ELSE 0 END) "
    L"\t\t AS LOW_LINE_COUNT "
    L"FROM H_Order, H_Lineitem "
    L"WHERE "
    L"\to_orderkey = l_orderkey "
    L"AND l_shipmode IN ($1::varchar, $2::varchar) "
    L"AND l_commitdate < l_receiptdate "
    L"AND l_shipdate < l_commitdate "
    L"AND l_receiptdate >=  to_date ($3::varchar, 'YYYY-MM-DD')  "
    L"AND l_receiptdate < to_date ( $4::varchar, 'YYYY-MM-DD') + interval '1 year' "
    L"GROUP BY l_shipmode "
    L"ORDER BY l_shipmode",
    {{TPCH_PG_TEXT, 1, 11}, {TPCH_PG_TEXT, 2, 11}, {TPCH_PG_TEXT, 0, 30}, {TPCH_PG_TEXT, 0, 30}},
    {TPCH_PG_COL_TEXT, TPCH_PG_COL_WHOLE, TPCH_PG_COL_WHOLE},
    Fill};

TPCH_PG_IMPLEMENT_QUERY(12)
