/*
 * Totals and averages the line items shipped up to a drawn date, per return flag and line status.
 */
#include "KXCoreStatics.h"

#include "CTPCH_Query_PostgreSQL.h"

namespace {

// The ship date: 1998-12-01 minus 60 to 120 days.
void Fill(const std::vector<TPCH_VALUE>& v, double scale, TPCH_PG_BUFFERS& b)
{
    (void)scale;
    // The drawn text goes out unchanged; to_date parses it on the server.
    TPCH_PG_Put(b, 0, v[0].text);
}

}  // namespace

// The row count is read as a decimal like the sums, so a row adds 64 bytes for its eight numbers
// plus the length of its two texts.
const TPCH_PG_QUERY TPCH_PG_Q1 = {
    1,
    1,
    L"SELECT l_returnflag, l_linestatus, sum(l_quantity) AS SUM_QTY, "
    L"\tSUM(l_extendedprice) AS SUM_BASE_PRICE, "
    L"\tSUM(l_extendedprice * (1 - l_discount)) AS SUM_DISC_PRICE, "
    L"\tSUM(l_extendedprice * (1 - l_discount) * (1 + l_tax)) AS SUM_CHARGE, "
    L"\tAVG(l_quantity) AS AVG_QTY, AVG(l_extendedprice) AS AVG_PRICE, "
    L"\tAVG(l_discount) AS AVG_DISC, COUNT(*) AS COUNT_ORDER "
    L"FROM H_Lineitem "
    L"WHERE l_shipdate <= to_date($1::varchar, 'YYYY-mm-dd') "
    L"GROUP BY l_returnflag, l_linestatus "
    L"ORDER BY l_returnflag, l_linestatus",
    {{TPCH_PG_TEXT, 0, 30}},
    {TPCH_PG_COL_TEXT, TPCH_PG_COL_TEXT, TPCH_PG_COL_DECIMAL, TPCH_PG_COL_DECIMAL, TPCH_PG_COL_DECIMAL, TPCH_PG_COL_DECIMAL, TPCH_PG_COL_DECIMAL, TPCH_PG_COL_DECIMAL, TPCH_PG_COL_DECIMAL, TPCH_PG_COL_DECIMAL},
    Fill};

TPCH_PG_IMPLEMENT_QUERY(1)
