// Conversion speed: the linear conversion on the typing limit's worth of Franco text, beside the
// literal algorithm (read the box back, write it whole, per character) on an in-memory box.
// Run with --benchmark_repetitions=N to get medians; compare the two 4000-byte rows for the ratio.
#include <benchmark/benchmark.h>

#include <string>

#include "app/bench_text.h"
#include "app/translit.h"

namespace {

using lomvar::bench::franco_text;
using lomvar::bench::never_asked;

void BM_Transliterate(benchmark::State& state) {
  const std::string input = franco_text(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    std::string out = lomvar::transliterate(input, never_asked);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Transliterate)->Arg(4000)->Arg(64738)->Unit(benchmark::kMicrosecond);

void BM_TransliterateStepwise(benchmark::State& state) { lomvar::bench::literal_memory_box(state); }
BENCHMARK(BM_TransliterateStepwise)->Arg(4000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
