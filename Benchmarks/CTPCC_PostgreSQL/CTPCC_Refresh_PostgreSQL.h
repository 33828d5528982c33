// Refresh jobs: bring the TPC-C tables back to a fresh load of the number
// of warehouses to keep (m_dRefreshFromScale, truncated), or empty them.
#pragma once

#include "KXXact.h"
#include "TPCC_Refresh.h"

class CTPCC_Refresh_Base_PostgreSQL : public CXact {
    wxDECLARE_DYNAMIC_CLASS(CTPCC_Refresh_Base_PostgreSQL);

public:
    CTPCC_Refresh_Base_PostgreSQL() {}

    // Runs one text through the job's driver; 1 when it executed.
    BOOL ExecuteSQL(KXString sql);

    KXString m_strSQL;

protected:
    // The refresh of the table at nTable (id order).
    BOOL Refresh(int nTable);
};

#define TPCC_PG_DECLARE_REFRESH(name, n) \
    TPCC_DECLARE_REFRESH_JOB(CTPCC_Refresh_##name##_PostgreSQL, CTPCC_Refresh_Base_PostgreSQL, n)
TPCC_REFRESH_JOBS(TPCC_PG_DECLARE_REFRESH)
