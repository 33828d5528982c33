// Load rate of the TPC-E tables on PostgreSQL through the plug-in's load
// jobs, with 1 and with 4 parallel sets, beside the server's own COPY FROM
// of the same rows.
//
//   tpce_pgsql_load_bench [scale]      (default 0.05)
#include "PgLoadBench.h"

#include "TPCE_Defs.h"

int main(int argc, char** argv)
{
    const double scale = argc > 1 ? std::atof(argv[1]) : 0.05;
    if (scale <= 0) {
        std::fprintf(stderr, "usage: %s [scale > 0]\n", argv[0]);
        return 2;
    }
    kxbench::LoadPlan plan;
    plan.plugin = L"tpce_pgsql";
    plan.benchmark = 15;
    for (int n = 0; n < TPCE_SCHEMA_TABLE_COUNT; ++n) {
        plan.tables.push_back(TPCE_TABLE_NAMES[n]);
        plan.dropJobs.push_back(TPCE_ID_DROP_TABLE + n);
        plan.createJobs.push_back(TPCE_ID_CREATE_TABLE + n);
    }
    plan.loadJobs = {412, 413, 418, 422, 424, 428, 431, 432, 433, 402, 404, 403, 430, 410, 419,
                     420, 421, 423, 425, 426, 427, 429, 409, 411, 406, 414, 415, 416, 417};
    char title[96];
    std::snprintf(title, sizeof title, "TPC-E load on PostgreSQL, scale %g", scale);
    return kxbench::RunLoadBench(plan, title, scale);
}
