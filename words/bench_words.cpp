// Word-mode speed: conversion of 100,000 words of running text (best spelling only), 10-best
// lists, the live update of a 2,000-word text, and lomvar-convert's start-up and resident
// memory with the model loaded. The text is the Franco spellings of data/pairs, in a fixed
// shuffled order, so that most words differ from their neighbours. The cold figures convert
// 11,000 distinct words with a fresh cache for each pass, so that no word is found again.
// Run with --benchmark_repetitions=5 for medians.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "tools/words-train/trainer.h"
#include "words/words.h"

namespace {

using lomvar::words::Converter;

const Converter& converter() {
  static std::unique_ptr<Converter> c = [] {
    std::string error;
    // $LOMVAR_WORDS_MODEL measures another model (lomvar-convert reads it too).
    const char* env = std::getenv("LOMVAR_WORDS_MODEL");
    auto conv = Converter::load(env && *env ? env : LOMVAR_WORDS_MODEL, &error);
    if (!conv) {
      std::fprintf(stderr, "%s\n", error.c_str());
      std::exit(1);
    }
    return conv;
  }();
  return *c;
}

const std::vector<std::string>& franco_words() {
  static std::vector<std::string> words = [] {
    std::vector<lomvar::words::train::WrittenPair> pairs;
    std::vector<std::string> warnings;
    std::string error;
    if (!lomvar::words::train::read_written_pairs(LOMVAR_DATA_DIR, pairs, warnings, &error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      std::exit(1);
    }
    std::vector<std::string> w;
    for (auto& p : pairs) w.push_back(p.franco);
    std::mt19937 rng(12);
    std::shuffle(w.begin(), w.end(), rng);
    return w;
  }();
  return words;
}

// `n` words of running text: twelve words a line.
std::string running_text(size_t n) {
  const auto& words = franco_words();
  std::string text;
  for (size_t i = 0; i < n; ++i) {
    text += words[i % words.size()];
    text += (i % 12 == 11) ? '\n' : ' ';
  }
  return text;
}

// range(1) = 1: the remembered best spellings are forgotten before each run, so every word is
// searched (the text's words repeat about six times in 100,000).
void BM_ConvertText(benchmark::State& state) {
  const std::string text = running_text(static_cast<size_t>(state.range(0)));
  const Converter& c = converter();
  for (auto _ : state) {
    if (state.range(1)) {
      state.PauseTiming();
      c.clear_cache();
      state.ResumeTiming();
    }
    std::string out = c.convert(text);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["words/s"] = benchmark::Counter(
      static_cast<double>(state.range(0)) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
}
// 100,000 words of running text; 2,000 words: the work of one live update of the window.
BENCHMARK(BM_ConvertText)
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Args({2000, 0})
    ->Args({2000, 1})
    ->Unit(benchmark::kMillisecond);

// 11,000 distinct Franco words in a fixed shuffled order.
const std::vector<std::string>& distinct_words() {
  static std::vector<std::string> words = [] {
    std::vector<std::string> w = franco_words();
    std::sort(w.begin(), w.end());
    w.erase(std::unique(w.begin(), w.end()), w.end());
    std::mt19937 rng(23);
    std::shuffle(w.begin(), w.end(), rng);
    if (w.size() > 11000) w.resize(11000);
    return w;
  }();
  return words;
}

// Top-1 in running lines of twelve words, every word new to the cache; range(0) = 1: with the
// line context (the shipped setting), 0: each word alone.
void BM_ColdLines(benchmark::State& state) {
  const auto& words = distinct_words();
  std::string text;
  for (size_t i = 0; i < words.size(); ++i) text += words[i] + (i % 12 == 11 ? "\n" : " ");
  const Converter& c = converter();
  lomvar::words::ConvertOptions o;
  o.context = state.range(0) != 0;
  for (auto _ : state) {
    state.PauseTiming();
    c.clear_cache();
    state.ResumeTiming();
    std::string out = c.convert(text, o);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["words/s"] = benchmark::Counter(
      static_cast<double>(words.size()) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ColdLines)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// 10-best lists of the same words, each word once a pass.
void BM_ColdLists10(benchmark::State& state) {
  const auto& words = distinct_words();
  const Converter& c = converter();
  for (auto _ : state) {
    state.PauseTiming();
    c.clear_cache();
    state.ResumeTiming();
    for (const auto& w : words) {
      auto list = c.candidates(w, 10);
      benchmark::DoNotOptimize(list.data());
    }
  }
  state.counters["words/s"] = benchmark::Counter(
      static_cast<double>(words.size()) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ColdLists10)->Unit(benchmark::kMillisecond);

void BM_Candidates10(benchmark::State& state) {
  const auto& words = franco_words();
  const Converter& c = converter();
  size_t i = 0;
  for (auto _ : state) {
    auto list = c.candidates(words[i++ % words.size()], 10);
    benchmark::DoNotOptimize(list.data());
  }
  state.counters["words/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Candidates10)->Unit(benchmark::kMicrosecond);

// Runs lomvar-convert on `input` (with `option` and `value` when given), output discarded;
// returns its peak resident memory in kB.
long run_convert(const std::string& input, const char* option = nullptr,
                 const char* value = nullptr) {
  pid_t pid = fork();
  if (pid == 0) {
    std::freopen(input.c_str(), "r", stdin);
    std::freopen("/dev/null", "w", stdout);
    execl(LOMVAR_CONVERT, LOMVAR_CONVERT, option, value, static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  struct rusage ru {};
  wait4(pid, &status, 0, &ru);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return ru.ru_maxrss;
}

// Start-up: the program maps the model, converts one word and ends.
void BM_StartupOneWord(benchmark::State& state) {
  std::string input = "/tmp/bench_words_one_" + std::to_string(getpid());
  std::ofstream(input) << "salam\n";
  long rss = 0;
  for (auto _ : state) rss = run_convert(input);
  unlink(input.c_str());
  if (rss < 0) state.SkipWithError("lomvar-convert failed");
  state.counters["maxrss_MB"] = static_cast<double>(rss) / 1024.0;
}
BENCHMARK(BM_StartupOneWord)->Unit(benchmark::kMillisecond)->UseRealTime();

// Resident memory after converting 100,000 words (the whole model touched).
void BM_ResidentMemory100kWords(benchmark::State& state) {
  std::string input = "/tmp/bench_words_100k_" + std::to_string(getpid());
  std::ofstream(input) << running_text(100000);
  long rss = 0;
  for (auto _ : state) rss = run_convert(input);
  unlink(input.c_str());
  if (rss < 0) state.SkipWithError("lomvar-convert failed");
  state.counters["maxrss_MB"] = static_cast<double>(rss) / 1024.0;
}
BENCHMARK(BM_ResidentMemory100kWords)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The cold figures through lomvar-convert itself, start-up included: a new process has an
// empty cache. range(0) = 0: the 11,000 words in lines of twelve (top-1); 1: a word a line with
// --candidates 10.
void BM_ProgramCold(benchmark::State& state) {
  const auto& words = distinct_words();
  const bool lists = state.range(0) != 0;
  std::string input = "/tmp/bench_words_cold_" + std::to_string(getpid());
  {
    std::ofstream out(input);
    for (size_t i = 0; i < words.size(); ++i)
      out << words[i] << (lists || i % 12 == 11 ? "\n" : " ");
  }
  long rss = 0;
  for (auto _ : state) rss = lists ? run_convert(input, "--candidates", "10") : run_convert(input);
  unlink(input.c_str());
  if (rss < 0) state.SkipWithError("lomvar-convert failed");
  state.counters["words/s"] = benchmark::Counter(
      static_cast<double>(words.size()) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
  state.counters["maxrss_MB"] = static_cast<double>(rss) / 1024.0;
}
BENCHMARK(BM_ProgramCold)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// ModelFile::open on the shipped model (in the page cache): the mapping, the checksum over the
// whole file and the check of every table; beside it, the checksum alone over the same bytes.
void BM_ModelOpen(benchmark::State& state) {
  std::string error;
  for (auto _ : state) {
    auto m = lomvar::words::ModelFile::open(LOMVAR_WORDS_MODEL, &error);
    if (!m) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(m.get());
  }
}
BENCHMARK(BM_ModelOpen)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ModelChecksumOnly(benchmark::State& state) {
  std::ifstream in(LOMVAR_WORDS_MODEL, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (auto _ : state) benchmark::DoNotOptimize(lomvar::words::model_checksum(bytes));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ModelChecksumOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
