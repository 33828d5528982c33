/*
 * Expands TPCC_INDEXES into schema jobs set up to drop an index.
 */
#include "KXCoreStatics.h"
#include "TPCC_ORA8_Schema.h"

#define TPCC_ORA8_IMPLEMENT(name, n) \
    TPCC_IMPLEMENT_SCHEMA_JOB(CXact_Drop_##name##_ORA8, n, TPCC_ORA8_SetUpDropIndex)
TPCC_INDEXES(TPCC_ORA8_IMPLEMENT)
