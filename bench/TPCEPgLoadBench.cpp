// Load rate of the TPC-E tables on PostgreSQL through the plug-in's load
// jobs beside the server's own COPY (see PgLoadBench.h).
//
//   tpce_pgsql_load_bench [scale]      (default 0.05)
#include "PgLoadBench.h"

#include "TPCE_Defs.h"

int main(int argc, char** argv)
{
    const double scale = argc > 1 ? std::atof(argv[1]) : 0.05;
    if (!(scale > 0)) {
        std::fprintf(stderr, "usage: %s [scale > 0]\n", argv[0]);
        return 2;
    }
    pgloadbench::Spec spec{L"tpce_pgsql", "TPC-E", "scale", {}, TPCE_ID_CREATE_TABLE, 0, TPCE_ID_DROP_TABLE, 15};
    spec.tables.assign(TPCE_TABLE_NAMES, TPCE_TABLE_NAMES + TPCE_SCHEMA_TABLE_COUNT);
    spec.loadJobs = {412, 413, 418, 422, 424, 428, 431, 432, 433, 402, 404, 403, 430, 410, 419,
                     420, 421, 423, 425, 426, 427, 429, 409, 411, 406, 414, 415, 416, 417};
    return pgloadbench::Run(spec, scale);
}
