/*
 * Assembles the TPC-H benchmark for Oracle out of table, index and job lists. The constructor
 * declares the tables and indexes with the ids of the jobs that create, drop and load them, and
 * RegisterTransactions later adds the job objects. GetBenchmarkClassInfo hands a new benchmark to
 * its caller.
 */
#include "KXCoreStatics.h"

#include "CTPCH_ORA8.h"

#include "CTPCH_Load_ORA8.h"
#include "CTPCH_Query_ORA8.h"
#include "CTPCH_Refresh_ORA8.h"
#include "CTPCH_Schema_ORA8.h"
#include "KXC_DriverCast.h"
#include "TPCH_Defs.h"

// The extern declaration in the header gives this const external linkage; without it the name
// would be local to this file.
const kxDateTime dtTPCHStartDate(1992, 1, 1, 0, 0, 0);

CTPCH_ORA8::CTPCH_ORA8()
{
    SetBenchmarkID(14);
    SetDriverID(KX_DRIVER_ORACLE);
    SetName(KXString(L"TPC-H"));
    m_pDataSet = new CDS_TPCH;
    for (int n = 0; n < TPCH_TABLE_COUNT; ++n) {
        const TPCH_TABLE_DEF& t = TPCH_TABLES[n];
        AddBenchmarkObject(KXString(t.name), t.rowsPerUnit, t.rowBytes, t.flags, TPCH_ID_CREATE_TABLE + n,
                           TPCH_ID_DROP_TABLE + n, TPCH_ID_LOAD + n, 0.0, 0.0);
    }
    // An index's drop job has its create id plus 500; -1 stands where a table has its load id.
    for (const TPCH_ORA_INDEX_DEF& i : TPCH_ORA_INDEXES)
        AddBenchmarkObject(KXString(i.name), 0, 0, TPCH_INDEX, i.id, i.id + 500, -1, 0.0, 0.0);
}

CTPCH_ORA8::~CTPCH_ORA8()
{
    // The member is inherited, so it is cleared before the base destructor runs.
    delete m_pDataSet;
    m_pDataSet = nullptr;
}

// Brings its own semicolon, so the list macros can expand entries side by side.
#define TPCH_ORA_ADD(cls) AddXact(new cls);
#define TPCH_ORA_ADD_QUERY(n) TPCH_ORA_ADD(CXact_H_Q##n##_ORA8)
#define TPCH_ORA_ADD_REFRESH(name, n) TPCH_ORA_ADD(CTPCH_Refresh_H_##name##_ORA8)
#define TPCH_ORA_ADD_CREATE_TABLE(name, word, n) TPCH_ORA_ADD(CXact_Create_H_##name##_ORA8)
#define TPCH_ORA_ADD_LOAD(name, n, ROW) TPCH_ORA_ADD(CXact_Init_H_##name##_ORA8)
// Drop classes are named by word, not by name as the create classes are.
#define TPCH_ORA_ADD_DROP_TABLE(name, word, n) TPCH_ORA_ADD(CXact_Delete_H_##word##_ORA8)
#define TPCH_ORA_ADD_CREATE_INDEX(name, n) TPCH_ORA_ADD(CXact_Create_H_##name##_Index_1_ORA8)
#define TPCH_ORA_ADD_DROP_INDEX(name, n) TPCH_ORA_ADD(CXact_Drop_H_##name##_Index_1_ORA8)

BOOL CTPCH_ORA8::RegisterTransactions(int all)
{
    TPCH_ORA_QUERIES(TPCH_ORA_ADD_QUERY)
    TPCH_REFRESH_JOBS(TPCH_ORA_ADD_REFRESH)
    if (!all)
        return TRUE;
    TPCH_TABLE_LIST(TPCH_ORA_ADD_CREATE_TABLE)
    TPCH_LOADERS(TPCH_ORA_ADD_LOAD)
    TPCH_ORA_INDEX_LIST(TPCH_ORA_ADD_CREATE_INDEX)
    TPCH_TABLE_LIST(TPCH_ORA_ADD_DROP_TABLE)
    TPCH_ORA_INDEX_LIST(TPCH_ORA_ADD_DROP_INDEX)
    return TRUE;
}

wxIMPLEMENT_DYNAMIC_CLASS(CTPCH_ORA8, PDNBenchmark);

extern "C" KX_EXPORT BOOL GetBenchmarkClassInfo(PDNBenchmark** ppBenchmark)
{
    if (!ppBenchmark)
        return FALSE;
    *ppBenchmark = new CTPCH_ORA8;
    return TRUE;
}
