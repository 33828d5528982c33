/*
 * Expands TPCC_INDEXES into schema jobs set up to create an index.
 */
#include "KXCoreStatics.h"
#include "TPCC_ORA8_Schema.h"

#define TPCC_ORA8_IMPLEMENT(name, n) \
    TPCC_IMPLEMENT_SCHEMA_JOB(CXact_Create_##name##_ORA8, n, TPCC_ORA8_SetUpCreateIndex)
TPCC_INDEXES(TPCC_ORA8_IMPLEMENT)
