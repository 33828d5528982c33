// Refresh jobs: bring the TPC-C tables back to a fresh load of the number
// of warehouses to keep (m_dRefreshFromScale, truncated), or empty them.
// They need the MySQL driver.
#pragma once

#include "KXXact.h"
#include "TPCC_Refresh.h"

class CTPCC_Refresh_Base_MySQL : public CXact {
    wxDECLARE_DYNAMIC_CLASS(CTPCC_Refresh_Base_MySQL);

public:
    CTPCC_Refresh_Base_MySQL() {}

    // Runs one text through the job's driver; 1 when it executed. A failure
    // is reported once more with the connection's error number.
    BOOL ExecuteSQL(KXString sql);

    KXString m_strSQL;

protected:
    // The refresh of the table at nTable (id order).
    BOOL Refresh(int nTable);
};

#define TPCC_MY_DECLARE_REFRESH(name, n) \
    TPCC_DECLARE_REFRESH_JOB(CTPCC_Refresh_##name##_MySQL, CTPCC_Refresh_Base_MySQL, n)
TPCC_REFRESH_JOBS(TPCC_MY_DECLARE_REFRESH)
