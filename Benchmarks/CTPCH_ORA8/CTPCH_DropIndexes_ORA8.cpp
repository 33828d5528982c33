/*
 * Builds the jobs that drop the TPC-H indexes, using the names and ids of the create jobs'
 * definitions.
 */
#include "KXCoreStatics.h"

#include "CTPCH_Schema_ORA8.h"

CTPCH_DropIndex_ORA8::CTPCH_DropIndex_ORA8(int nIndex)
{
    const KXString name(TPCH_ORA_INDEXES[nIndex].name);
    SetName(L"Drop index " + TPCH_ORA_IndexShortName(nIndex));
    SetDescription(L"Drop index " + name);
    m_szSQL = L"drop index " + name;
    SetTransactionType(DROP_INDEX);
    // Create job 301 is paired with drop job 801.
    SetXactID(TPCH_ORA_INDEXES[nIndex].id + 500);
}

#define TPCH_ORA_IMPLEMENT_DROP_INDEX(name, n) wxIMPLEMENT_DYNAMIC_CLASS(CXact_Drop_H_##name##_Index_1_ORA8, CXact);
TPCH_ORA_INDEX_LIST(TPCH_ORA_IMPLEMENT_DROP_INDEX)
