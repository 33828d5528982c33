/*
 * Defines the constructors and class records of the nine create-index jobs.
 */
#include "KXCoreStatics.h"
#include "TPCC_MySQL_Schema.h"

#define TPCC_MY_IMPLEMENT(name, n) TPCC_MY_IMPLEMENT_JOB(Create, name, n, TPCC_SetUpCreateIndex)
TPCC_INDEXES(TPCC_MY_IMPLEMENT)
