// The TPC-E schema on PostgreSQL: 33 create-table, 33 drop-table, 58
// create-index and 58 drop-index jobs, generated from the shared TPC-E table
// and index definitions.
#pragma once

#include "KXC_PostgreSQL_DDL.h"
#include "KXC_SchemaSteps.h"
#include "TPCE_Defs.h"

// The CREATE TABLE text of the table at nTable: columns and NOT NULL only,
// in the column order of the COPY lines.
const char* TPCE_PG_CreateTableSQL(int nTable);

template <class Job>
void TPCE_PG_SetUpCreateTable(Job& job, int nTable)
{
    KXC_SetUpJob(job, TPCE_ID_CREATE_TABLE + nTable, CREATE_TABLE, TPCE_TableCaption(L"Create", nTable));
    job.m_szTableName = TPCE_TABLE_NAMES[nTable];
    job.m_szSQL = TPCE_PG_CreateTableSQL(nTable);
}

template <class Job>
void TPCE_PG_SetUpDropTable(Job& job, int nTable)
{
    KXC_SetUpJob(job, TPCE_ID_DROP_TABLE + nTable, DROP_TABLE, TPCE_TableCaption(L"Delete", nTable));
    job.m_szTableName = TPCE_TABLE_NAMES[nTable];
}

template <class Job>
void TPCE_PG_SetUpCreateIndex(Job& job, int nIndex)
{
    KXC_SetUpJob(job, TPCE_INDEX_DEFS[nIndex].id, CREATE_INDEX, TPCE_IndexCaption(L"Create", nIndex));
    job.m_szIndexName = TPCE_INDEX_DEFS[nIndex].name;
    job.m_szSQL = TPCE_CreateIndexSQL(nIndex);
}

template <class Job>
void TPCE_PG_SetUpDropIndex(Job& job, int nIndex)
{
    KXC_SetUpJob(job, TPCE_INDEX_DEFS[nIndex].id + TPCE_ID_DROP_OFFSET, DROP_INDEX,
                 TPCE_IndexCaption(L"Drop", nIndex));
    job.m_szSQL = TPCE_DropIndexSQL(nIndex);
}

#define TPCE_PG_DECLARE_CREATE_TABLE(T, n) \
    KXC_DECLARE_JOB(CXact_Create_##T##_PostgreSQL, CXact_CreateTableBase_PostgreSQL, KXC_BUILT_IN_SQL)
#define TPCE_PG_DECLARE_DROP_TABLE(T, n) \
    KXC_DECLARE_JOB(CXact_Drop_##T##_PostgreSQL, CXact_DropTableBase_PostgreSQL, )
#define TPCE_PG_DECLARE_CREATE_INDEX(stem, n) \
    KXC_DECLARE_JOB(CXact_Create_##stem##_PostgreSQL, CXact_CreateIndexBase_PostgreSQL, KXC_BUILT_IN_SQL)
#define TPCE_PG_DECLARE_DROP_INDEX(stem, n) \
    KXC_DECLARE_JOB(CXact_Drop_##stem##_PostgreSQL, CXact_DropIndexBase_PostgreSQL, )

TPCE_TABLES(TPCE_PG_DECLARE_CREATE_TABLE)
TPCE_TABLES(TPCE_PG_DECLARE_DROP_TABLE)
TPCE_INDEXES(TPCE_PG_DECLARE_CREATE_INDEX)
TPCE_INDEXES(TPCE_PG_DECLARE_DROP_INDEX)

// The order in which the benchmark adds the drop jobs of the secondary
// indexes (positions in TPCE_INDEXES): TRADE_I3 and DAILY_MARKET_I1 last.
extern const int TPCE_PG_DROP_INDEX_ORDER[TPCE_SECONDARY_INDEX_COUNT];
