// A job's driver as the concrete driver class a plug-in needs. The cast is
// checked: a job that runs on another driver gets a clear error on its
// driver's handler chain and a null driver, so the job fails instead of
// acting on the wrong object.
#pragma once

#include "KXDriverBase.h"
#include "KXProfile.h"
#include "KXXact.h"

class CDatabaseDriver;

// "Oracle", "MySQL", "PostgreSQL"; null for another number.
const wchar_t* KXC_DriverName(int nDriverID);

// Reports (level 3, on the job's driver) that the job needs driver nDriverID:
// "The job '<name>' needs the MySQL driver (driver number 20); its
// connection uses driver number 21." Nothing without a driver.
void KXC_ReportWrongDriver(CXact& job, int nDriverID);

// The job's driver as Driver, the class of driver number nDriverID; null,
// reported, when the job's driver is of another class.
template <class Driver>
Driver* KXC_CheckedDriverCast(CXact& job, int nDriverID)
{
    Driver* driver = dynamic_cast<Driver*>(job.m_pDriver);
    if (!driver)
        KXC_ReportWrongDriver(job, nDriverID);
    return driver;
}

// The job's driver as the statement contract; null, reported ("The job
// '<name>' needs a database driver."), for a driver without it.
CDatabaseDriver* KXC_DatabaseDriver(CXact& job);
