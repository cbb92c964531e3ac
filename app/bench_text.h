// Benchmark input: Franco text without the four letters that ask a question (words, digits,
// blanks, CR LF line breaks), and an answer function that must never be called for it.
#pragma once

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

}  // namespace lomvar::bench
