/*
 * Finds, for parts of one size and type ending, the suppliers of one region that offer the
 * region's lowest supply cost, highest account balance first, at most 100 rows.
 */
#include "KXCoreStatics.h"

#include "CTPCH_Query_PostgreSQL.h"

namespace {

// Size, type syllable, region; the region serves $3 and $4.
void Fill(const std::vector<TPCH_VALUE>& v, double scale, TPCH_PG_BUFFERS& b)
{
    (void)scale;
    b.whole[0] = static_cast<int>(v[0].number);
    // No wildcard is added here: the SQL puts one in front of $2, so the type must end in this
    // text.
    TPCH_PG_Put(b, 0, v[1].text);
    TPCH_PG_Put(b, 1, v[2].text);
}

}  // namespace

// $3 and $4 must name the same region, or the minimum would be taken over other suppliers than the
// outer rows; sharing text slot 1 ensures it.
const TPCH_PG_QUERY TPCH_PG_Q2 = {
    2,
    1,
    L"SELECT s_acctbal, s_name, n_name, p_partkey, p_mfgr, "
    L"\ts_address, s_phone, s_comment "
    L"FROM H_Part P, H_Supplier S, H_Partsupp PS, H_Nation, H_Region "
    L"WHERE p_partkey = ps_partkey "
    L"\tAND s_suppkey = ps_suppkey "
    L"\tAND p_size = $1::INTEGER "
    L"\tAND p_type LIKE '%' || $2::VARCHAR "
    L"\tAND s_nationkey = n_nationkey "
    L"\tAND n_regionkey = r_regionkey "
    L"\tAND r_name = $3::varchar "
    L"\tAND ps_supplycost = "
    L"\t(SELECT MIN(ps_supplycost) "
    L"\t FROM H_Partsupp PS1, H_Supplier S1, H_Nation N1, H_Region R1 "
    L"\t WHERE P.p_partkey = PS1.ps_partkey "
    L"\t\tAND S1.s_suppkey = PS1.ps_suppkey "
    L"\t\tAND S1.s_nationkey = N1.n_nationkey "
    L"\t\tAND N1.n_regionkey = R1.r_regionkey "
    L"\t\tAND R1.r_name = $4::varchar) "
    L"ORDER BY s_acctbal DESC, n_name, s_name, p_partkey limit 100",
    {{TPCH_PG_WHOLE, 0, 4}, {TPCH_PG_TEXT, 0, 30}, {TPCH_PG_TEXT, 1, 30}, {TPCH_PG_TEXT, 1, 30}},
    {TPCH_PG_COL_DECIMAL, TPCH_PG_COL_TEXT, TPCH_PG_COL_TEXT, TPCH_PG_COL_WHOLE, TPCH_PG_COL_TEXT, TPCH_PG_COL_TEXT, TPCH_PG_COL_TEXT, TPCH_PG_COL_TEXT},
    Fill};

TPCH_PG_IMPLEMENT_QUERY(2)
