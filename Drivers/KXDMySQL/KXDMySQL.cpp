// Entry point of the driver library.
#include "CMySQLDriver.h"
#include "KXCoreStatics.h"

extern "C" {

KX_EXPORT BOOL GetVendorClassInfo(CDriverBase** pDriver, BOOL bFlag)
{
    (void)bFlag;
    if (!pDriver)
        return FALSE;
    *pDriver = new CMySQLDriver;
    return TRUE;
}

}
