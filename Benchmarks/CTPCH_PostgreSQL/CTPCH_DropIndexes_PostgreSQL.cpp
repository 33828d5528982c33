/*
 * Sets up the drop-index jobs from the entries that the create-index jobs use, so both name the
 * same index.
 */
#include "KXCoreStatics.h"

#include "CTPCH_Schema_PostgreSQL.h"

void TPCH_PG_SetUpDropIndex(CXact_DropIndexBase_PostgreSQL& job, int nIndex)
{
    const KXString name(TPCH_PG_INDEXES[nIndex].name);
    // "H_lineitem_idx1" is dropped as "lineitem_idx1" in the caption.
    job.m_szXactName = L"Drop index " + name.Mid(2);
    job.m_szXactDescription = L"Drop index " + name;
    job.m_szSQL = L"drop index " + name;
    // Index 301 is dropped by job 801; the benchmark's constructor adds the same 500.
    job.m_nXactID = TPCH_PG_INDEXES[nIndex].id + 500;
}

#define TPCH_PG_IMPLEMENT_DROP_INDEX(table, n) \
    TPCH_PG_IMPLEMENT_JOB(CXact_Drop_H_##table##_Index_1_PostgreSQL, n, TPCH_PG_SetUpDropIndex)
TPCH_PG_DROP_INDEXES(TPCH_PG_IMPLEMENT_DROP_INDEX)
