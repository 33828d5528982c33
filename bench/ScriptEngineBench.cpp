// Evaluations per second of a text with several script calls: prepared once
// and evaluated per iteration (the way jobs use the engine), and prepared
// anew for every evaluation.
#include "KXScriptEngine.h"

#include <benchmark/benchmark.h>

namespace {

// Both benchmarks evaluate this one text, so the difference between their rates is the cost of
// preparing it. EvaluatePrepared passes a single handle through PrepareStatement and PreBenchmark,
// then through PreIteration, Execute and PostIteration on each round; PrepareAndEvaluate gives the
// raw text to ExecuteImmediate and keeps no handle.
const wchar_t kText[] =
    L"INSERT INTO ORDERS VALUES ($KXUserCounter(), $KXRandRange(1, 100000), '$KXRandStr(20, ALPHA)', "
    L"$KXSum(1.5, $KXRand(100)), '$KXList(SEQUENTIAL, NEW, PAID, SENT)', '$KXFormat(\"%05d\", $KXRand(99999))', "
    L"'$KXSetVarRtn(LastKey, $KXRand(1000000))')";

void EvaluatePrepared(benchmark::State& state)
{
    CKXScriptEngine engine;
    int handle = 0;
    // The || runs PreBenchmark only with a handle that was prepared successfully. On failure the
    // benchmark is marked as skipped and returns before the timing loop.
    if (engine.PrepareStatement(kText, &handle) != CKXScriptEngine::SCRIPT_SUCCESS ||
        engine.PreBenchmark(nullptr, handle) != CKXScriptEngine::SCRIPT_SUCCESS) {
        state.SkipWithError(engine.GetErrorMsg().ToUTF8().c_str());
        return;
    }
    KXString out;
    for (auto _ : state) {
        engine.PreIteration(nullptr, handle);
        engine.Execute(nullptr, handle, &out);
        engine.PostIteration(nullptr, handle);
        benchmark::DoNotOptimize(out.GetLength());
    }
    state.SetItemsProcessed(state.iterations());
    // kIsRate divides the count by the measured time: 2000 iterations in 0.5 s show as 4000.
    state.counters["evaluations/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void PrepareAndEvaluate(benchmark::State& state)
{
    CKXScriptEngine engine;
    KXString out;
    for (auto _ : state) {
        engine.ExecuteImmediate(nullptr, kText, &out);
        benchmark::DoNotOptimize(out.GetLength());
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["evaluations/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(EvaluatePrepared);
BENCHMARK(PrepareAndEvaluate);
