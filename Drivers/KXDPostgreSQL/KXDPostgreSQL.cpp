// Entry points of the driver library.
#include "CPostgreSQLBenchmarkLoadProgressManager.h"
#include "CPostgreSQLBenchmarkPropertyManager.h"
#include "CPostgreSQLDriver.h"
#include "KXCoreStatics.h"

extern "C" {

// A null pDriver answers FALSE before anything is allocated. Otherwise the new driver is left in
// *pDriver for the caller; nothing here keeps or frees it.
KX_EXPORT BOOL GetVendorClassInfo(CDriverBase** pDriver, BOOL bFlag)
{
    (void)bFlag;
    if (!pDriver)
        return FALSE;
    *pDriver = new CPostgreSQLDriver;
    return TRUE;
}

KX_EXPORT BOOL CreateBenchmarkLoadProgressManager(CDriverBase* pDriver, CBenchmarkLoadProgressManager** ppHelper)
{
    wxASSERT_MSG(ppHelper, "ppHelper != __null");
    // Tested again because the assertion above compiles to nothing when wxWidgets' debug checks
    // are turned off.
    if (!ppHelper)
        return FALSE;
    *ppHelper = new CPostgreSQLBenchmarkLoadProgressManager(pDriver);
    return TRUE;
}

KX_EXPORT BOOL CreateBenchmarkPropertyManager(CDriverBase* pDriver, CBenchmarkPropertyManager** ppHelper)
{
    wxASSERT_MSG(ppHelper, "ppHelper != __null");
    if (!ppHelper)
        return FALSE;
    *ppHelper = new CPostgreSQLBenchmarkPropertyManager(pDriver);
    return TRUE;
}

}
