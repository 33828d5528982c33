/*
 * Defines the constructors and class records of the nine drop-table jobs.
 */
#include "KXCoreStatics.h"
#include "TPCC_MySQL_Schema.h"

#define TPCC_MY_IMPLEMENT(name, n) TPCC_MY_IMPLEMENT_JOB(Drop, name, n, TPCC_SetUpDropTable)
TPCC_TABLES(TPCC_MY_IMPLEMENT)
