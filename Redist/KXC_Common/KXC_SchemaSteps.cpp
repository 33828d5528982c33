#include "KXC_SchemaSteps.h"

#include "KXC_DriverCast.h"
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

}  // namespace

BOOL KXC_RunCreation(CXact& job, const KXString& builtIn, const KXString& objectName)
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

BOOL KXC_DropTableAndBackup(CXact& job, const KXString& table, __int64& rows, __int64& bytes)
{
    if (!job.m_pDriver)
        return FALSE;
    rows = 0;
    bytes = 0;
    job.m_Timer.SetStartTime();
    job.m_pDriver->DropTableBackup(table);
    const BOOL ok = job.m_pDriver->DropTable(table);
    job.m_Timer.SetEndTime(rows, bytes);
    return ok ? TRUE : FALSE;
}

BOOL KXC_RunDropIndex(CXact& job, const KXString& sql)
{
    CDatabaseDriver* driver = KXC_DatabaseDriver(job);
    if (!driver)
        return FALSE;
    driver->SetSQL(sql, nullptr);
    job.m_Timer.SetStartTime();
    if (!driver->ExecuteSQL(FALSE)) {
        driver->CloseSQL();
        return FALSE;
    }
    job.m_Timer.SetEndTime(0, 0);
    driver->CloseSQL();
    return TRUE;
}
