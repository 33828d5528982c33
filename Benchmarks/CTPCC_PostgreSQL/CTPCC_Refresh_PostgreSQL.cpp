#include "KXCoreStatics.h"

#include "CTPCC_Refresh_PostgreSQL.h"

#include "CDS_TPCC.h"
#include "CPostgreSQLDriver.h"
#include "KXC_PostgreSQL_DDL.h"
#include "KXC_PostgreSQL_Jobs.h"
#include "TPCC_JobIDs.h"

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

BOOL CTPCC_Refresh_Base_PostgreSQL::ExecuteSQL(KXString sql)
{
    CPostgreSQLDriver* driver = KXC_PostgreSQLDriver(*this);
    if (!driver)
        return FALSE;
    driver->SetSQL(sql, nullptr);
    if (!driver->ExecuteSQL(FALSE)) {
        driver->HandleError(static_cast<const wchar_t*>(nullptr));
        driver->CloseSQL();
        return FALSE;
    }
    driver->CloseSQL();
    return TRUE;
}

int CTPCC_Refresh_Base_PostgreSQL::ItemCount()
{
    const PDNDataset* dataSet = KXC_DataSet(*this);
    const CDS_TPCC_Item* items = dynamic_cast<const CDS_TPCC_Item*>(dataSet ? dataSet->GetTable(TPCC_ITEM) : nullptr);
    if (items)
        return items->m_nItemCount;
    if (m_pDriver)
        m_pDriver->HandleErrorMsg(L"The refresh of C_Item needs the TPC-C data set of its benchmark.", FALSE);
    return -1;
}

BOOL CTPCC_Refresh_Base_PostgreSQL::Refresh(int nTable)
{
    const int keep = static_cast<int>(m_dRefreshFromScale);
    if (keep == 0)
        return ExecuteSQL(KXString(L"TRUNCATE TABLE ") + TPCC_TABLE_ORDER[nTable]);
    const RefreshDef& def = kRefresh[nTable];
    if (def.first && !ExecuteSQL(def.first))
        return FALSE;
    int bound = keep;
    if (nTable == kItemTable && (bound = ItemCount()) < 0)
        return FALSE;
    KXString sql;
    sql.Format(def.warehouse, bound);
    return ExecuteSQL(sql);
}

wxIMPLEMENT_DYNAMIC_CLASS(CTPCC_Refresh_Base_PostgreSQL, CXact);

#define TPCC_PG_IMPLEMENT_REFRESH(name, n)                                           \
    CTPCC_Refresh_##name##_PostgreSQL::CTPCC_Refresh_##name##_PostgreSQL()          \
    {                                                                                \
        m_nXactID = TPCC_ID_REFRESH + n;                                             \
        m_nXactKind = randomTRANSACTION;                                             \
        m_szXactName = KXString(L"Refresh ") + TPCC_TABLE_ORDER[n] + L" Table";      \
    }                                                                                \
    wxIMPLEMENT_DYNAMIC_CLASS(CTPCC_Refresh_##name##_PostgreSQL, CTPCC_Refresh_Base_PostgreSQL);
TPCC_PG_REFRESH_JOBS(TPCC_PG_IMPLEMENT_REFRESH)
