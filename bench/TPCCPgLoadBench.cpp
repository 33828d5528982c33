// Load rate of the TPC-C tables on PostgreSQL through the plug-in's load
// jobs beside the server's own COPY (see PgLoadBench.h).
//
//   tpcc_pgsql_load_bench [warehouses] [--sets N]      (default 2; 1 and 4 sets)
#include "PgLoadBench.h"

int main(int argc, char** argv)
{
    const double warehouses = argc > 1 ? std::atof(argv[1]) : 2.0;
    pgloadbench::Options options;
    if (warehouses < 1 || !pgloadbench::ParseOptions(argc, argv, 2, options)) {
        std::fprintf(stderr, "usage: %s [warehouses >= 1] [--sets N]\n", argv[0]);
        return 2;
    }
    const pgloadbench::Spec spec{L"tpcc_pgsql", "TPC-C", "warehouses",
                                 {"C_Warehouse", "C_District", "C_Customer", "C_History", "C_New_Order", "C_Order",
                                  "C_Order_Line", "C_Item", "C_Stock"},
                                 101, 401, 501, 10};
    return pgloadbench::Run(spec, warehouses, options);
}
