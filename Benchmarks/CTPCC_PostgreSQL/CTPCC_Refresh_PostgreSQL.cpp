/*
 * Runs the refresh jobs of the TPC-C tables: Refresh passes ExecuteSQL to the shared TPCC_Refresh
 * as a callback, which runs a text on the job's driver and reports a failure there.
 */
#include "KXCoreStatics.h"

#include "CTPCC_Refresh_PostgreSQL.h"

#include "CPostgreSQLDriver.h"
#include "KXC_PostgreSQL_DDL.h"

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
    // Closed on success as on failure, so no statement stays open on the driver.
    driver->CloseSQL();
    return TRUE;
}

BOOL CTPCC_Refresh_Base_PostgreSQL::Refresh(int nTable)
{
    return TPCC_Refresh(*this, nTable, [this](const KXString& sql) { return ExecuteSQL(sql); });
}

wxIMPLEMENT_DYNAMIC_CLASS(CTPCC_Refresh_Base_PostgreSQL, CXact);

#define TPCC_PG_IMPLEMENT_REFRESH(name, n) \
    wxIMPLEMENT_DYNAMIC_CLASS(CTPCC_Refresh_##name##_PostgreSQL, CTPCC_Refresh_Base_PostgreSQL);
TPCC_REFRESH_JOBS(TPCC_PG_IMPLEMENT_REFRESH)
