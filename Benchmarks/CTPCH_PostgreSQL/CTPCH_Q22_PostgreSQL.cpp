/*
 * Counts, per country code, the customers without orders whose balance is above the average of the
 * positive balances in seven drawn codes, and sums those balances.
 */
#include "KXCoreStatics.h"

#include "CTPCH_Query_PostgreSQL.h"

namespace {

// Seven distinct country codes, each bound twice; the sum of balances is
// written as a whole number (the digits before the decimal point).
void Fill(const std::vector<TPCH_VALUE>& v, double scale, TPCH_PG_BUFFERS& b)
{
    (void)scale;
    // Seven slots serve fourteen parameters; a slot for each would not fit, as there are eight
    // text buffers.
    for (int i = 0; i < 7; ++i)
        TPCH_PG_Put(b, i, v[i].text);
}

}  // namespace

// $8 to $14 repeat slots 0 to 6, so the average is taken over the same codes as the outer filter.
// A sum such as 1234.56 is read with strtoll, which stops at the point and gives 1234.
const TPCH_PG_QUERY TPCH_PG_Q22 = {
    22,
    2,
    L"SELECT cntrycode, count(*) as numcust, sum(c_acctbal) as totacctbal "
    L"FROM  "
    L"( SELECT SUBSTR(c_phone, 1, 2) as cntrycode, c_acctbal FROM H_Customer "
    L"WHERE SUBSTR(c_phone,1, 2) in ($1::varchar, $2::varchar, $3::varchar, $4::varchar, $5::varchar, $6::varchar, $7::varchar) "
    L"AND c_acctbal > ( "
    L"SELECT avg(c_acctbal) "
    L"FROM H_Customer "
    L"WHERE c_acctbal > 0.00 "
    L"AND SUBSTR(c_phone, 1, 2) in ($8::varchar, $9::varchar, $10::varchar, $11::varchar, $12::varchar, $13::varchar, $14::varchar)) "
    L"AND not exists (SELECT * FROM H_Order WHERE o_custkey = c_custkey) "
    L") custsale "
    L"GROUP BY cntrycode "
    L"ORDER BY cntrycode",
    {{TPCH_PG_TEXT, 0, 5}, {TPCH_PG_TEXT, 1, 5}, {TPCH_PG_TEXT, 2, 5}, {TPCH_PG_TEXT, 3, 5},
     {TPCH_PG_TEXT, 4, 5}, {TPCH_PG_TEXT, 5, 5}, {TPCH_PG_TEXT, 6, 5}, {TPCH_PG_TEXT, 0, 5},
     {TPCH_PG_TEXT, 1, 5}, {TPCH_PG_TEXT, 2, 5}, {TPCH_PG_TEXT, 3, 5}, {TPCH_PG_TEXT, 4, 5},
     {TPCH_PG_TEXT, 5, 5}, {TPCH_PG_TEXT, 6, 5}},
    {TPCH_PG_COL_TEXT, TPCH_PG_COL_WHOLE, TPCH_PG_COL_WHOLE},
    Fill};

TPCH_PG_IMPLEMENT_QUERY(22)
