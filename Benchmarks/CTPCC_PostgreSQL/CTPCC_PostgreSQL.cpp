/*
 * Builds the benchmark object and fills it with its jobs. The job lists expand through the
 * TPCC_PG_ADD macros into one AddXact call per entry, so each list entry needs a class of the
 * matching name.
 */
#include "KXCoreStatics.h"

#include "CTPCC_PostgreSQL.h"

#include "CDS_TPCC.h"
#include "CTPCC_Load_PostgreSQL.h"
#include "CTPCC_Refresh_PostgreSQL.h"
#include "CTPCC_Tran_PostgreSQL.h"
#include "KXProfile.h"
#include "TPCC_JobIDs.h"
#include "TPCC_PG_Schema.h"

CTPCC_PostgreSQL::CTPCC_PostgreSQL()
{
    SetBenchmarkID(10);
    SetDriverID(KX_DRIVER_POSTGRESQL);
    SetName(KXString("TPC-C"));
    m_pDataSet = new CDS_TPCC;
    TPCC_AddBenchmarkObjects(*this);
}

CTPCC_PostgreSQL::~CTPCC_PostgreSQL()
{
    delete m_pDataSet;
    m_pDataSet = nullptr;
}

// Pastes the class name together: CXact_Tran_ and Payment give CXact_Tran_Payment_PostgreSQL. The
// wrappers below take the lists' further arguments and ignore them.
#define TPCC_PG_ADD(prefix, name) AddXact(new prefix##name##_PostgreSQL);
#define TPCC_PG_ADD_TRANSACTION(name, n) TPCC_PG_ADD(CXact_Tran_, name)
#define TPCC_PG_ADD_REFRESH(name, n) TPCC_PG_ADD(CTPCC_Refresh_, name)
#define TPCC_PG_ADD_CREATE(name, n) TPCC_PG_ADD(CXact_Create_, name)
#define TPCC_PG_ADD_LOAD(name, n, ROW, TABLE) TPCC_PG_ADD(CXact_Load_, name)
#define TPCC_PG_ADD_DROP(name, n) TPCC_PG_ADD(CXact_Drop_, name)

BOOL CTPCC_PostgreSQL::RegisterTransactions(int all)
{
    TPCC_PG_TRANSACTIONS(TPCC_PG_ADD_TRANSACTION)
    TPCC_REFRESH_JOBS(TPCC_PG_ADD_REFRESH)
    if (!all)
        return TRUE;
    // Adds the jobs in working order: tables are created before they are loaded, and indexes come
    // after the loads.
    TPCC_TABLES(TPCC_PG_ADD_CREATE)
    TPCC_LOADERS(TPCC_PG_ADD_LOAD)
    TPCC_INDEXES(TPCC_PG_ADD_CREATE)
    TPCC_TABLES(TPCC_PG_ADD_DROP)
    TPCC_INDEXES(TPCC_PG_ADD_DROP)
    return TRUE;
}

wxIMPLEMENT_DYNAMIC_CLASS(CTPCC_PostgreSQL, PDNBenchmark);

extern "C" KX_EXPORT BOOL GetBenchmarkClassInfo(PDNBenchmark** ppBenchmark)
{
    if (!ppBenchmark)
        return FALSE;
    *ppBenchmark = new CTPCC_PostgreSQL;
    return TRUE;
}
