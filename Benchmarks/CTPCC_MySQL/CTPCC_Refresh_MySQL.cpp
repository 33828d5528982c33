/*
 * Runs the shared refresh logic on the MySQL driver. Refresh hands TPCC_Refresh a callback, which
 * sends each statement through ExecuteSQL; a 0 from it ends the job before the next statement.
 */
#include "KXCoreStatics.h"

#include "CTPCC_Refresh_MySQL.h"

#include "CMySQLDriver.h"
#include "KXC_MySQL_DDL.h"

BOOL CTPCC_Refresh_Base_MySQL::ExecuteSQL(KXString sql)
{
    CMySQLDriver* driver = KXC_MySQLDriver(*this);
    // A null driver has already been reported, so nothing is added here.
    if (!driver)
        return FALSE;
    driver->SetSQL(sql, nullptr);
    if (!driver->ExecuteSQL(FALSE)) {
        driver->HandleError(static_cast<const char*>(nullptr));
        driver->CloseSQL();
        return FALSE;
    }
    driver->CloseSQL();
    return TRUE;
}

BOOL CTPCC_Refresh_Base_MySQL::Refresh(int nTable)
{
    return TPCC_Refresh(*this, nTable, [this](const KXString& sql) { return ExecuteSQL(sql); });
}

wxIMPLEMENT_DYNAMIC_CLASS(CTPCC_Refresh_Base_MySQL, CXact);

#define TPCC_MY_IMPLEMENT_REFRESH(name, n) \
    wxIMPLEMENT_DYNAMIC_CLASS(CTPCC_Refresh_##name##_MySQL, CTPCC_Refresh_Base_MySQL);
TPCC_REFRESH_JOBS(TPCC_MY_IMPLEMENT_REFRESH)
