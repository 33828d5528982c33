// The TPC-E schema on Oracle: the 33 create-table and drop-table jobs, the
// 58 create-index and drop-index jobs and the two jobs of the trade-list
// type, generated from the shared TPC-E table and index definitions.
#pragma once

#include "KXC_SchemaSteps.h"
#include "KXC_ORA8_DDL.h"
#include "TPCE_Defs.h"

// The CREATE TABLE text of the table at nTable: columns and NOT NULL only.
const char* TPCE_ORA8_CreateTableSQL(int nTable);
// The CREATE INDEX text of the index at nIndex.
KXString TPCE_ORA8_CreateIndexSQL(int nIndex);

// Job set-up by position in the table or index order.
void TPCE_ORA8_SetUpCreateTable(CXact_CreateTableBase_ORA8& job, int nTable);
void TPCE_ORA8_SetUpDropTable(CXact_DropTableBase_ORA8& job, int nTable);
void TPCE_ORA8_SetUpCreateIndex(CXact_CreateIndexBase_ORA8& job, int nIndex);
void TPCE_ORA8_SetUpDropIndex(CXact_DropObjectBase_ORA8& job, int nIndex);

#define TPCE_ORA8_DECLARE_CREATE_TABLE(T, n) \
    KXC_DECLARE_JOB(CXact_Create_##T##_ORA8, CXact_CreateTableBase_ORA8, KXC_BUILT_IN_SQL)
#define TPCE_ORA8_DECLARE_DROP_TABLE(T, n) KXC_DECLARE_JOB(CXact_Drop_##T##_ORA8, CXact_DropTableBase_ORA8, )
#define TPCE_ORA8_DECLARE_CREATE_INDEX(stem, n) \
    KXC_DECLARE_JOB(CXact_Create_##stem##_ORA8, CXact_CreateIndexBase_ORA8, KXC_BUILT_IN_SQL)
#define TPCE_ORA8_DECLARE_DROP_INDEX(stem, n) \
    KXC_DECLARE_JOB(CXact_Drop_##stem##_ORA8, CXact_DropObjectBase_ORA8, )

TPCE_TABLES(TPCE_ORA8_DECLARE_CREATE_TABLE)
TPCE_TABLES(TPCE_ORA8_DECLARE_DROP_TABLE)
TPCE_INDEXES(TPCE_ORA8_DECLARE_CREATE_INDEX)
TPCE_INDEXES(TPCE_ORA8_DECLARE_DROP_INDEX)

// Creates the collection type E_TradeList, through which Trade-Lookup
// passes its trade ids; fails when the type exists.
class CXact_Create_Types_ORA8 : public CXact_StatementBase_ORA8 {
    wxDECLARE_DYNAMIC_CLASS(CXact_Create_Types_ORA8);

public:
    CXact_Create_Types_ORA8();
};

// Drops E_TradeList; a missing type fails the job without a message.
class CXact_Drop_Types_ORA8 : public CXact_DropObjectBase_ORA8 {
    wxDECLARE_DYNAMIC_CLASS(CXact_Drop_Types_ORA8);

public:
    CXact_Drop_Types_ORA8();
};
