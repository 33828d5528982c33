// Rows per second of each TPC-C table generator, made as the loaders make
// them: positioned once, then consecutive ids through the shared table.
#include "CDS_TPCC.h"

#include <benchmark/benchmark.h>

namespace {

const char* const kNames[] = {"Item", "Warehouse", "Stock", "District", "Customer",
                              "History", "Order", "Order_Line", "New_Order"};

CDS_TPCC& DataSet()
{
    static CDS_TPCC* set = [] {
        auto* s = new CDS_TPCC;
        s->SetBenchmarkScale(10.0);
        return s;
    }();
    return *set;
}

void MakeRows(benchmark::State& state)
{
    PDNTable* table = DataSet().GetTable(static_cast<int>(state.range(0)));
    const __int64 rows = table->GetRowCount();
    // Each thread loads its own stretch of the table.
    __int64 id = 1 + (rows / state.threads()) * state.thread_index();
    table->SetStartID(id);
    for (auto _ : state) {
        if (id > rows)
            id = 1;
        benchmark::DoNotOptimize(table->MakeRow(id++));
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(kNames[state.range(0)]);
}

} // namespace

BENCHMARK(MakeRows)->DenseRange(TPCC_ITEM, TPCC_NEW_ORDER)->Threads(1)->Threads(4)->UseRealTime();
