#include "KXCoreStatics.h"

#include "CTPCH_Query_PostgreSQL.h"

namespace {

// The nation, bound twice, and the fraction 0.0001 / scale, sent with all
// its digits so that it stays above 0 at every scale.
void Fill(const std::vector<TPCH_VALUE>& v, double scale, TPCH_PG_BUFFERS& b)
{
    TPCH_PG_Put(b, 0, v[0].text);
    TPCH_PG_PutFraction(b, 1, 0.0001, scale);
}

}  // namespace

const TPCH_PG_QUERY TPCH_PG_Q11 = {
    11,
    1,
    L"SELECT "
    L"    ps_partkey, SUM(ps_supplycost * ps_availqty) AS VALUE "
    L"FROM "
    L"    H_Partsupp, H_Supplier, H_Nation "
    L"WHERE  "
    L"    ps_suppkey = s_suppkey AND  "
    L"    s_nationkey = n_nationkey AND "
    L"    n_name = $1::varchar "
    L"GROUP BY ps_partkey "
    L"HAVING SUM(ps_supplycost * ps_availqty) >  "
    L"    (SELECT SUM(ps_supplycost * ps_availqty) * $2::float "
    L"    FROM H_Partsupp, H_Supplier, H_Nation "
    L"    WHERE ps_suppkey = s_suppkey AND "
    L"\ts_nationkey = n_nationkey AND "
    L"\tn_name = $3::varchar) "
    L"ORDER BY VALUE DESC",
    {{TPCH_PG_TEXT, 0, 30}, {TPCH_PG_TEXT, 1, 30}, {TPCH_PG_TEXT, 0, 30}},
    {TPCH_PG_COL_WHOLE, TPCH_PG_COL_DECIMAL},
    Fill};

TPCH_PG_IMPLEMENT_QUERY(11)
