/*
 * Defines one index creation job per TPCE_INDEXES entry, configured by TPCE_PG_SetUpCreateIndex.
 */
#include "KXCoreStatics.h"
#include "TPCE_PG_Schema.h"

#define TPCE_PG_IMPLEMENT_CREATE_INDEX(stem, n) \
    KXC_IMPLEMENT_JOB(CXact_Create_##stem##_PostgreSQL, n, TPCE_PG_SetUpCreateIndex)
TPCE_INDEXES(TPCE_PG_IMPLEMENT_CREATE_INDEX)
