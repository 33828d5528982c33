// Refresh jobs: bring the TPC-C tables back to a fresh load of the number
// of warehouses to keep (m_dRefreshFromScale, truncated), or empty them.
#pragma once

#include "KXXact.h"
#include "TPCC_Refresh.h"

class CTPCC_Refresh_Base_ORA8 : public CXact {
    wxDECLARE_DYNAMIC_CLASS(CTPCC_Refresh_Base_ORA8);

public:
    CTPCC_Refresh_Base_ORA8() {}

    // Runs one text on a statement of its own with commit on success; a
    // success with information counts as success. 1 when it ran.
    BOOL ExecuteSQL(KXString sql);

    KXString m_strSQL;

protected:
    // The refresh of the table at nTable (id order).
    BOOL Refresh(int nTable);
};

#define TPCC_ORA8_DECLARE_REFRESH(name, n) \
    TPCC_DECLARE_REFRESH_JOB(CTPCC_Refresh_##name##_ORA8, CTPCC_Refresh_Base_ORA8, n)
TPCC_REFRESH_JOBS(TPCC_ORA8_DECLARE_REFRESH)
