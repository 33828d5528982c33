/*
 * Ties the PostgreSQL schema jobs to the shared KXC_ helpers: each constructor records the kind of
 * job, and each Execute passes the job with its SQL text or object name to the helper that does
 * the work. The loader also gets its driver through the checked cast here.
 */
#include "KXC_PostgreSQL_DDL.h"

#include "CPostgreSQLDriver.h"
#include "KXC_SchemaSteps.h"

CPostgreSQLDriver* KXC_PostgreSQLDriver(CXact& job)
{
    // The loader's callers test this for null before they use the driver.
    return KXC_CheckedDriverCast<CPostgreSQLDriver>(job, KX_DRIVER_POSTGRESQL);
}

CXact_CreateTableBase_PostgreSQL::CXact_CreateTableBase_PostgreSQL() { m_nXactKind = CREATE_TABLE; }

BOOL CXact_CreateTableBase_PostgreSQL::Execute() { return KXC_RunCreation(*this, m_szSQL, m_szTableName); }

CXact_CreateIndexBase_PostgreSQL::CXact_CreateIndexBase_PostgreSQL() { m_nXactKind = CREATE_INDEX; }

BOOL CXact_CreateIndexBase_PostgreSQL::Execute() { return KXC_RunCreation(*this, m_szSQL, m_szIndexName); }

CXact_DropTableBase_PostgreSQL::CXact_DropTableBase_PostgreSQL() : m_nRows(0), m_nBytes(0)
{
    m_nXactKind = DROP_TABLE;
}

BOOL CXact_DropTableBase_PostgreSQL::Execute()
{
    return KXC_DropTableAndBackup(*this, m_szTableName, m_nRows, m_nBytes);
}

CXact_DropIndexBase_PostgreSQL::CXact_DropIndexBase_PostgreSQL() : m_nRows(0), m_pStatement(nullptr)
{
    m_nXactKind = DROP_INDEX;
}

BOOL CXact_DropIndexBase_PostgreSQL::Execute() { return KXC_RunDropIndex(*this, m_szSQL); }
