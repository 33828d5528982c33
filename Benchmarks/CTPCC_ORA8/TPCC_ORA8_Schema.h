// The TPC-C schema on Oracle: the table and index statements, and the
// thirty-six schema jobs generated from them.
#pragma once

#include "KXC_ORA8_DDL.h"
#include "TPCC_Schema.h"

// The CREATE statements by position in the table or index order.
const wchar_t* TPCC_ORA8_CreateTableSQL(int nTable);
const wchar_t* TPCC_ORA8_CreateIndexSQL(int nIndex);

// Job set-up by position in the table or index order.
void TPCC_ORA8_SetUpCreateTable(CXact_CreateTableBase_ORA8& job, int nTable);
void TPCC_ORA8_SetUpCreateIndex(CXact_CreateIndexBase_ORA8& job, int nIndex);
void TPCC_ORA8_SetUpDropIndex(CXact_DropObjectBase_ORA8& job, int nIndex);

#define TPCC_ORA8_DECLARE_CREATE_TABLE(name, n) \
    TPCC_DECLARE_JOB(CXact_Create_##name##_ORA8, CXact_CreateTableBase_ORA8, TPCC_BUILT_IN_SQL)
#define TPCC_ORA8_DECLARE_CREATE_INDEX(name, n) \
    TPCC_DECLARE_JOB(CXact_Create_##name##_ORA8, CXact_CreateIndexBase_ORA8, TPCC_BUILT_IN_SQL)
#define TPCC_ORA8_DECLARE_DROP_TABLE(name, n) TPCC_DECLARE_JOB(CXact_Drop_##name##_ORA8, CXact_DropTableBase_ORA8, )
#define TPCC_ORA8_DECLARE_DROP_INDEX(name, n) TPCC_DECLARE_JOB(CXact_Drop_##name##_ORA8, CXact_DropObjectBase_ORA8, )

TPCC_TABLES(TPCC_ORA8_DECLARE_CREATE_TABLE)
TPCC_INDEXES(TPCC_ORA8_DECLARE_CREATE_INDEX)
TPCC_TABLES(TPCC_ORA8_DECLARE_DROP_TABLE)
TPCC_INDEXES(TPCC_ORA8_DECLARE_DROP_INDEX)
