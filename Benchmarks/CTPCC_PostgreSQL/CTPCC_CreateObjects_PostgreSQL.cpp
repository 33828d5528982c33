/*
 * Implements one create job for each table that TPCC_TABLES lists.
 */
#include "KXCoreStatics.h"
#include "TPCC_PG_Schema.h"

#define TPCC_PG_IMPLEMENT(name, n) TPCC_PG_IMPLEMENT_JOB(Create, name, n, TPCC_SetUpCreateTable)
TPCC_TABLES(TPCC_PG_IMPLEMENT)
