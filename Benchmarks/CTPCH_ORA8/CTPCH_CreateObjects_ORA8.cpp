/*
 * Holds the Oracle DDL of the eight TPC-H tables and the jobs that create them. The constructor
 * takes the fixed CREATE TABLE text, while the PARTITION BY clause is built on request, since hash
 * partition counts depend on the benchmark's scale. Orders and line items are split by month with
 * hash subpartitions, four other tables by hash alone, and Nation and Region not at all. One table
 * number indexes both TPCH_TABLES and kTables, so the two must keep the same order.
 */
#include "KXCoreStatics.h"

#include "CTPCH_ORA8.h"
#include "CTPCH_Schema_ORA8.h"
#include "KXBenchmark.h"
#include "TPCH_Defs.h"
#include "TPCH_Draws.h"

#include <cstdio>

namespace {

enum enumPartition {
    NO_PARTITIONS,
    HASH_PARTITIONS,      // by the rows at the benchmark's scale
    ORDER_MONTHS,         // monthly ranges of o_orderdate
    LINEITEM_MONTHS       // monthly ranges of l_shipdate
};

struct TableDDL {
    const char* sql;
    enumPartition partition;
    // Read for HASH_PARTITIONS only, hence null for the other kinds.
    const wchar_t* hashColumn;
};

// In TPCH_TABLES order.
const TableDDL kTables[TPCH_TABLE_COUNT] = {
    {"CREATE TABLE H_Part (p_partkey\t\tNUMBER\tNOT NULL, p_name\t\t\tvarchar (55), p_mfgr\t\t\tchar (25), "
     "p_brand\t\t\tchar (10), p_type\t\t\tvarchar (25), p_size\t\t\tNUMBER, p_container\t\tchar (10), "
     "p_retailprice\tNUMBER, p_comment\t\tvarchar (23)) ",
     HASH_PARTITIONS, L"P_PARTKEY"},
    {"CREATE TABLE H_Supplier (s_suppkey\tNUMBER\tNOT NULL, s_name\t\tchar(25), s_address\tvarchar (40), "
     "s_nationkey NUMBER, s_phone\t\tchar (15), s_acctbal\tNUMBER, s_comment\tvarchar(101)) ",
     HASH_PARTITIONS, L"s_suppkey"},
    {"CREATE TABLE H_Partsupp (ps_partkey\t\tNUMBER\tNOT NULL, ps_suppkey\t\tNUMBER\tNOT NULL, "
     "ps_availqty\t\tNUMBER, ps_supplycost\tNUMBER\tNOT NULL, ps_comment\t\tvarchar (199)) ",
     HASH_PARTITIONS, L"ps_partkey"},
    {"CREATE TABLE H_Customer (c_custkey\t\tNUMBER\tNOT NULL, c_name\t\t\tvarchar(25), c_address\t\tvarchar (40), "
     "c_nationkey\t\tNUMBER, c_phone\t\t\tchar (15), c_acctbal\t\tNUMBER, c_mktsegment\tchar (10), "
     "c_comment\t\tvarchar (117)) ",
     HASH_PARTITIONS, L"c_custkey"},
    {"CREATE TABLE H_Order (o_orderkey\t\tNUMBER\tNOT NULL, o_custkey\t\tNUMBER\tNOT NULL, o_orderstatus\tchar (1), "
     "o_totalprice\tNUMBER, o_orderdate\t\tDATE, o_orderpriority char (15), o_clerk\t\t\tchar (15), "
     "o_shippriority\tNUMBER, o_comment\t\tvarchar (79)) ",
     ORDER_MONTHS, nullptr},
    {"CREATE TABLE H_Lineitem (l_orderkey\t\t\tNUMBER\tNOT NULL, l_partkey\t\t\tNUMBER\tNOT NULL, "
     "l_suppkey\t\t\tNUMBER\tNOT NULL, l_linenumber\t\tNUMBER\tNOT NULL, l_quantity\t\t\tNUMBER\tNOT NULL, "
     "l_extendedprice\t\tNUMBER\tNOT NULL, l_discount\t\t\tNUMBER\tNOT NULL, l_tax\t\t\t\tNUMBER\tNOT NULL, "
     "l_returnflag\t\tchar (1), l_linestatus\t\tchar (1), l_shipdate\t\t\tDATE, l_commitdate\t\tDATE, "
     "l_receiptdate\t\tDATE, l_shipinstruct\t\tchar (25), l_shipmode\t\t\tchar (10), l_comment\t\t\tvarchar (44)) ",
     LINEITEM_MONTHS, nullptr},
    {"CREATE TABLE H_Nation (n_nationkey     NUMBER\tNOT NULL, n_name\t\t\tchar (25), n_regionkey     NUMBER, "
     "n_comment\t\tvarchar (152)) ",
     NO_PARTITIONS, nullptr},
    {"CREATE TABLE H_Region (r_regionkey\tNUMBER, r_name\t\tchar (25), r_comment\tvarchar (152)) ", NO_PARTITIONS,
     nullptr},
};

const __int64 kRowsPerPartition = 500000;
// Counts 83 partitions with a date bound and a last one up to MAXVALUE. The names ord84 and item84
// are written out below and have to follow a change of this number.
const int kMonthlyPartitions = 84;

// At least 4 partitions of up to 500000 rows for the rows at that scale.
int HashPartitions(int nRowsPerUnit, double dScale)
{
    // The fraction of a row is dropped. For 200000 rows per unit at scale 11 this gives 2200000
    // rows, a quotient of 4 and a remainder of 200000, hence 5 partitions.
    const __int64 rows = static_cast<__int64>(nRowsPerUnit * dScale);
    const __int64 quotient = rows / kRowsPerPartition;
    // A quotient of 3 with a remainder would round up to 4 anyway, so the minimum joins the
    // rounding below without a jump.
    if (quotient <= 3)
        return 4;
    return static_cast<int>(quotient + (rows % kRowsPerPartition ? 1 : 0));
}

// The upper bound of monthly partition k (1..83): the first day of month
// k - 1 after the start of the TPC-H dates.
KXString MonthBound(int k)
{
    // With a start in January 1992, k = 1 gives 1992-01-01, k = 14 gives 1993-02-01 and k = 83
    // gives 1998-11-01.
    int year = dtTPCHStartDate.GetYear(), month = dtTPCHStartDate.GetMonth();
    TPCH_AddMonths(year, month, k - 1);
    KXString text;
    // The month is padded to two digits to match the YYYY-MM-DD mask in the clauses.
    text.Format(L"%d-%.2d-01", year, month);
    return text;
}

// The bounds must rise from one partition to the next, as Oracle demands of range partitions;
// counting k upwards ensures it. VALUES LESS THAN excludes the bound itself, so an order dated on
// the first of a month goes to the following partition.
KXString OrderMonths()
{
    KXString clause(L" PARTITION BY RANGE (o_orderdate) SUBPARTITION BY HASH(o_custkey) SUBPARTITIONS 4 ( ");
    for (int k = 1; k < kMonthlyPartitions; ++k) {
        KXString piece;
        piece.Format(L"PARTITION ord%d VALUES LESS THAN (to_date('%s','YYYY-MM-DD')) , ", k, MonthBound(k));
        clause += piece;
        if (k < kMonthlyPartitions - 1)
            clause += L" ";
    }
    // MAXVALUE takes the dates from the last bound onwards and also rows with a NULL date, which
    // the column permits; without it Oracle would reject both.
    clause += L"PARTITION ord84 VALUES LESS THAN (MAXVALUE)) ";
    return clause;
}

// Uses the same month bounds as the orders, but on the ship date, so a line item can lie in a
// later month's partition than its order.
KXString LineitemMonths()
{
    KXString clause(L" PARTITION BY RANGE (l_shipdate) subpartition by hash(l_partkey) subpartitions 4 (");
    for (int k = 1; k < kMonthlyPartitions; ++k) {
        KXString piece;
        piece.Format(L"PARTITION item%d VALUES LESS THAN (to_date('%s','YYYY-MM-DD')) , ", k, MonthBound(k));
        clause += piece;
    }
    clause += L"PARTITION item84 VALUES LESS THAN (MAXVALUE))";
    return clause;
}

}  // namespace

CTPCH_CreateTable_ORA8::CTPCH_CreateTable_ORA8(int nTable) : m_nTable(nTable)
{
    const KXString name(TPCH_TABLES[nTable].name);
    const KXString caption = L"Create " + name + L" Table";
    SetName(caption);
    SetDescription(caption);
    m_szTableName = name;
    m_szSQL = kTables[nTable].sql;
    SetXactID(TPCH_ID_CREATE_TABLE + nTable);
}

// Rebuilds the clause on each call for a partitioned table, so a scale changed since the last call
// is taken into account.
KXString& CTPCH_CreateTable_ORA8::GetPartitionString()
{
    const TableDDL& table = kTables[m_nTable];
    // Nation and Region leave here with the member untouched.
    if (table.partition == NO_PARTITIONS)
        return m_szPartitionString;
    m_szPartitionString.Empty();
    if (table.partition == HASH_PARTITIONS) {
        // The core always hands a job its benchmark; a bare job counts the
        // rows of scale 1.
        const double scale = m_pBenchmark ? m_pBenchmark->GetBenchmarkScale() : 1.0;
        m_szPartitionString.Format(L" PARTITION BY HASH(%s) PARTITIONS %d ", table.hashColumn,
                                   HashPartitions(TPCH_TABLES[m_nTable].rowsPerUnit, scale));
    } else {
        m_szPartitionString = table.partition == ORDER_MONTHS ? OrderMonths() : LineitemMonths();
    }
    return m_szPartitionString;
}

// The list passes three arguments, of which the class name needs the first alone.
#define TPCH_ORA_IMPLEMENT_CREATE_TABLE(name, word, n) wxIMPLEMENT_DYNAMIC_CLASS(CXact_Create_H_##name##_ORA8, CXact);
TPCH_TABLE_LIST(TPCH_ORA_IMPLEMENT_CREATE_TABLE)
