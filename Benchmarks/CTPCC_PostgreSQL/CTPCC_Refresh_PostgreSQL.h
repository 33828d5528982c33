// Refresh jobs: bring the TPC-C tables back to a fresh load of the number
// of warehouses to keep (m_dRefreshFromScale, truncated), or empty them.
#pragma once

#include "KXXact.h"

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
    // The item count of the benchmark's data set; -1 (reported) without one.
    int ItemCount();
};

// Refresh jobs in id order: X(class part, position).
#define TPCC_PG_REFRESH_JOBS(X) \
    X(C_Warehouse, 0)           \
    X(C_District, 1)            \
    X(C_Customer, 2)            \
    X(C_History, 3)             \
    X(C_NewOrder, 4)            \
    X(C_Order, 5)               \
    X(C_OrderLine, 6)           \
    X(C_Item, 7)                \
    X(C_Stock, 8)

#define TPCC_PG_DECLARE_REFRESH(name, n)                                               \
    class CTPCC_Refresh_##name##_PostgreSQL : public CTPCC_Refresh_Base_PostgreSQL {  \
        wxDECLARE_DYNAMIC_CLASS(CTPCC_Refresh_##name##_PostgreSQL);                    \
                                                                                       \
    public:                                                                            \
        CTPCC_Refresh_##name##_PostgreSQL();                                           \
        BOOL Execute() override { return Refresh(n); }                                 \
    };

TPCC_PG_REFRESH_JOBS(TPCC_PG_DECLARE_REFRESH)
