/*
 * Sets each job's kind at construction and passes the job's own members to the shared schema
 * steps.
 */
#include "KXC_MySQL_DDL.h"

#include "CMySQLDriver.h"
#include "KXC_SchemaSteps.h"

CMySQLDriver* KXC_MySQLDriver(CXact& job) { return KXC_CheckedDriverCast<CMySQLDriver>(job, KX_DRIVER_MYSQL); }

CXact_CreateTableBase_MySQL::CXact_CreateTableBase_MySQL() { m_nXactKind = CREATE_TABLE; }

// The table name only looks up a mapping; the statement text itself decides what is created.
BOOL CXact_CreateTableBase_MySQL::Execute() { return KXC_RunCreation(*this, m_szSQL, m_szTableName); }

CXact_CreateIndexBase_MySQL::CXact_CreateIndexBase_MySQL() { m_nXactKind = CREATE_INDEX; }

BOOL CXact_CreateIndexBase_MySQL::Execute() { return KXC_RunCreation(*this, m_szSQL, m_szIndexName); }

CXact_DropTableBase_MySQL::CXact_DropTableBase_MySQL() : m_nRows(0), m_nBytes(0) { m_nXactKind = DROP_TABLE; }

// Both counters go by reference, so the step clears them on each run that has a driver.
BOOL CXact_DropTableBase_MySQL::Execute() { return KXC_DropTableAndBackup(*this, m_szTableName, m_nRows, m_nBytes); }

CXact_DropIndexBase_MySQL::CXact_DropIndexBase_MySQL() : m_nRows(0) { m_nXactKind = DROP_INDEX; }

BOOL CXact_DropIndexBase_MySQL::Execute() { return KXC_RunDropIndex(*this, m_szSQL); }
