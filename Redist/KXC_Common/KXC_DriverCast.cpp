/*
 * Gives a job its driver as a database driver, and words the error for a job that runs on the
 * wrong one. Errors go to the job's own driver, so a job without a driver gets no report.
 */
#include "KXC_DriverCast.h"

#include "KXDatabaseDriver.h"
#include "KXProfile.h"

const wchar_t* KXC_DriverName(int nDriverID)
{
    switch (nDriverID) {
    case KX_DRIVER_ORACLE:
        return L"Oracle";
    case KX_DRIVER_MYSQL:
        return L"MySQL";
    case KX_DRIVER_POSTGRESQL:
        return L"PostgreSQL";
    default:
        return nullptr;
    }
}

void KXC_ReportWrongDriver(CXact& job, int nDriverID)
{
    if (!job.m_pDriver)
        return;
    const wchar_t* name = KXC_DriverName(nDriverID);
    KXString text;
    if (name)
        text.Format(L"The job '%s' needs the %s driver (driver number %d)", job.GetName(), name, nDriverID);
    else
        text.Format(L"The job '%s' needs driver number %d", job.GetName(), nDriverID);
    // Without a profile the sentence ends after the needed driver; the full stop comes last to
    // suit both forms.
    const CProfile* profile = job.m_pDriver->GetProfile();
    if (profile) {
        KXString connection;
        connection.Format(L"; its connection uses driver number %d", profile->GetDriverID());
        text += connection;
    }
    text += L".";
    job.m_pDriver->HandleErrorMsg(text, FALSE);
}

CDatabaseDriver* KXC_DatabaseDriver(CXact& job)
{
    CDatabaseDriver* driver = dynamic_cast<CDatabaseDriver*>(job.m_pDriver);
    // A missing driver also gives null, but silently: there is no handler to tell.
    if (!driver && job.m_pDriver) {
        KXString text;
        text.Format(L"The job '%s' needs a database driver.", job.GetName());
        job.m_pDriver->HandleErrorMsg(text, FALSE);
    }
    return driver;
}
