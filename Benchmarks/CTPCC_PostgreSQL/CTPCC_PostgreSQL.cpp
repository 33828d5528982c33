#include "KXCoreStatics.h"

#include "CTPCC_PostgreSQL.h"

#include "CDS_TPCC.h"
#include "CTPCC_Load_PostgreSQL.h"
#include "CTPCC_Refresh_PostgreSQL.h"
#include "CTPCC_Tran_PostgreSQL.h"
#include "TPCC_JobIDs.h"
#include "TPCC_PG_Schema.h"

namespace {

const unsigned int kScaledTable = 0x40000040;
const unsigned int kFixedTable = 0x40;
const unsigned int kIndex = 128;

// Rows per warehouse and average row bytes of the tables, in id order.
const struct {
    int rows;
    int bytes;
} kTables[9] = {{1, 89}, {10, 95}, {30000, 655}, {30000, 46}, {9000, 8},
                {30000, 24}, {300000, 54}, {100000, 82}, {100000, 306}};

const int kItemTable = 7;

}  // namespace

CTPCC_PostgreSQL::CTPCC_PostgreSQL()
{
    SetBenchmarkID(10);
    SetDriverID(21);
    SetName(KXString("TPC-C"));
    m_pDataSet = new CDS_TPCC;
    for (int n = 0; n < 9; ++n)
        AddBenchmarkObject(KXString(TPCC_TABLE_ORDER[n]), kTables[n].rows, kTables[n].bytes,
                           n == kItemTable ? kFixedTable : kScaledTable, TPCC_ID_CREATE_TABLE + n,
                           TPCC_ID_DROP_TABLE + n, TPCC_ID_LOAD + n, 0.0, 0.0);
    for (int n = 0; n < 9; ++n)
        AddBenchmarkObject(KXString(TPCC_INDEX_ORDER[n]), 0, 0, kIndex, TPCC_ID_CREATE_INDEX + n,
                           TPCC_ID_DROP_INDEX + n, -1, 0.0, 0.0);
}

CTPCC_PostgreSQL::~CTPCC_PostgreSQL()
{
    delete m_pDataSet;
    m_pDataSet = nullptr;
}

#define TPCC_PG_ADD(prefix, name) AddXact(new prefix##name##_PostgreSQL);
#define TPCC_PG_ADD_TRANSACTION(name, n, caption, description) TPCC_PG_ADD(CXact_Tran_, name)
#define TPCC_PG_ADD_REFRESH(name, n) TPCC_PG_ADD(CTPCC_Refresh_, name)
#define TPCC_PG_ADD_CREATE(name, n) TPCC_PG_ADD(CXact_Create_, name)
#define TPCC_PG_ADD_LOAD(name, n, ROW, TABLE) TPCC_PG_ADD(CXact_Load_, name)
#define TPCC_PG_ADD_DROP(name, n) TPCC_PG_ADD(CXact_Drop_, name)

BOOL CTPCC_PostgreSQL::RegisterTransactions(int all)
{
    TPCC_PG_TRANSACTIONS(TPCC_PG_ADD_TRANSACTION)
    TPCC_PG_REFRESH_JOBS(TPCC_PG_ADD_REFRESH)
    if (!all)
        return TRUE;
    TPCC_PG_TABLES(TPCC_PG_ADD_CREATE)
    TPCC_PG_LOADERS(TPCC_PG_ADD_LOAD)
    TPCC_PG_INDEXES(TPCC_PG_ADD_CREATE)
    TPCC_PG_TABLES(TPCC_PG_ADD_DROP)
    TPCC_PG_INDEXES(TPCC_PG_ADD_DROP)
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
