/*
 * Runs the refresh jobs on Oracle: Refresh gives the shared TPCC_Refresh a callback to ExecuteSQL,
 * which executes each statement it receives and returns FALSE if there is no Oracle driver.
 */
#include "KXCoreStatics.h"

#include "CTPCC_Refresh_ORA8.h"

#include "COracle8Driver.h"
#include "KXC_ORA8_Statement.h"

BOOL CTPCC_Refresh_Base_ORA8::ExecuteSQL(KXString sql)
{
    COracle8Driver* driver = KXC_OracleDriver(*this);
    if (!driver)
        return FALSE;
    return KXC_OraExecuteOnce(*driver, sql, KXC_OraRule::INFO_SUCCEEDS) ? TRUE : FALSE;
}

BOOL CTPCC_Refresh_Base_ORA8::Refresh(int nTable)
{
    return TPCC_Refresh(*this, nTable, [this](const KXString& sql) { return ExecuteSQL(sql); });
}

wxIMPLEMENT_DYNAMIC_CLASS(CTPCC_Refresh_Base_ORA8, CXact);

#define TPCC_ORA8_IMPLEMENT_REFRESH(name, n) \
    wxIMPLEMENT_DYNAMIC_CLASS(CTPCC_Refresh_##name##_ORA8, CTPCC_Refresh_Base_ORA8);
// Expands once per refresh job, giving each class its wxWidgets run-time type information.
TPCC_REFRESH_JOBS(TPCC_ORA8_IMPLEMENT_REFRESH)
