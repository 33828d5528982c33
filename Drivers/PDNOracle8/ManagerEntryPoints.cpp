// Entry points that make the driver's load-progress and property managers.
#include "COraBenchmarkLoadProgressManager.h"
#include "COraBenchmarkPropertyManager.h"

extern "C" {

KX_EXPORT BOOL CreateBenchmarkLoadProgressManager(CDriverBase* pDriver, CBenchmarkLoadProgressManager** ppHelper)
{
    wxASSERT_MSG(ppHelper, "ppHelper != __null");
    // The assertion does not leave the function, so null is tested again for runs that continue
    // past it. Otherwise the caller receives a raw pointer from new, and nothing here keeps or
    // frees it.
    if (!ppHelper)
        return FALSE;
    *ppHelper = new COraBenchmarkLoadProgressManager(pDriver);
    return TRUE;
}

KX_EXPORT BOOL CreateBenchmarkPropertyManager(CDriverBase* pDriver, CBenchmarkPropertyManager** ppHelper)
{
    wxASSERT_MSG(ppHelper, "ppHelper != __null");
    if (!ppHelper)
        return FALSE;
    *ppHelper = new COraBenchmarkPropertyManager(pDriver);
    return TRUE;
}

}
