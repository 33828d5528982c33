/*
 * Defines query 10: the 20 customers with the highest revenue from returned lines of orders placed
 * in one quarter.
 */
#include "KXCoreStatics.h"

#include "CTPCH_Query_PostgreSQL.h"

namespace {

// The quarter from the drawn month; its end is computed here.
void Fill(const std::vector<TPCH_VALUE>& v, double scale, TPCH_PG_BUFFERS& b)
{
    (void)scale;
    // Buffer 0 receives the quarter's first day and buffer 1 its end. The SQL compares with >= and
    // <, so the end must be the first day after the quarter: 1993-10-01 pairs with 1994-01-01.
    TPCH_PG_PutQuarter(b, v[0], 0, 1);
}

}  // namespace

const TPCH_PG_QUERY TPCH_PG_Q10 = {
    10,
    1,
    L"SELECT c_custkey, c_name, SUM(l_extendedprice * (1 - l_discount)) AS REVENUE, "
    L"\tc_acctbal, n_name, c_address, c_phone, c_comment "
    L"FROM H_Customer, H_Order, H_Lineitem, H_Nation "
    L"WHERE c_custkey = o_custkey "
    L"\tAND l_orderkey = o_orderkey "
    L"\tAND o_orderdate >= to_date($1::varchar, 'YYYY-mm-dd') "
    L"\tAND o_orderdate < to_date($2::varchar, 'YYYY-mm-dd') "
    L"\tAND l_returnflag = 'R' "
    L"\tAND c_nationkey = n_nationkey "
    L"GROUP BY c_custkey, c_name, c_acctbal, c_phone, "
    L"\tn_name, c_address, c_comment "
    L"ORDER BY REVENUE DESC limit 20",
    {{TPCH_PG_TEXT, 0, 30}, {TPCH_PG_TEXT, 1, 30}},
    {TPCH_PG_COL_WHOLE, TPCH_PG_COL_TEXT, TPCH_PG_COL_DECIMAL, TPCH_PG_COL_DECIMAL, TPCH_PG_COL_TEXT, TPCH_PG_COL_TEXT, TPCH_PG_COL_TEXT, TPCH_PG_COL_TEXT},
    Fill};

TPCH_PG_IMPLEMENT_QUERY(10)
