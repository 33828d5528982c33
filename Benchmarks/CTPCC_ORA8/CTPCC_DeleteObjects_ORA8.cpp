/*
 * Expands the table and procedure lists into schema jobs that drop those objects.
 */
#include "KXCoreStatics.h"
#include "TPCC_ORA8_Procedures.h"
#include "TPCC_ORA8_Schema.h"

#define TPCC_ORA8_IMPLEMENT(name, n) TPCC_IMPLEMENT_SCHEMA_JOB(CXact_Drop_##name##_ORA8, n, TPCC_SetUpDropTable)
TPCC_TABLES(TPCC_ORA8_IMPLEMENT)
TPCC_ORA8_PROCEDURES(TPCC_ORA8_IMPLEMENT_DROP_SP)
