// Jump-ahead cost of CRandGen and draws per second of the core's generators.
#include "KXRandom.h"

#include <benchmark/benchmark.h>

#include <string>

static void SkipSeeds(benchmark::State& state)
{
    CRandGen g(490);
    const long long n = state.range(0);
    for (auto _ : state) {
        g.SkipSeeds(n);
        benchmark::DoNotOptimize(g.UnifInt(1, 100));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(SkipSeeds)->Arg(10000000)->Arg(17279999)->Arg(100000000)->Arg(1000000000);

static void RandGenUnifInt(benchmark::State& state)
{
    CRandGen g(1);
    for (auto _ : state)
        benchmark::DoNotOptimize(g.UnifInt(1, 1000));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(RandGenUnifInt);

static void RandGenMakeAlphaString(benchmark::State& state)
{
    CRandGen g(1);
    char buf[64];
    for (auto _ : state)
        benchmark::DoNotOptimize(g.MakeAlphaString(10, 30, buf));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(RandGenMakeAlphaString);

static void RandomGetRandomInt(benchmark::State& state)
{
    CRandom r(1);
    for (auto _ : state)
        benchmark::DoNotOptimize(r.GetRandomInt(1, 3000));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(RandomGetRandomInt);

// Unique draws over a small range (table) and a large one (permutation).
static void UniqueRandom(benchmark::State& state)
{
    CUniqueRandom u(1);
    const long n = static_cast<long>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(u.GetRandom(1L, n));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(UniqueRandom)->Arg(10)->Arg(60000)->Arg(100000)->Arg(2000000000);
