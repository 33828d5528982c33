#include "TPCC_Refresh.h"

#include "CDS_TPCC.h"
#include "KXBenchmark.h"
#include "KXC_RefreshValues.h"
#include "KXDriverBase.h"
#include "TPCC_JobIDs.h"

#include <climits>
#include <cmath>

namespace {

struct RefreshDef {
    const wchar_t* first;       // run first when warehouses are kept; may be null
    const wchar_t* warehouse;   // %d: the warehouses kept (C_Item: the item count)
};

// By table in id order.
const RefreshDef kRefresh[9] = {
    {nullptr, L"DELETE FROM C_Warehouse WHERE w_id > %d"},
    {nullptr, L"DELETE FROM C_District WHERE d_w_id > %d"},
    {nullptr, L"DELETE FROM C_Customer WHERE c_w_id > %d"},
    {L"DELETE FROM C_History WHERE h_data LIKE '%$$$$%'", L"DELETE FROM C_History WHERE h_w_id > %d"},
    {L"DELETE FROM C_New_Order WHERE no_o_id > 3000", L"DELETE FROM C_New_Order WHERE no_w_id > %d"},
    {L"DELETE FROM C_Order WHERE o_id > 3000", L"DELETE FROM C_Order WHERE o_w_id > %d"},
    {L"DELETE FROM C_Order_Line WHERE ol_o_id > 3000", L"DELETE FROM C_Order_Line WHERE ol_w_id > %d"},
    {nullptr, L"DELETE FROM C_Item WHERE i_id > %d"},
    {nullptr, L"DELETE FROM C_Stock WHERE s_w_id > %d"},
};

const int kItemTable = 7;

}  // namespace

BOOL TPCC_Refresh(CXact& job, int nTable, const std::function<BOOL(const KXString&)>& run)
{
    // W, the refresh value truncated, is a warehouse number. A value whose
    // truncation is no int lies outside the int range itself, and is
    // reported as given.
    const double truncated = std::trunc(job.m_dRefreshFromScale);
    if (!(truncated >= INT_MIN && truncated <= INT_MAX)) {
        KXC_RefreshValueInRange(job, job.m_dRefreshFromScale, INT_MIN, INT_MAX,
                                L"whole warehouses, as many as an int counts");
        return FALSE;
    }
    const int keep = static_cast<int>(truncated);
    if (keep == 0)
        return run(KXString(L"TRUNCATE TABLE ") + TPCC_TABLE_ORDER[nTable]);
    const RefreshDef& def = kRefresh[nTable];
    if (def.first && !run(def.first))
        return FALSE;
    int bound = keep;
    if (nTable == kItemTable && (bound = TPCC_ItemCount(job.m_pBenchmark)) < 0) {
        if (job.m_pDriver)
            job.m_pDriver->HandleErrorMsg(L"The refresh of C_Item needs the TPC-C data set of its benchmark.", FALSE);
        return FALSE;
    }
    KXString sql;
    sql.Format(def.warehouse, bound);
    return run(sql);
}

int TPCC_ItemCount(const PDNBenchmark* pBenchmark)
{
    const CDS_TPCC* dataSet = pBenchmark ? dynamic_cast<const CDS_TPCC*>(pBenchmark->m_pDataSet) : nullptr;
    // The data set keeps its item generator first.
    const CDS_TPCC_Item* items = dataSet ? dynamic_cast<const CDS_TPCC_Item*>(dataSet->GetTable(TPCC_ITEM)) : nullptr;
    return items ? items->m_nItemCount : -1;
}

void TPCC_SetUpRefresh(CXact& job, int nTable)
{
    job.m_nXactID = TPCC_ID_REFRESH + nTable;
    job.m_nXactKind = randomTRANSACTION;
    job.m_szXactName = KXString(L"Refresh ") + TPCC_TABLE_ORDER[nTable] + L" Table";
}
