// Jump-ahead cost of CRandGen and draws per second of the core's generators.
#include "KXRandom.h"

#include <benchmark/benchmark.h>

namespace {

// Times one call of draw per iteration and reports calls per second.
template <typename Draw>
void drawLoop(benchmark::State& state, Draw draw)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(draw());
    state.SetItemsProcessed(state.iterations());
}

void SkipSeeds(benchmark::State& state)
{
    CRandGen g(490);
    const long long n = state.range(0);
    drawLoop(state, [&] {
        g.SkipSeeds(n);
        return g.UnifInt(1, 100);
    });
}

void RandGenUnifInt(benchmark::State& state)
{
    CRandGen g(1);
    drawLoop(state, [&] { return g.UnifInt(1, 1000); });
}

void RandGenMakeAlphaString(benchmark::State& state)
{
    CRandGen g(1);
    char buf[64];
    drawLoop(state, [&] { return g.MakeAlphaString(10, 30, buf); });
}

void RandomGetRandomInt(benchmark::State& state)
{
    CRandom r(1);
    drawLoop(state, [&] { return r.GetRandomInt(1, 3000); });
}

// Unique draws over small ranges (table) and large ones (permutation).
void UniqueRandom(benchmark::State& state)
{
    CUniqueRandom u(1);
    const long n = static_cast<long>(state.range(0));
    drawLoop(state, [&] { return u.GetRandom(1L, n); });
}

}  // namespace

BENCHMARK(SkipSeeds)->Arg(10000000)->Arg(17279999)->Arg(100000000)->Arg(1000000000);
BENCHMARK(RandGenUnifInt);
BENCHMARK(RandGenMakeAlphaString);
BENCHMARK(RandomGetRandomInt);
BENCHMARK(UniqueRandom)->Arg(10)->Arg(60000)->Arg(100000)->Arg(2000000000);
