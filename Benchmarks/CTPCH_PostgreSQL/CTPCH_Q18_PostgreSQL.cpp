/*
 * Lists up to 100 orders whose summed line quantity exceeds a drawn limit, highest total price
 * first.
 */
#include "KXCoreStatics.h"

#include "CTPCH_Query_PostgreSQL.h"

namespace {

// The quantity; of the six columns the first three are read.
void Fill(const std::vector<TPCH_VALUE>& v, double scale, TPCH_PG_BUFFERS& b)
{
    (void)scale;
    b.whole[0] = static_cast<int>(v[0].number);
}

}  // namespace

// ReadRow walks the column list, so the date, total price and quantity sum are fetched but neither
// counted in the bytes nor written.
const TPCH_PG_QUERY TPCH_PG_Q18 = {
    18,
    2,
    L"SELECT c_name,c_custkey,o_orderkey,o_orderdate,o_totalprice,sum(l_quantity) "
    L"FROM H_Customer, H_Order, H_Lineitem "
    L"WHERE o_orderkey in (SELECT l_orderkey FROM H_Lineitem GROUP BY l_orderkey HAVING sum(l_quantity) > $1::int) "
    L"AND c_custkey = o_custkey "
    L"AND o_orderkey = l_orderkey "
    L"GROUP BY c_name, c_custkey, o_orderkey, o_orderdate, o_totalprice "
    L"ORDER BY o_totalprice DESC, o_orderdate "
    L"limit 100",
    {{TPCH_PG_WHOLE, 0, 4}},
    {TPCH_PG_COL_TEXT, TPCH_PG_COL_WHOLE, TPCH_PG_COL_WHOLE},
    Fill};

TPCH_PG_IMPLEMENT_QUERY(18)
