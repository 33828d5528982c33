// The TPC-C schema on PostgreSQL: the thirty-six schema jobs, generated from
// the shared TPC-C table and index definitions.
#pragma once

#include "KXC_PostgreSQL_DDL.h"
#include "TPCC_Schema.h"

// "DROP INDEX <index>".
inline void TPCC_PG_SetUpDropIndex(CXact_DropIndexBase_PostgreSQL& job, int nIndex)
{
    TPCC_SetUpDropIndex(job, nIndex, KXString(L"DROP INDEX ") + TPCC_INDEX_ORDER[nIndex]);
}

#define TPCC_PG_DECLARE_CREATE_TABLE(name, n) \
    TPCC_DECLARE_JOB(CXact_Create_##name##_PostgreSQL, CXact_CreateTableBase_PostgreSQL, TPCC_BUILT_IN_SQL)
#define TPCC_PG_DECLARE_CREATE_INDEX(name, n) \
    TPCC_DECLARE_JOB(CXact_Create_##name##_PostgreSQL, CXact_CreateIndexBase_PostgreSQL, TPCC_BUILT_IN_SQL)
#define TPCC_PG_DECLARE_DROP_TABLE(name, n) \
    TPCC_DECLARE_JOB(CXact_Drop_##name##_PostgreSQL, CXact_DropTableBase_PostgreSQL, )
#define TPCC_PG_DECLARE_DROP_INDEX(name, n) \
    TPCC_DECLARE_JOB(CXact_Drop_##name##_PostgreSQL, CXact_DropIndexBase_PostgreSQL, )

TPCC_TABLES(TPCC_PG_DECLARE_CREATE_TABLE)
TPCC_INDEXES(TPCC_PG_DECLARE_CREATE_INDEX)
TPCC_TABLES(TPCC_PG_DECLARE_DROP_TABLE)
TPCC_INDEXES(TPCC_PG_DECLARE_DROP_INDEX)

// Each unit defines the constructors of one family and registers its class
// records.
#define TPCC_PG_IMPLEMENT_JOB(verb, name, n, setUp) \
    TPCC_IMPLEMENT_SCHEMA_JOB(CXact_##verb##_##name##_PostgreSQL, n, setUp)
