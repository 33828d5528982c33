#include "KXCoreStatics.h"
#include "TPCE_ORA8_Schema.h"

// The benchmark never adds these jobs; they exist by class name only.
#define TPCE_ORA8_IMPLEMENT(stem, n) KXC_IMPLEMENT_JOB(CXact_Drop_##stem##_ORA8, n, TPCE_ORA8_SetUpDropIndex)
TPCE_INDEXES(TPCE_ORA8_IMPLEMENT)
