/*
 * Defines one drop job per TPCE_TABLES entry, configured by TPCE_PG_SetUpDropTable.
 */
#include "KXCoreStatics.h"
#include "TPCE_PG_Schema.h"

#define TPCE_PG_IMPLEMENT_DROP_TABLE(T, n) \
    KXC_IMPLEMENT_JOB(CXact_Drop_##T##_PostgreSQL, n, TPCE_PG_SetUpDropTable)
TPCE_TABLES(TPCE_PG_IMPLEMENT_DROP_TABLE)
