/*
 * Expands the index list into one create job per index.
 */
#include "KXCoreStatics.h"
#include "TPCE_ORA8_Schema.h"

#define TPCE_ORA8_IMPLEMENT(stem, n) KXC_IMPLEMENT_JOB(CXact_Create_##stem##_ORA8, n, TPCE_ORA8_SetUpCreateIndex)
TPCE_INDEXES(TPCE_ORA8_IMPLEMENT)
