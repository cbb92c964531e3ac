// The input method's speed: a key handled by the composer alone (no D-Bus), over running text
// and over the keys that refresh a full list of nine spellings, and a key's round trip from an
// input context through the real ibus-daemon to the engine and back.
// The text is the Franco side of data/heldout/messages.tsv, typed key by key, over and over.
// Each key is timed alone; the counters give the median and the 99th percentile per key in
// microseconds. Run with --benchmark_repetitions=5 for the spread of those.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ime/ibus/composer.h"
#include "ime/ibus/ibus_session.h"
#include "ime/ibus/word_source.h"

namespace {

using namespace lomvar::ime;
using Clock = std::chrono::steady_clock;

std::string typed_text() {
  std::ifstream in(LOMVAR_DATA_DIR "/heldout/messages.tsv");
  std::string text, line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    text += line.substr(0, line.find('\t')) + "\n";
  }
  if (text.empty()) {
    std::fprintf(stderr, "no messages in %s\n", LOMVAR_DATA_DIR "/heldout/messages.tsv");
    std::exit(1);
  }
  return text;
}

Key key_of(char c) {
  if (c == ' ') return {key::kSpace, 0};
  if (c == '\n') return {key::kReturn, 0};
  return {static_cast<uint32_t>(static_cast<unsigned char>(c)),
          (c >= 'A' && c <= 'Z') ? mod::kShift : 0u};
}

WordSource* words() {
  static std::unique_ptr<WordSource> w = [] {
    std::string error;
    auto source = WordSource::open(LOMVAR_WORDS_MODEL, "/nonexistent/lomvar-bench.tsv", &error);
    if (!source) {
      std::fprintf(stderr, "%s\n", error.c_str());
      std::exit(1);
    }
    return source;
  }();
  return w.get();
}

void report(benchmark::State& state, std::vector<double>& us) {
  if (us.empty()) return;
  std::sort(us.begin(), us.end());
  state.counters["median_us"] = us[us.size() / 2];
  state.counters["p99_us"] = us[us.size() * 99 / 100];
  state.counters["keys"] = static_cast<double>(us.size());
}

// range(0) = 0: every key of the text; 1: only the keys after which the list holds nine.
void BM_ComposerKey(benchmark::State& state) {
  const std::string text = typed_text();
  const bool full_lists = state.range(0) == 1;
  Composer composer(words());
  std::vector<double> us;
  size_t i = 0;
  for (auto _ : state) {
    const Key k = key_of(text[i++ % text.size()]);
    const auto t0 = Clock::now();
    Composer::Result r = composer.key(k);
    const auto t1 = Clock::now();
    benchmark::DoNotOptimize(r);
    if (!full_lists || composer.view().candidates.size() == Composer::kCandidates)
      us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
  }
  report(state, us);
}
BENCHMARK(BM_ComposerKey)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A key press through the daemon: the input context's call returns once the engine has taken
// the key and its commit, preedit and list have been sent; then they are dispatched.
void BM_DaemonKeyRoundTrip(benchmark::State& state) {
  testing::DaemonSession session(LOMVAR_BUILD_COMPONENTS);
  std::string error;
  if (!session.wait_ready(std::chrono::seconds(20), &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  testing::Client client(session);
  if (!client.use_engine("lomvar", std::chrono::seconds(20), &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  const std::string text = typed_text();
  std::vector<double> us;
  size_t i = 0;
  for (auto _ : state) {
    const char c = text[i++ % text.size()];
    const Key k = key_of(c);
    const auto t0 = Clock::now();
    client.press(k.sym, k.mods);
    const auto t1 = Clock::now();
    us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    if (c == '\n') client.text.clear();
  }
  report(state, us);
}
BENCHMARK(BM_DaemonKeyRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
