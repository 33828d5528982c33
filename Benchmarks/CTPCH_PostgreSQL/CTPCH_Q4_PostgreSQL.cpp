/*
 * Counts, per priority, a quarter's orders that have at least one line received after its commit
 * date.
 */
#include "KXCoreStatics.h"

#include "CTPCH_Query_PostgreSQL.h"

namespace {

// The quarter from the drawn month; its end is computed here.
void Fill(const std::vector<TPCH_VALUE>& v, double scale, TPCH_PG_BUFFERS& b)
{
    (void)scale;
    // Slots 0 and 1 match $1 and $2. The end is the first day after the quarter, which the SQL
    // excludes: "1993-4-1" closes the quarter begun at "1993-1-1".
    TPCH_PG_PutQuarter(b, v[0], 0, 1);
}

}  // namespace

const TPCH_PG_QUERY TPCH_PG_Q4 = {
    4,
    1,
    L"SELECT o_orderpriority, COUNT(*) AS ORDER_COUNT "
    L"FROM H_Order "
    L"WHERE o_orderdate >= to_date($1::varchar, 'YYYY-mm-dd') "
    L"\tAND o_orderdate < to_date($2::varchar, 'YYYY-mm-dd') "
    L"\tAND EXISTS ( SELECT * "
    L"\t\tFROM H_Lineitem "
    L"\t\tWHERE l_orderkey = H_Order.o_orderkey AND "
    L"\t\tl_commitdate < l_receiptdate ) "
    L"GROUP BY o_orderpriority "
    L"ORDER BY o_orderpriority",
    {{TPCH_PG_TEXT, 0, 30}, {TPCH_PG_TEXT, 1, 30}},
    {TPCH_PG_COL_TEXT, TPCH_PG_COL_WHOLE},
    Fill};

TPCH_PG_IMPLEMENT_QUERY(4)
