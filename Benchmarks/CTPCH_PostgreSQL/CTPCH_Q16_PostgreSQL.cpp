/*
 * Counts, per brand, type and size, the suppliers of parts that avoid one brand and one type
 * pattern and come in eight sizes, leaving out suppliers whose comment mentions complaints.
 */
#include "KXCoreStatics.h"

#include "CTPCH_Query_PostgreSQL.h"

namespace {

// The brand, the type pattern ("MEDIUM POLISHED%") and eight distinct sizes.
void Fill(const std::vector<TPCH_VALUE>& v, double scale, TPCH_PG_BUFFERS& b)
{
    (void)scale;
    TPCH_PG_Put(b, 0, v[0].text);
    // The value must already end in its wildcard, since the SQL adds none to $2.
    TPCH_PG_Put(b, 1, v[1].text);
    // v[2] to v[9] land in whole slots 0 to 7, which the table binds as $3 to $10.
    for (int i = 0; i < 8; ++i)
        b.whole[i] = static_cast<int>(v[2 + i].number);
}

}  // namespace

const TPCH_PG_QUERY TPCH_PG_Q16 = {
    16,
    2,
    L"SELECT p_brand, p_type, p_size, COUNT(DISTINCT ps_suppkey) AS SUPPLIER_CNT "
    L"FROM H_Partsupp, H_Part "
    L"WHERE "
    L"\tp_partkey = ps_partkey AND "
    L"\tp_brand <> $1::varchar AND "
    L"\tp_type NOT LIKE $2::varchar AND "
    L"\tp_size IN ($3::int, $4::int, $5::int, $6::int, $7::int, $8::int, $9::int, $10::int) AND "
    L"\tps_suppkey NOT IN  "
    L"\t    (SELECT s_suppkey FROM H_Supplier WHERE s_comment LIKE "
    L"\t    '%Customer%Complaints%') "
    L"GROUP BY p_brand, p_type, p_size "
    L"ORDER BY SUPPLIER_CNT DESC, p_brand, p_type, p_size",
    {{TPCH_PG_TEXT, 0, 11}, {TPCH_PG_TEXT, 1, 26}, {TPCH_PG_WHOLE, 0, 4}, {TPCH_PG_WHOLE, 1, 4},
     {TPCH_PG_WHOLE, 2, 4}, {TPCH_PG_WHOLE, 3, 4}, {TPCH_PG_WHOLE, 4, 4}, {TPCH_PG_WHOLE, 5, 4},
     {TPCH_PG_WHOLE, 6, 4}, {TPCH_PG_WHOLE, 7, 4}},
    {TPCH_PG_COL_TEXT, TPCH_PG_COL_TEXT, TPCH_PG_COL_WHOLE, TPCH_PG_COL_WHOLE},
    Fill};

TPCH_PG_IMPLEMENT_QUERY(16)
