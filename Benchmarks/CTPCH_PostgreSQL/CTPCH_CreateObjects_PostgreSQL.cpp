/*
 * Holds the CREATE TABLE texts of the eight TPC-H tables and sets up one create-table job for
 * each. A table's number is its position in kCreateTable and in TPCH_TABLES alike, so both must
 * keep the same order. The column types also bind the loaders: a NUMERIC(18) key accepts a decimal
 * such as 42.000000, while an INTEGER column needs plain digits. No text declares a primary key;
 * uniqueness comes from the separate create-index jobs.
 */
#include "KXCoreStatics.h"

#include "CTPCH_Schema_PostgreSQL.h"
#include "TPCH_Defs.h"

namespace {

// The CREATE TABLE texts in table id order; the column order is that of
// the loaders' lines.
const wchar_t* const kCreateTable[TPCH_TABLE_COUNT] = {
    L"CREATE TABLE H_Part (p_partkey  NUMERIC(18)     NOT NULL, p_name VARCHAR(55)    NOT NULL, "
    L"p_mfgr char (25)       NOT NULL, p_brand char (10)      NOT NULL, p_type VARCHAR(25)    NOT NULL, "
    L"p_size INTEGER      NOT NULL, p_container char (10)     NOT NULL, p_retailprice FLOAT\t\t\tNOT NULL, "
    L"p_comment   VARCHAR(23)    NOT NULL) ",
    L"CREATE TABLE H_Supplier (s_suppkey      INTEGER       NOT NULL, s_name      char(25)       NOT NULL, "
    L"s_address varchar (40)       NOT NULL, s_nationkey INTEGER         NOT NULL, s_phone  char (15)        "
    L"NOT NULL, s_acctbal FLOAT         NOT NULL, s_comment varchar(101)    NOT NULL) ",
    L"CREATE TABLE H_Partsupp (ps_partkey     NUMERIC(18)       NOT NULL, ps_suppkey     INTEGER       NOT NULL, "
    L"ps_availqty    INTEGER       NOT NULL, ps_supplycost  FLOAT\t\t  NOT NULL, ps_comment  varchar (199)    "
    L"NULL) ",
    L"CREATE TABLE H_Customer (c_custkey    NUMERIC(18)         NOT NULL, c_name     varchar(25)         NOT NULL, "
    L"c_address     varchar (40)         NOT NULL, c_nationkey   INTEGER           NOT NULL, c_phone\t  char "
    L"(15)\t\t\tNOT NULL, c_acctbal  FLOAT\t\t\tNOT NULL, c_mktsegment\t  char (10)\t\t\tNOT NULL, c_comment  "
    L"varchar (117)        NULL) ",
    L"CREATE TABLE H_Order (o_orderkey    NUMERIC(18)         NOT NULL, o_custkey     NUMERIC(18)         NOT "
    L"NULL, o_orderstatus char (1)        NOT NULL, o_totalprice   FLOAT           NOT NULL, o_orderdate   "
    L"TIMESTAMP\t\tNOT NULL, o_orderpriority  char (15)\t\tNOT NULL, o_clerk  char (15)\tNOT NULL, "
    L"o_shippriority INTEGER\t\tNOT NULL, o_comment  varchar (79)        NULL) ",
    L"CREATE TABLE H_Lineitem (l_orderkey\t\t\tNUMERIC(18)         NOT NULL, l_partkey\t\t\tNUMERIC(18)         "
    L"NOT NULL, l_suppkey\t\t\tINTEGER         NOT NULL, l_linenumber\t\tINTEGER           NOT NULL, "
    L"l_quantity\t\t\tFLOAT\t\t\t\tNOT NULL, l_extendedprice\tFLOAT\t\t\t\tNOT NULL, l_discount\t\t\tFLOAT\t\t\t\t"
    L"\tNOT NULL, l_tax\t\t\t\tFLOAT\t\t\t\t\tNOT NULL, l_returnflag\t\tchar (1)\t\t\t\tNOT NULL, "
    L"l_linestatus\t\tchar (1)\t\t\t\tNOT NULL, l_shipdate\t\t\tTIMESTAMP\t\t\tNOT NULL, l_commitdate\t\t"
    L"TIMESTAMP\t\t\tNOT NULL, l_receiptdate\t\tTIMESTAMP\t\tNOT NULL, l_shipinstruct\t\tchar (25)\t\t\t\tNOT "
    L"NULL, l_shipmode\t\t\tchar (10)\t\t\t\tNOT NULL, l_comment\t\t\tvarchar (44)        NULL) ",
    L"CREATE TABLE H_Nation (n_nationkey     INTEGER         NOT NULL, n_name\t\t\tchar (25)        NOT NULL, "
    L"n_regionkey     INTEGER         NOT NULL, n_comment\t\t  varchar (152)        NULL) ",
    L"CREATE TABLE H_Region (r_regionkey    INTEGER         NOT NULL, r_name     char (25)        NOT NULL, "
    L"r_comment  varchar (152)        NULL) ",
};

}  // namespace

// Gives out the static text itself, so the caller must not free it. nTable is not checked and must
// be from 0 (H_Part) to TPCH_TABLE_COUNT - 1 (H_Region).
const wchar_t* TPCH_PG_CreateTableSQL(int nTable) { return kCreateTable[nTable]; }

// Fills a job from two parallel arrays: the name comes from TPCH_TABLES, the SQL from
// kCreateTable. If their orders differed, a job would announce one table and create another.
void TPCH_PG_SetUpCreateTable(CXact_CreateTableBase_PostgreSQL& job, int nTable)
{
    const KXString table(TPCH_TABLES[nTable].name);
    job.m_szXactName = L"Create " + table + L" Table";
    job.m_szXactDescription = job.m_szXactName;
    job.m_szTableName = table;
    job.m_szSQL = kCreateTable[nTable];
    // The CTPCH_PostgreSQL constructor computes the same sum for the table's object, so both must
    // change together. H_Nation, at position 6, gets the base id plus 6.
    job.m_nXactID = TPCH_ID_CREATE_TABLE + nTable;
}

// The class name is built from name; word goes unused here and serves the drop-table classes,
// which are named by it.
#define TPCH_PG_IMPLEMENT_CREATE_TABLE(name, word, n) \
    TPCH_PG_IMPLEMENT_JOB(CXact_Create_H_##name##_PostgreSQL, n, TPCH_PG_SetUpCreateTable)
TPCH_TABLE_LIST(TPCH_PG_IMPLEMENT_CREATE_TABLE)
