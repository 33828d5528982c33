// Bases of the schema jobs of the MySQL plug-ins. A derived job fills the
// members in its constructor; the base's Execute runs the statement through
// the job's driver (SetSQL, ExecuteSQL, CloseSQL), any driver of the
// statement contract. The bases have no class record of their own.
#pragma once

#include "KXC_DriverCast.h"
#include "KXXact.h"

class CMySQLDriver;

// The job's driver as the MySQL driver, or null (reported) otherwise.
CMySQLDriver* KXC_MySQLDriver(CXact& job);

class CXact_CreateTableBase_MySQL : public CXact {
public:
    CXact_CreateTableBase_MySQL();
    // Runs m_szSQL, or the user's non-empty creation SQL of m_szTableName
    // when creation-SQL mappings are on.
    BOOL Execute() override;

    KXString m_szSQL;
    KXString m_szTableName;
};

class CXact_CreateIndexBase_MySQL : public CXact {
public:
    CXact_CreateIndexBase_MySQL();
    // As the create-table base, keyed by m_szIndexName.
    BOOL Execute() override;

    KXString m_szSQL;
    KXString m_szIndexName;
};

class CXact_DropTableBase_MySQL : public CXact {
public:
    CXact_DropTableBase_MySQL();
    // Drops <table>_BAK (its result aside), then the table; a missing table
    // counts as dropped. m_szSQL is not run.
    BOOL Execute() override;

    KXString m_szSQL;
    KXString m_szTableName;
    __int64 m_nRows;
    __int64 m_nBytes;
};

// Drop-index jobs derive from CXact in their class records; this base only
// holds their shared Execute.
class CXact_DropIndexBase_MySQL : public CXact {
public:
    CXact_DropIndexBase_MySQL();
    // Runs m_szSQL; a failure is reported by the driver.
    BOOL Execute() override;

    KXString m_szSQL;
    __int64 m_nRows;
};
