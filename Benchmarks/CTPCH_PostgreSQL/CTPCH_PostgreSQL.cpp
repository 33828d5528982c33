/*
 * Assembles the TPC-H benchmark for PostgreSQL. The constructor declares tables and indexes
 * together with the ids of their create, drop and load jobs; RegisterTransactions later adds the
 * jobs. The ids are computed separately in the job setup functions, so both sides must agree.
 */
#include "KXCoreStatics.h"

#include "CTPCH_PostgreSQL.h"

#include "CTPCH_Load_PostgreSQL.h"
#include "CTPCH_Query_PostgreSQL.h"
#include "CTPCH_Refresh_PostgreSQL.h"
#include "CTPCH_Schema_PostgreSQL.h"
#include "TPCH_Defs.h"

const kxDateTime dtTPCHStartDate(1992, 1, 1);

CTPCH_PostgreSQL::CTPCH_PostgreSQL()
{
    SetBenchmarkID(14);
    SetDriverID(21);
    SetName(KXString("TPC-H"));
    m_pDataSet = new CDS_TPCH;
    for (int n = 0; n < TPCH_TABLE_COUNT; ++n) {
        const TPCH_TABLE_DEF& t = TPCH_TABLES[n];
        AddBenchmarkObject(KXString(t.name), t.rowsPerUnit, t.rowBytes, t.flags, TPCH_ID_CREATE_TABLE + n,
                           TPCH_ID_DROP_TABLE + n, TPCH_ID_LOAD + n, 0.0, 0.0);
    }
    // An index has no rows to load, hence the zero sizes and -1 in place of a load job id.
    for (int n = 0; n < TPCH_PG_INDEX_COUNT; ++n) {
        const TPCH_PG_INDEX_DEF& i = TPCH_PG_INDEXES[n];
        AddBenchmarkObject(KXString(i.name), 0, 0, TPCH_INDEX, i.id, i.id + 500, -1, 0.0, 0.0);
    }
}

CTPCH_PostgreSQL::~CTPCH_PostgreSQL()
{
    delete m_pDataSet;
    // m_pDataSet is inherited; clearing it keeps the base destructor, which runs next, from seeing
    // a dangling pointer.
    m_pDataSet = nullptr;
}

#define TPCH_PG_ADD_QUERY(n) AddXact(new CXact_H_Q##n##_PostgreSQL);
#define TPCH_PG_ADD_TABLE_JOB(prefix, name) AddXact(new prefix##name##_PostgreSQL);
#define TPCH_PG_ADD_REFRESH(name, n) TPCH_PG_ADD_TABLE_JOB(CTPCH_Refresh_H_, name)
#define TPCH_PG_ADD_CREATE_TABLE(name, word, n) TPCH_PG_ADD_TABLE_JOB(CXact_Create_H_, name)
#define TPCH_PG_ADD_LOAD(name, n, ROW) TPCH_PG_ADD_TABLE_JOB(CXact_Init_H_, name)
#define TPCH_PG_ADD_CREATE_INDEX(table, k, n) AddXact(new CXact_Create_H_##table##_Index_##k##_PostgreSQL);
#define TPCH_PG_ADD_DROP_TABLE(name, word, n) TPCH_PG_ADD_TABLE_JOB(CXact_Delete_H_, word)
#define TPCH_PG_ADD_DROP_INDEX(table, n) AddXact(new CXact_Drop_H_##table##_Index_1_PostgreSQL);

// Queries and refresh jobs are added in either case, and first, so their order does not depend on
// all.
BOOL CTPCH_PostgreSQL::RegisterTransactions(int all)
{
    TPCH_PG_QUERIES(TPCH_PG_ADD_QUERY)
    TPCH_REFRESH_JOBS(TPCH_PG_ADD_REFRESH)
    if (!all)
        return TRUE;
    TPCH_TABLE_LIST(TPCH_PG_ADD_CREATE_TABLE)
    TPCH_LOADERS(TPCH_PG_ADD_LOAD)
    TPCH_PG_CREATE_INDEXES(TPCH_PG_ADD_CREATE_INDEX)
    TPCH_TABLE_LIST(TPCH_PG_ADD_DROP_TABLE)
    TPCH_PG_DROP_INDEXES(TPCH_PG_ADD_DROP_INDEX)
    return TRUE;
}

wxIMPLEMENT_DYNAMIC_CLASS(CTPCH_PostgreSQL, PDNBenchmark);

// A null ppBenchmark yields FALSE and creates nothing; otherwise the caller receives a new object
// and owns it.
extern "C" KX_EXPORT BOOL GetBenchmarkClassInfo(PDNBenchmark** ppBenchmark)
{
    if (!ppBenchmark)
        return FALSE;
    *ppBenchmark = new CTPCH_PostgreSQL;
    return TRUE;
}

void ReplaceDate(CPostgreSQLDriver* pDriver, KXString& szSQL, KXString szPlaceHolder, KXString szValue)
{
    (void)pDriver;
    // The quotes become part of the SQL: 1994-01-01 is inserted as '1994-01-01'.
    KXString quoted;
    quoted.Format(L"'%s'", szValue);
    szSQL.Replace(szPlaceHolder, quoted);
}
