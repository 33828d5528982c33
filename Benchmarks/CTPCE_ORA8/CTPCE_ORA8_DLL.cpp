/*
 * Hands out a new benchmark object per call and keeps no pointer to it.
 */
#include "KXCoreStatics.h"

#include "CTPCE_ORA8.h"

extern "C" KX_EXPORT BOOL GetBenchmarkClassInfo(PDNBenchmark** ppBenchmark)
{
    if (!ppBenchmark)
        return FALSE;
    *ppBenchmark = new CTPCE_ORA8;
    return TRUE;
}
