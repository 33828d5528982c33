/*
 * Holds the definitions of the sixteen TPC-H indexes and turns them into create-index jobs. Each
 * job class is tied to one entry by its position in the array, and TPCH_PG_SetUpCreateIndex copies
 * that entry into the job's fields. The drop-index jobs and the CTPCH_PostgreSQL constructor read
 * the same array, so a changed name, id or order reaches them too. H_Lineitem gets no unique
 * index: lines may share an order, a ship date or a part and supplier.
 */
#include "KXCoreStatics.h"

#include "CTPCH_Schema_PostgreSQL.h"

// Seven are unique: they carry the keys the tables themselves leave out.
const TPCH_PG_INDEX_DEF TPCH_PG_INDEXES[TPCH_PG_INDEX_COUNT] = {
    {301, "H_lineitem_idx1", L"Create index lineitem_idx1", L"Create index on H_Lineitem table on (l_shipdate)",
     L"create index H_lineitem_idx1 on H_Lineitem (l_shipdate)"},
    {302, "H_lineitem_idx2", L"Create index H_Lineitem_idx2",
     L"Create index on H_Lineitem table on (l_partkey, l_suppkey)",
     L"create index H_lineitem_idx2 on H_Lineitem (l_partkey, l_suppkey)"},
    {303, "H_lineitem_idx3", L"Create index lineitem_idx3", L"Create index on H_Lineitem table on (l_orderkey)",
     L"create index H_lineitem_idx3 on H_Lineitem (l_orderkey)"},
    {310, "H_orders_idx1", L"Create index orders_idx1", L"Create index in H_Order table on (o_orderdate)",
     L"create index H_orders_idx1 on H_Order (o_orderdate)"},
    {311, "H_orders_idx2", L"Create index orders_idx2", L"Create index in H_Order table on (o_custkey)",
     L"create index H_orders_idx2 on H_Order (o_custkey)"},
    {312, "H_orders_idx3", L"Create index orders_idx3", L"Create unique index in H_Order table on (o_orderkey)",
     L"create unique index H_orders_idx3 on H_Order (o_orderkey)"},
    {320, "H_partsupp_idx1", L"Create unique index partsupp_idx1",
     L"Create unique index on H_Partsupp table on (ps_partkey,ps_suppkey)",
     L"create unique index H_partsupp_idx1 on H_Partsupp (ps_partkey,ps_suppkey)"},
    {321, "H_partsupp_idx2", L"Create index partsupp_idx2", L"Create index on H_Partsupp table on (ps_suppkey)",
     L"create index H_partsupp_idx2 on H_Partsupp (ps_suppkey)"},
    {330, "H_customer_idx1", L"Create unique index customer_idx1",
     L"Create unique index on H_Customer table on (c_custkey)",
     L"create unique index H_customer_idx1 on H_Customer (c_custkey)"},
    {331, "H_customer_idx2", L"Create index customer_idx2", L"Create index on H_Customer table on (c_nationkey)",
     L"create index H_customer_idx2 on H_Customer (c_nationkey)"},
    {340, "H_nation_idx1", L"Create unique index H_nation_idx1",
     L"Create unique index on H_Nation table on (n_nationkey)",
     L"create unique index H_nation_idx1 on H_Nation (n_nationkey)"},
    {341, "H_nation_idx2", L"Create index nation_idx2", L"Create index on H_Nation table on (n_regionkey)",
     L"create index H_nation_idx2 on H_Nation (n_regionkey)"},
    {350, "H_part_idx1", L"Create unique index H_part_idx1", L"Create unique index on H_Part table on (p_partkey)",
     L"create unique index H_part_idx1 on H_Part (p_partkey)"},
    {360, "H_region_idx1", L"Create unique index H_region_idx1",
     L"Create unique index on H_Region table on (r_regionkey)",
     L"create unique index H_region_idx1 on H_Region (r_regionkey)"},
    {370, "H_supplier_idx1", L"Create unique index H_supplier_idx1",
     L"Create unique index on H_Supplier table on (s_suppkey)",
     L"create unique index H_supplier_idx1 on H_Supplier (s_suppkey)"},
    {371, "H_supplier_idx2", L"Create index supplier_idx2", L"Create index on H_Supplier table on (s_nationkey)",
     L"create index H_supplier_idx2 on H_Supplier (s_nationkey)"},
};

// nIndex is the position in TPCH_PG_INDEXES, not the job id: position 3 is H_orders_idx1, whose id
// is 310. It is not range-checked, so it must lie between 0 and TPCH_PG_INDEX_COUNT - 1.
void TPCH_PG_SetUpCreateIndex(CXact_CreateIndexBase_PostgreSQL& job, int nIndex)
{
    const TPCH_PG_INDEX_DEF& d = TPCH_PG_INDEXES[nIndex];
    job.m_szXactName = d.caption;
    job.m_szXactDescription = d.description;
    job.m_szIndexName = d.name;
    job.m_szSQL = d.sql;
    // The ids leave gaps between tables (303 is followed by 310), so the id comes from the entry
    // and is not computed from nIndex. The benchmark declares the index object with this same id.
    job.m_nXactID = d.id;
}

// table and k only build the class name; n alone selects the entry. The three must agree in the
// list, because a wrong n still compiles and gives the class the SQL of another index.
#define TPCH_PG_IMPLEMENT_CREATE_INDEX(table, k, n) \
    TPCH_PG_IMPLEMENT_JOB(CXact_Create_H_##table##_Index_##k##_PostgreSQL, n, TPCH_PG_SetUpCreateIndex)
TPCH_PG_CREATE_INDEXES(TPCH_PG_IMPLEMENT_CREATE_INDEX)
