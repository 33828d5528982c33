/*
 * Defines the secondary indexes of the TPC-H tables on Oracle and the jobs that create them. A job
 * is built from a position in the definition table and copies its name, SQL and id from there; the
 * partition clause is looked up later, on request. The drop jobs read the same table, so a change
 * to a name or id here reaches them too.
 */
#include "KXCoreStatics.h"

#include "CTPCH_Schema_ORA8.h"

const TPCH_ORA_INDEX_DEF TPCH_ORA_INDEXES[TPCH_ORA_INDEX_COUNT] = {
    {"H_lineitem_idx1", 301, L"Create index on H_Lineitem table on (l_orderkey)",
     "create index H_lineitem_idx1 on H_Lineitem (l_orderkey)", "GLOBAL PARTITION BY HASH(l_orderkey) PARTITIONS 4"},
    {"H_orders_idx1", 310, L"Create unique index in H_Order table on (o_orderkey)",
     "create unique index H_orders_idx1 on H_Order (o_orderkey)", "GLOBAL PARTITION BY HASH(o_orderkey) PARTITIONS 4"},
    {"H_partsupp_idx1", 320, L"Create unique index on H_Partsupp table on (ps_partkey,ps_suppkey)",
     "create unique index H_partsupp_idx1 on H_Partsupp (ps_partkey,ps_suppkey)", nullptr},
    {"H_customer_idx1", 330, L"Create unique index on H_Customer table on (c_custkey)",
     "create unique index H_customer_idx1 on H_Customer (c_custkey)", nullptr},
};

// Skips the two characters of the "H_" prefix: "H_orders_idx1" becomes "orders_idx1".
KXString TPCH_ORA_IndexShortName(int nIndex) { return KXString(TPCH_ORA_INDEXES[nIndex].name).Mid(2); }

CTPCH_CreateIndex_ORA8::CTPCH_CreateIndex_ORA8(int nIndex) : m_nIndex(nIndex)
{
    const TPCH_ORA_INDEX_DEF& index = TPCH_ORA_INDEXES[nIndex];
    SetName(L"Create index " + TPCH_ORA_IndexShortName(nIndex));
    SetDescription(index.description);
    m_szIndexName = index.name;
    m_szSQL = index.sql;
    SetXactID(index.id);
}

KXString& CTPCH_CreateIndex_ORA8::GetPartitionString()
{
    const char* clause = TPCH_ORA_INDEXES[m_nIndex].partition;
    // Without a clause the member is returned as it stands, so the index gets no partitioning from
    // here.
    if (clause) {
        m_szPartitionString.Empty();
        m_szPartitionString = clause;
    }
    return m_szPartitionString;
}

#define TPCH_ORA_IMPLEMENT_CREATE_INDEX(name, n) \
    wxIMPLEMENT_DYNAMIC_CLASS(CXact_Create_H_##name##_Index_1_ORA8, CXact);
// Expands the macro once per list entry, registering the job classes with wxWidgets so that they
// can be created by class name.
TPCH_ORA_INDEX_LIST(TPCH_ORA_IMPLEMENT_CREATE_INDEX)
