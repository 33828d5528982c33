// Rows per second of the large TPC-E table generators, made as the loaders
// make them (positioned once, then consecutive ids through the shared
// table), and the time of one CRandGen::SkipSeeds over 17 million places,
// which CETrade does for every trade id.
#include "CDS_TPCE.h"

#include <benchmark/benchmark.h>

namespace {

CDS_TPCE& DataSet()
{
    static CDS_TPCE* set = [] {
        auto* s = new CDS_TPCE;
        s->SetBenchmarkScale(1.0);
        return s;
    }();
    return *set;
}

const char* Name(int table)
{
    switch (table) {
    case TPCE_E_TRADE: return "E_TRADE";
    case TPCE_E_TRADE_HISTORY: return "E_TRADE_HISTORY";
    case TPCE_E_HOLDING_HISTORY: return "E_HOLDING_HISTORY (with its holdings map)";
    case TPCE_E_CASH_TRANSACTION: return "E_CASH_TRANSACTION (cash trades only)";
    default: return "?";
    }
}

void MakeRows(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    PDNTable* table = DataSet().GetTable(n);
    const __int64 rows = table->GetRowCount();
    // Each thread loads its own stretch; the holding history is one block
    // from the first row, so that its holdings map is built too.
    __int64 id = n == TPCE_E_HOLDING_HISTORY ? 1 : 1 + (rows / state.threads()) * state.thread_index();
    table->Reset();
    table->SetStartID(id);
    __int64 made = 0;
    for (auto _ : state) {
        if (id > rows)
            id = 1;
        made += table->MakeRow(id++) ? 1 : 0;
    }
    state.SetItemsProcessed(made);
    state.SetLabel(Name(n));
}

void SkipSeeds17M(benchmark::State& state)
{
    CRandGen r;
    long long n = 17000000;
    for (auto _ : state) {
        r.SetSeed(490);
        r.SkipSeeds(n++ % 17280000);
        benchmark::DoNotOptimize(r.UnifInt(0, 99));
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(MakeRows)
    ->Arg(TPCE_E_TRADE)
    ->Arg(TPCE_E_TRADE_HISTORY)
    ->Arg(TPCE_E_HOLDING_HISTORY)
    ->Arg(TPCE_E_CASH_TRANSACTION)
    ->Threads(1)
    ->Threads(4)
    ->UseRealTime();
BENCHMARK(SkipSeeds17M);
