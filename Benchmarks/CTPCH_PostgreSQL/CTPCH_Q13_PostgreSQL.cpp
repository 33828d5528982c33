/*
 * Defines query 13: how many customers have each number of orders, leaving out orders whose
 * comment matches a pattern.
 */
#include "KXCoreStatics.h"

#include "CTPCH_Query_PostgreSQL.h"

namespace {

// The pattern %word1%word2%.
void Fill(const std::vector<TPCH_VALUE>& v, double scale, TPCH_PG_BUFFERS& b)
{
    (void)scale;
    TPCH_PG_Put(b, 0, "%" + v[0].text + "%" + v[1].text + "%");
}

}  // namespace

// The NOT LIKE test belongs to the join condition: in a WHERE clause it would remove customers
// without orders, who must count as 0.
const TPCH_PG_QUERY TPCH_PG_Q13 = {
    13,
    2,
    L"SELECT c_count, count(*) as custdist "
    L"FROM ( "
    L"SELECT c_custkey, count(o_orderkey) "
    L"FROM H_Customer LEFT OUTER JOIN H_Order ON  "
    L"c_custkey = o_custkey "
    L"AND o_comment NOT LIKE $1::varchar "
    L"GROUP BY c_custkey ) AS Hc_orders(c_custkey, c_count) "
    L"GROUP BY c_count "
    L"ORDER BY custdist desc, c_count desc ",
    {{TPCH_PG_TEXT, 0, 100}},
    {TPCH_PG_COL_WHOLE, TPCH_PG_COL_WHOLE},
    Fill};

TPCH_PG_IMPLEMENT_QUERY(13)
