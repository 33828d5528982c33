/*
 * Assembles the Oracle TPC-C benchmark: the constructor sets its identity, data set and catalogue
 * of objects, and RegisterTransactions fills its job list. The jobs come from list macros, each
 * expanded with a small adder macro that builds a class name and adds a new instance.
 * GetBenchmarkClassInfo hands a finished benchmark to the host, which calls the jobs through the
 * PDNBenchmark interface.
 */
#include "KXCoreStatics.h"

#include "CTPCC_ORA8.h"

#include "CTPCC_Load_ORA8.h"
#include "CTPCC_Refresh_ORA8.h"
#include "CTPCC_Tran_ORA8.h"
#include "KXC_DriverCast.h"
#include "TPCC_JobIDs.h"
#include "TPCC_ORA8_Procedures.h"
#include "TPCC_ORA8_Schema.h"

namespace {

const unsigned int kProcedure = 1024;

// The procedures' benchmark objects and the positions of their jobs (the
// placeholder, position 1, has none).
const struct {
    const char* name;
    int position;
} kProcedures[7] = {{"C_SP_New_Order", 0},       {"C_SP_Payment_ID", 2},        {"C_SP_Payment_Name", 3},
                    {"C_SP_Order_Status_ID", 4}, {"C_SP_Order_Status_Name", 5}, {"C_SP_Delivery", 6},
                    {"C_SP_Stock_Level", 7}};

}  // namespace

CTPCC_ORA8::CTPCC_ORA8()
{
    SetBenchmarkID(10);
    SetDriverID(KX_DRIVER_ORACLE);
    SetName(KXString("TPC-C"));
    m_pDataSet = new CDS_TPCC;
    TPCC_AddBenchmarkObjects(*this);
    // The create and drop job IDs are each a base plus the same position, so C_SP_Delivery gets
    // TPCC_ID_CREATE_SP + 6 and TPCC_ID_DROP_SP + 6.
    for (const auto& p : kProcedures)
        AddBenchmarkObject(KXString(p.name), 0, 0, kProcedure, TPCC_ID_CREATE_SP + p.position,
                           TPCC_ID_DROP_SP + p.position, -1, 0.0, 0.0);
}

CTPCC_ORA8::~CTPCC_ORA8()
{
    delete m_pDataSet;
    m_pDataSet = nullptr;
}

// The adders take every argument their list supplies, even unused ones such as n, because a
// macro's parameter count must match the list's calls.
#define TPCC_ORA8_ADD_CLASS(cls, n) AddXact(new cls);
#define TPCC_ORA8_ADD(prefix, name, suffix) AddXact(new prefix##name##suffix);
#define TPCC_ORA8_ADD_REFRESH(name, n) TPCC_ORA8_ADD(CTPCC_Refresh_, name, _ORA8)
#define TPCC_ORA8_ADD_CREATE(name, n) TPCC_ORA8_ADD(CXact_Create_, name, _ORA8)
#define TPCC_ORA8_ADD_CREATE_SP(name, n) TPCC_ORA8_ADD(CXact_Create_SP_, name, _ORA8)
#define TPCC_ORA8_ADD_LOAD(name, n, ROW, TABLE) TPCC_ORA8_ADD(CXact_Load_, name, _ORA8)
#define TPCC_ORA8_ADD_DROP(name, n) TPCC_ORA8_ADD(CXact_Drop_, name, _ORA8)
#define TPCC_ORA8_ADD_DROP_SP(name, n) TPCC_ORA8_ADD(CXact_Drop_SP_, name, _ORA8)

BOOL CTPCC_ORA8::RegisterTransactions(int all)
{
    TPCC_ORA8_TRANSACTIONS(TPCC_ORA8_ADD_CLASS)
    TPCC_REFRESH_JOBS(TPCC_ORA8_ADD_REFRESH)
    if (!all)
        return TRUE;
    TPCC_TABLES(TPCC_ORA8_ADD_CREATE)
    TPCC_ORA8_PROCEDURES(TPCC_ORA8_ADD_CREATE_SP)
    TPCC_LOADERS(TPCC_ORA8_ADD_LOAD)
    TPCC_INDEXES(TPCC_ORA8_ADD_CREATE)
    TPCC_TABLES(TPCC_ORA8_ADD_DROP)
    TPCC_ORA8_PROCEDURES(TPCC_ORA8_ADD_DROP_SP)
    TPCC_INDEXES(TPCC_ORA8_ADD_DROP)
    return TRUE;
}

wxIMPLEMENT_DYNAMIC_CLASS(CTPCC_ORA8, PDNBenchmark);

// C linkage keeps the exported name unmangled, so it can be looked up by name.
extern "C" KX_EXPORT BOOL GetBenchmarkClassInfo(PDNBenchmark** ppBenchmark)
{
    if (!ppBenchmark)
        return FALSE;
    *ppBenchmark = new CTPCC_ORA8;
    return TRUE;
}
