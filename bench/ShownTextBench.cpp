// Cost of showing outside text as text: all control bytes (each escaped),
// plain ASCII (each kept), UTF-8 prose and a log line of common length.
#include "KXTextFormat.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Each case builds its text before ShowText starts the timing loop, so only kxproto::Shown is
// timed, and throughput counts input bytes, whatever the length of the output. Repeated needs a
// non-empty piece, or its loop would not end for a positive size.
std::string Repeated(const std::string& piece, size_t bytes)
{
    std::string text;
    text.reserve(bytes + piece.size());
    while (text.size() < bytes)
        text += piece;
    // The loop may overshoot by part of a piece: a 4-byte piece and 10 bytes grow to 12, cut here
    // to 10. The reserve covers that overshoot.
    text.resize(bytes);
    return text;
}

void ShowText(benchmark::State& state, const std::string& text)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(kxproto::Shown(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void ControlBytes8MiB(benchmark::State& state)
{
    ShowText(state, Repeated(std::string("\x1b\x07\x01\x7f", 4), size_t(8) << 20));
}

void PlainText32MiB(benchmark::State& state)
{
    ShowText(state,
             Repeated("ERROR:  invalid input syntax for type integer: \"abc\" at character 8; ", size_t(32) << 20));
}

void Utf8Text32MiB(benchmark::State& state)
{
    // The literal is split before the "e" because a hex escape takes every hex digit that follows,
    // and would read \x9fe as one value.
    const std::string prose = "Gr\xc3\xb6\xc3\x9f" "e \xe2\x80\x93 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80 ";
    ShowText(state, Repeated(prose, size_t(32) << 20));
}

void LogLine(benchmark::State& state)
{
    ShowText(state, "2024-05-01 12:00:00.123 ERROR    [4711] CSQLStatementXact: ERROR:  relation \"orders\" does "
                    "not exist at character 15");
}

}  // namespace

BENCHMARK(ControlBytes8MiB)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainText32MiB)->Unit(benchmark::kMillisecond);
BENCHMARK(Utf8Text32MiB)->Unit(benchmark::kMillisecond);
BENCHMARK(LogLine);
