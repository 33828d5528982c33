/*
 * Runs create and drop statements through a job's driver and times them with the job's timer.
 * Creation first settles its text, built-in or mapped, then sets, executes and closes it. Each
 * step answers FALSE before starting the timer when it gets no driver.
 */
#include "KXC_SchemaSteps.h"

#include "KXC_DriverCast.h"
#include "KXDatabaseDriver.h"
#include "KXDriverSupport.h"

bool KXC_MappedCreationSQL(const CXact& job, const KXString& objectName, int nDriverID, KXString& text)
{
    if (!job.m_bUseCreationSQLMappings)
        return false;
    const CBenchmarkCreationSQLMapping* map = job.m_CreationSQLMappings.GetMap(objectName, nDriverID);
    // On false, text is left untouched, which lets a caller preload it with a default.
    if (!map || map->m_szSQL.IsEmpty())
        return false;
    text = map->m_szSQL;
    return true;
}

BOOL KXC_RunCreation(CXact& job, const KXString& builtIn, const KXString& objectName)
{
    CDatabaseDriver* driver = KXC_DatabaseDriver(job);
    if (!driver)
        return FALSE;
    // The built-in text stays in force unless the mapping call replaces it, so its result needs no
    // test.
    KXString text = builtIn;
    KXC_MappedCreationSQL(job, objectName, job.m_nDriverID, text);
    driver->SetSQL(text, nullptr);
    job.m_Timer.SetStartTime();
    const bool ran = driver->ExecuteSQL(FALSE) != FALSE;
    job.m_Timer.SetEndTime(0, 0);
    return kxdriver::AnswerWhenRead(*driver, ran, [driver] { driver->CloseSQL(); }) ? TRUE : FALSE;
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
    // This path closes the statement too, but leaves the timer without an end.
    if (!driver->ExecuteSQL(FALSE)) {
        driver->CloseSQL();
        return FALSE;
    }
    job.m_Timer.SetEndTime(0, 0);
    driver->CloseSQL();
    return TRUE;
}
