// The refresh of the TPC-C tables of the PostgreSQL and MySQL plug-ins: back
// to a fresh load of the number of warehouses to keep (the refresh value,
// truncated), or emptied when that is 0. The dialect runs the statements.
#pragma once

#include "KXString.h"
#include "KXXact.h"

#include <functional>

class PDNBenchmark;

// Refresh jobs in id order: X(class part, position).
#define TPCC_REFRESH_JOBS(X) \
    X(C_Warehouse, 0)        \
    X(C_District, 1)         \
    X(C_Customer, 2)         \
    X(C_History, 3)          \
    X(C_NewOrder, 4)         \
    X(C_Order, 5)            \
    X(C_OrderLine, 6)        \
    X(C_Item, 7)             \
    X(C_Stock, 8)

// Runs the refresh job's statements for the table at nTable (id order),
// keeping the job's m_dRefreshFromScale warehouses (truncated):
// "TRUNCATE TABLE <table>" when none, else the table's DELETE texts, the
// second only when the first succeeded. C_Item keeps the item count of the
// job's benchmark's data set. Without that data set, or with a value whose
// truncation is no int, the job fails with a message on its driver before
// any statement. TRUE when every statement run succeeded.
BOOL TPCC_Refresh(CXact& job, int nTable, const std::function<BOOL(const KXString&)>& run);

// The item count of the benchmark's TPC-C data set; -1 without one.
int TPCC_ItemCount(const PDNBenchmark* pBenchmark);

// Id, kind and caption ("Refresh C_New_Order Table") of a refresh job.
void TPCC_SetUpRefresh(CXact& job, int nTable);

// A refresh job class cls on base, whose Refresh(n) does the work.
#define TPCC_DECLARE_REFRESH_JOB(cls, base, n)        \
    class cls : public base {                         \
        wxDECLARE_DYNAMIC_CLASS(cls);                 \
                                                      \
    public:                                           \
        cls() { TPCC_SetUpRefresh(*this, n); }        \
        BOOL Execute() override { return Refresh(n); } \
    };
