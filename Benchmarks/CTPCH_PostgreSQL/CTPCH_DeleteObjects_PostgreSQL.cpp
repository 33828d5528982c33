/*
 * Sets up the drop-table jobs from TPCH_TABLES. They receive a table name but no SQL text here,
 * and their ids follow the table's position, as the benchmark's constructor expects.
 */
#include "KXCoreStatics.h"

#include "CTPCH_Schema_PostgreSQL.h"
#include "TPCH_Defs.h"

void TPCH_PG_SetUpDropTable(CXact_DropTableBase_PostgreSQL& job, int nTable)
{
    const KXString table(TPCH_TABLES[nTable].name);
    job.m_szXactName = L"Drop table " + table;
    job.m_szXactDescription = job.m_szXactName;
    job.m_szTableName = table;
    job.m_nXactID = TPCH_ID_DROP_TABLE + nTable;
}

#define TPCH_PG_IMPLEMENT_DROP_TABLE(name, word, n) \
    TPCH_PG_IMPLEMENT_JOB(CXact_Delete_H_##word##_PostgreSQL, n, TPCH_PG_SetUpDropTable)
TPCH_TABLE_LIST(TPCH_PG_IMPLEMENT_DROP_TABLE)
