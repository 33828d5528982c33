// The TPC-C schema on MySQL: the thirty-six schema jobs, generated from the
// shared TPC-C table and index definitions (the PostgreSQL texts).
#pragma once

#include "KXC_MySQL_DDL.h"
#include "TPCC_Schema.h"

// "DROP INDEX <index> on <table>".
inline void TPCC_MY_SetUpDropIndex(CXact_DropIndexBase_MySQL& job, int nIndex)
{
    TPCC_SetUpDropIndex(job, nIndex, KXString(L"DROP INDEX ") + TPCC_INDEX_ORDER[nIndex] + L" on " + TPCC_IndexTable(nIndex));
}

#define TPCC_MY_DECLARE_CREATE_TABLE(name, n) \
    TPCC_DECLARE_JOB(CXact_Create_##name##_MySQL, CXact_CreateTableBase_MySQL, TPCC_BUILT_IN_SQL)
#define TPCC_MY_DECLARE_CREATE_INDEX(name, n) \
    TPCC_DECLARE_JOB(CXact_Create_##name##_MySQL, CXact_CreateIndexBase_MySQL, TPCC_BUILT_IN_SQL)
#define TPCC_MY_DECLARE_DROP_TABLE(name, n) TPCC_DECLARE_JOB(CXact_Drop_##name##_MySQL, CXact_DropTableBase_MySQL, )
#define TPCC_MY_DECLARE_DROP_INDEX(name, n) TPCC_DECLARE_JOB(CXact_Drop_##name##_MySQL, CXact_DropIndexBase_MySQL, )

TPCC_TABLES(TPCC_MY_DECLARE_CREATE_TABLE)
TPCC_INDEXES(TPCC_MY_DECLARE_CREATE_INDEX)
TPCC_TABLES(TPCC_MY_DECLARE_DROP_TABLE)
TPCC_INDEXES(TPCC_MY_DECLARE_DROP_INDEX)

// Each unit defines the constructors of one family and registers its class
// records.
#define TPCC_MY_IMPLEMENT_JOB(verb, name, n, setUp) TPCC_IMPLEMENT_SCHEMA_JOB(CXact_##verb##_##name##_MySQL, n, setUp)
