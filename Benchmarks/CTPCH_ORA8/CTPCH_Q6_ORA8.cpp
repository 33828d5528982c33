#include "KXCoreStatics.h"

#include "CTPCH_Query_ORA8.h"

// Forecasting revenue change: <DISCOUNT> is written 0.0N; the one sum may be
// NULL.

namespace {

// The discount 2..9 as 0.02..0.09; the year's date and the quantity as drawn.
std::string MarkerText(int nDraw, const TPCH_VALUE& value)
{
    return nDraw == 1 ? "0.0" + std::to_string(value.number) : value.text;
}

}  // namespace

const TPCH_ORA_QUERY TPCH_ORA_Q6 = {
    6,
    {"SELECT SUM(l_extendedprice * l_discount) REVENUE ",
     "FROM H_Lineitem ",
     "WHERE l_shipdate >= to_date( '<DATE>', 'YYYY-MM-DD') ",
     "    AND l_shipdate < add_months(to_date( '<DATE>', 'YYYY-MM-DD'), 12) ",
     "    AND l_discount BETWEEN <DISCOUNT> - 0.01 AND <DISCOUNT> + 0.01 ",
     "    AND l_quantity < <QUANTITY>"},
    {TPCH_ORA_DECIMAL},
    TPCH_ORA_NULL_INDICATOR,
    MarkerText};

TPCH_ORA_IMPLEMENT_QUERY(6)
