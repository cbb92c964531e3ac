// Conversion speed: the linear conversion on the typing limit's worth of Franco text, beside the
// literal algorithm (read the box back, write it whole, per character) on an in-memory box.
// Run with --benchmark_repetitions=N to get medians; compare the two 4000-byte rows for the ratio.
#include <benchmark/benchmark.h>

#include <string>

#include "app/translit.h"

namespace {

// Franco text without the four letters that ask a question: words, digits, blanks, CR LF.
std::string franco_text(size_t size) {
  static const char* words[] = {"salam",  "3alaykom", "ya",   "7abibi", "kifak", "ana",
                                "bakhaf", "mn",       "il",   "4ams",   "w",     "il",
                                "9b7",    "6ayyib",   "8ali", "Q1",     "mashy", "ta3ala",
                                "hna",    "bokra",    "lil",  "maktab"};
  std::string text;
  text.reserve(size + 16);
  size_t i = 0;
  int column = 0;
  while (text.size() < size) {
    const char* w = words[i++ % std::size(words)];
    text += w;
    column += static_cast<int>(std::char_traits<char>::length(w)) + 1;
    if (column > 60) {
      text += "\r\n";
      column = 0;
    } else {
      text += ' ';
    }
  }
  text.resize(size);
  return text;
}

bool never_asked(const lomvar::Question&) {
  std::abort();  // the text holds no ambiguous letter
}

void BM_Transliterate(benchmark::State& state) {
  const std::string input = franco_text(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    std::string out = lomvar::transliterate(input, never_asked);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Transliterate)->Arg(4000)->Arg(64738)->Unit(benchmark::kMicrosecond);

void BM_TransliterateStepwise(benchmark::State& state) {
  const std::string input = franco_text(static_cast<size_t>(state.range(0)));
  lomvar::MemoryBox box;
  for (auto _ : state) {
    lomvar::transliterate_stepwise(input, box, never_asked);
    benchmark::DoNotOptimize(box);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_TransliterateStepwise)->Arg(4000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
