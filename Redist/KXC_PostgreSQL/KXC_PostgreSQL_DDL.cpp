#include "KXC_PostgreSQL_DDL.h"

#include "CPostgreSQLDriver.h"
#include "KXDatabaseDriver.h"

namespace {

// The user's mapping replaces the text when it is on and not empty.
KXString CreationText(const CXact& job, const KXString& builtIn, const KXString& objectName)
{
    if (job.m_bUseCreationSQLMappings) {
        const CBenchmarkCreationSQLMapping* map = job.m_CreationSQLMappings.GetMap(objectName, job.m_nDriverID);
        if (map && !map->m_szSQL.IsEmpty())
            return map->m_szSQL;
    }
    return builtIn;
}

BOOL RunCreation(CXact& job, const KXString& builtIn, const KXString& objectName)
{
    CDatabaseDriver* driver = KXC_DatabaseDriver(job);
    if (!driver)
        return FALSE;
    const KXString text = CreationText(job, builtIn, objectName);
    driver->SetSQL(text, nullptr);
    job.m_Timer.SetStartTime();
    const BOOL ok = driver->ExecuteSQL(FALSE);
    job.m_Timer.SetEndTime(0, 0);
    driver->CloseSQL();
    return ok ? TRUE : FALSE;
}

}  // namespace

CDatabaseDriver* KXC_DatabaseDriver(CXact& job)
{
    CDatabaseDriver* driver = dynamic_cast<CDatabaseDriver*>(job.m_pDriver);
    if (!driver && job.m_pDriver)
        job.m_pDriver->HandleErrorMsg(L"The job needs a database driver.", FALSE);
    return driver;
}

CPostgreSQLDriver* KXC_PostgreSQLDriver(CXact& job)
{
    CPostgreSQLDriver* driver = dynamic_cast<CPostgreSQLDriver*>(job.m_pDriver);
    if (!driver && job.m_pDriver)
        job.m_pDriver->HandleErrorMsg(L"The job needs the PostgreSQL driver.", FALSE);
    return driver;
}

CXact_CreateTableBase_PostgreSQL::CXact_CreateTableBase_PostgreSQL() { m_nXactKind = CREATE_TABLE; }

BOOL CXact_CreateTableBase_PostgreSQL::Execute() { return RunCreation(*this, m_szSQL, m_szTableName); }

CXact_CreateIndexBase_PostgreSQL::CXact_CreateIndexBase_PostgreSQL() { m_nXactKind = CREATE_INDEX; }

BOOL CXact_CreateIndexBase_PostgreSQL::Execute() { return RunCreation(*this, m_szSQL, m_szIndexName); }

CXact_DropTableBase_PostgreSQL::CXact_DropTableBase_PostgreSQL() : m_nRows(0), m_nBytes(0)
{
    m_nXactKind = DROP_TABLE;
}

BOOL CXact_DropTableBase_PostgreSQL::Execute()
{
    if (!m_pDriver)
        return FALSE;
    m_nRows = 0;
    m_nBytes = 0;
    m_Timer.SetStartTime();
    m_pDriver->DropTableBackup(m_szTableName);
    const BOOL ok = m_pDriver->DropTable(m_szTableName);
    m_Timer.SetEndTime(m_nRows, m_nBytes);
    return ok ? TRUE : FALSE;
}

CXact_DropIndexBase_PostgreSQL::CXact_DropIndexBase_PostgreSQL() : m_nRows(0), m_pStatement(nullptr)
{
    m_nXactKind = DROP_INDEX;
}

BOOL CXact_DropIndexBase_PostgreSQL::Execute()
{
    CDatabaseDriver* driver = KXC_DatabaseDriver(*this);
    if (!driver)
        return FALSE;
    driver->SetSQL(m_szSQL, nullptr);
    m_Timer.SetStartTime();
    if (!driver->ExecuteSQL(FALSE)) {
        driver->CloseSQL();
        return FALSE;
    }
    m_Timer.SetEndTime(0, 0);
    driver->CloseSQL();
    return TRUE;
}
