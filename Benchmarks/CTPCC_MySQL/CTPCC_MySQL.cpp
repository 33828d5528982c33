/*
 * Builds the benchmark object the core loads. The constructor sets the identity, creates the data
 * set and declares the benchmark objects; jobs exist only after RegisterTransactions has run on
 * the object.
 */
#include "KXCoreStatics.h"

#include "CTPCC_MySQL.h"

#include "CTPCC_Refresh_MySQL.h"
#include "KXC_DriverCast.h"
#include "TPCC_MySQL_Schema.h"

CTPCC_MySQL::CTPCC_MySQL()
{
    SetBenchmarkID(10);
    SetDriverID(KX_DRIVER_MYSQL);
    SetName(KXString("TPC-C"));
    m_pDataSet = new CDS_TPCC;
    TPCC_AddBenchmarkObjects(*this);
}

CTPCC_MySQL::~CTPCC_MySQL()
{
    delete m_pDataSet;
    m_pDataSet = nullptr;
}

#define TPCC_MY_ADD(prefix, name) AddXact(new prefix##name##_MySQL);
#define TPCC_MY_ADD_REFRESH(name, n) TPCC_MY_ADD(CTPCC_Refresh_, name)
#define TPCC_MY_ADD_CREATE(name, n) TPCC_MY_ADD(CXact_Create_, name)
#define TPCC_MY_ADD_DROP(name, n) TPCC_MY_ADD(CXact_Drop_, name)

BOOL CTPCC_MySQL::RegisterTransactions(int all)
{
    // Refresh jobs go in first and unconditionally; RegistrationTest checks the resulting id
    // order.
    TPCC_REFRESH_JOBS(TPCC_MY_ADD_REFRESH)
    if (!all)
        return TRUE;
    TPCC_TABLES(TPCC_MY_ADD_CREATE)
    TPCC_INDEXES(TPCC_MY_ADD_CREATE)
    TPCC_TABLES(TPCC_MY_ADD_DROP)
    TPCC_INDEXES(TPCC_MY_ADD_DROP)
    return TRUE;
}

wxIMPLEMENT_DYNAMIC_CLASS(CTPCC_MySQL, PDNBenchmark);

// The object comes from new and passes to the caller, who must delete it.
extern "C" KX_EXPORT BOOL GetBenchmarkClassInfo(PDNBenchmark** ppBenchmark)
{
    if (!ppBenchmark)
        return FALSE;
    *ppBenchmark = new CTPCC_MySQL;
    return TRUE;
}
