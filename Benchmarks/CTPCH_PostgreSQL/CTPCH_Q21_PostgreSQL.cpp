/*
 * Ranks a nation's suppliers by their late line items in status F orders that involve other
 * suppliers, none of them late, and keeps the first 100.
 */
#include "KXCoreStatics.h"

#include "CTPCH_Query_PostgreSQL.h"

namespace {

// The nation.
void Fill(const std::vector<TPCH_VALUE>& v, double scale, TPCH_PG_BUFFERS& b)
{
    (void)scale;
    TPCH_PG_Put(b, 0, v[0].text);
}

}  // namespace

// Size 26 lets 25 characters of the nation through. Equal counts are ordered by name, so the cut
// at 100 falls the same way on the same data.
const TPCH_PG_QUERY TPCH_PG_Q21 = {
    21,
    2,
    L"SELECT s_name, count(*) numwait "
    L"FROM H_Supplier, H_Lineitem l1, H_Order, H_Nation  "
    L"WHERE s_suppkey = l1.l_suppkey "
    L"AND o_orderkey = l1.l_orderkey "
    L"AND o_orderstatus = 'F' "
    L"AND l1.l_receiptdate > l1.l_commitdate "
    L"AND EXISTS (SELECT * FROM H_Lineitem l2 WHERE l2.l_orderkey = l1.l_orderkey AND l2.l_suppkey <> l1.l_suppkey) "
    L"AND NOT EXISTS (SELECT * FROM H_Lineitem l3 WHERE l3.l_orderkey = l1.l_orderkey AND l3.l_suppkey <> l1.l_suppkey AND l3.l_receiptdate > l3.l_commitdate) "
    L"AND s_nationkey = n_nationkey "
    L"AND n_name = $1::varchar "
    L"GROUP BY s_name "
    L"ORDER BY numwait desc, s_name "
    L"limit 100",
    {{TPCH_PG_TEXT, 0, 26}},
    {TPCH_PG_COL_TEXT, TPCH_PG_COL_WHOLE},
    Fill};

TPCH_PG_IMPLEMENT_QUERY(21)
