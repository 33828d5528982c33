/*
 * Totals and averages the lines shipped up to a cut-off day, for each return flag and line status.
 * The marker stands without quotes in date arithmetic, so its text has to be a bare number.
 */
#include "KXCoreStatics.h"

#include "CTPCH_Query_ORA8.h"

// Pricing summary: <DELTA> is the number of days before 1998-12-01.

namespace {

// Oracle subtracts a plain number from a date as days: a drawn 90 makes the last ship date
// 1998-09-02.
std::string MarkerText(int nDraw, const TPCH_VALUE& value)
{
    (void)nDraw;
    return std::to_string(value.number);
}

}  // namespace

const TPCH_ORA_QUERY TPCH_ORA_Q1 = {
    1,
    {"SELECT l_returnflag, l_linestatus, sum(l_quantity) AS SUM_QTY, ",
     "\tSUM(l_extendedprice) AS SUM_BASE_PRICE, ",
     "\tSUM(l_extendedprice * (1 - l_discount)) AS SUM_DISC_PRICE, ",
     "\tSUM(l_extendedprice * (1 - l_discount) * (1 + l_tax)) AS SUM_CHARGE, ",
     "\tAVG(l_quantity) AS AVG_QTY, AVG(l_extendedprice) AS AVG_PRICE, ",
     "\tAVG(l_discount) AS AVG_DISC, COUNT(*) AS COUNT_ORDER ",
     "FROM H_Lineitem ",
     "WHERE l_shipdate <= to_date ('1998-12-01','YYYY-MM-DD') - <DELTA> ",
     "GROUP BY l_returnflag, l_linestatus ",
     "ORDER BY l_returnflag, l_linestatus"},
    {TPCH_ORA_TEXT(2), TPCH_ORA_TEXT(2), TPCH_ORA_WHOLE, TPCH_ORA_DECIMAL, TPCH_ORA_DECIMAL, TPCH_ORA_DECIMAL,
     TPCH_ORA_DECIMAL, TPCH_ORA_DECIMAL, TPCH_ORA_DECIMAL, TPCH_ORA_DECIMAL},
    0,
    MarkerText};

TPCH_ORA_IMPLEMENT_QUERY(1)
