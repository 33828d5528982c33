/*
 * Defines the constructors and class records of the nine create-table jobs.
 */
#include "KXCoreStatics.h"
#include "TPCC_MySQL_Schema.h"

#define TPCC_MY_IMPLEMENT(name, n) TPCC_MY_IMPLEMENT_JOB(Create, name, n, TPCC_SetUpCreateTable)
TPCC_TABLES(TPCC_MY_IMPLEMENT)
