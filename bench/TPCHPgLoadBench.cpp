// Load rate of the TPC-H tables on PostgreSQL through the plug-in's load
// jobs beside the server's own COPY (see PgLoadBench.h).
//
//   tpch_pgsql_load_bench [scale]      (default 1)
#include "PgLoadBench.h"

int main(int argc, char** argv)
{
    const double scale = argc > 1 ? std::atof(argv[1]) : 1.0;
    if (!(scale > 0)) {
        std::fprintf(stderr, "usage: %s [scale > 0]\n", argv[0]);
        return 2;
    }
    const pgloadbench::Spec spec{L"tpch_pgsql", "TPC-H", "scale",
                                 {"H_Part", "H_Supplier", "H_Partsupp", "H_Customer", "H_Order", "H_Lineitem",
                                  "H_Nation", "H_Region"},
                                 101, 401, 601, 14};
    return pgloadbench::Run(spec, scale);
}
