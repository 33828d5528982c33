/*
 * Implements one drop job for each index that TPCC_INDEXES lists.
 */
#include "KXCoreStatics.h"
#include "TPCC_PG_Schema.h"

#define TPCC_PG_IMPLEMENT(name, n) TPCC_PG_IMPLEMENT_JOB(Drop, name, n, TPCC_PG_SetUpDropIndex)
TPCC_INDEXES(TPCC_PG_IMPLEMENT)
