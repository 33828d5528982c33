/*
 * Implements one create job for each index that TPCC_INDEXES lists.
 */
#include "KXCoreStatics.h"
#include "TPCC_PG_Schema.h"

#define TPCC_PG_IMPLEMENT(name, n) TPCC_PG_IMPLEMENT_JOB(Create, name, n, TPCC_SetUpCreateIndex)
TPCC_INDEXES(TPCC_PG_IMPLEMENT)
