// Load rate of the TPC-C tables on PostgreSQL through the plug-in's load
// jobs beside the server's own COPY (see PgLoadBench.h).
//
//   tpcc_pgsql_load_bench [warehouses]      (default 2)
#include "PgLoadBench.h"

int main(int argc, char** argv)
{
    const double warehouses = argc > 1 ? std::atof(argv[1]) : 2.0;
    if (warehouses < 1) {
        std::fprintf(stderr, "usage: %s [warehouses >= 1]\n", argv[0]);
        return 2;
    }
    const pgloadbench::Spec spec{L"tpcc_pgsql", "TPC-C", "warehouses",
                                 {"C_Warehouse", "C_District", "C_Customer", "C_History", "C_New_Order", "C_Order",
                                  "C_Order_Line", "C_Item", "C_Stock"},
                                 101, 401, 501, 10};
    return pgloadbench::Run(spec, warehouses);
}
