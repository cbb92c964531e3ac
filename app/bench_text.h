// Benchmark input: Franco text without the four letters that ask a question (words, digits,
// blanks, CR LF line breaks), and an answer function that must never be called for it.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iterator>
#include <string>

#include "app/translit.h"

namespace lomvar::bench {

inline std::string franco_text(size_t size) {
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

inline bool never_asked(const Question&) {
  std::abort();  // the text holds no ambiguous letter
}

// The literal algorithm (read the box back, write it whole, per character) on an in-memory box
// for state.range(0) bytes: the baseline each conversion benchmark is compared with in its run.
inline void literal_memory_box(benchmark::State& state) {
  const std::string input = franco_text(static_cast<size_t>(state.range(0)));
  MemoryBox box;
  for (auto _ : state) {
    transliterate_stepwise(input, box, never_asked);
    benchmark::DoNotOptimize(box);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

}  // namespace lomvar::bench
