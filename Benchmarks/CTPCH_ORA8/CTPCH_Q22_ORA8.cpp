/*
 * Groups customers without orders by the first two digits of their phone number, if their balance
 * is above average. The average covers positive balances under the same seven codes, so both lists
 * must receive the same values, marker by marker.
 */
#include "KXCoreStatics.h"

#include "CTPCH_Query_ORA8.h"

// Global sales opportunity: seven distinct country codes, each twice.

const TPCH_ORA_QUERY TPCH_ORA_Q22 = {
    22,
    {"SELECT cntrycode, count(*) as numcust, sum(c_acctbal) as totacctbal ",
     "FROM  ",
     "( SELECT substr(c_phone, 1, 2) as cntrycode, c_acctbal FROM H_Customer ",
     "WHERE substr(c_phone,1, 2) in ('<I1>', '<I2>', '<I3>', '<I4>', '<I5>', '<I6>', '<I7>') ",
     "AND c_acctbal > ( ",
     "SELECT avg(c_acctbal) ",
     "FROM H_Customer ",
     "WHERE c_acctbal > 0.00 ",
     "AND substr(c_phone, 1, 2) in ('<I1>', '<I2>', '<I3>', '<I4>', '<I5>', '<I6>', '<I7>')) ",
     "AND not exists (SELECT * FROM H_Order WHERE o_custkey = c_custkey) ",
     ") custsale ",
     "GROUP BY cntrycode ",
     "ORDER BY cntrycode"},
    {TPCH_ORA_TEXT(3), TPCH_ORA_WHOLE, TPCH_ORA_WHOLE},
    0,
    nullptr};

TPCH_ORA_IMPLEMENT_QUERY(22)
