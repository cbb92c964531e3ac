// Fuzz target: any bytes as a text for the tokeniser, convert(), word_at() and candidates().
// The tokens must cover the text without gaps or empty tokens, and every candidate must be
// Arabic letters Windows-1256 holds.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "words/arabic.h"
#include "words/words.h"

namespace {

const lomvar::words::Converter& converter() {
  static const lomvar::words::Converter* conv = [] {
    std::string error;
    auto c = lomvar::words::Converter::load(WORDS_TEST_MODEL, &error);
    if (!c) {
      std::fprintf(stderr, "%s\n", error.c_str());
      std::abort();
    }
    return c.release();
  }();
  return *conv;
}

void check_candidates(const std::vector<std::string>& cands) {
  for (const std::string& c : cands)
    if (c.empty() || !lomvar::words::arabic_from_utf8(c)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace lomvar::words;
  const Converter& conv = converter();
  std::string_view text(reinterpret_cast<const char*>(data), size);
  ConvertOptions all;
  all.keep_latin = false;
  all.arabic_punctuation = false;
  for (const ConvertOptions& o : {ConvertOptions{}, all}) {
    size_t at = 0;
    for (const Token& t : conv.tokens(text, o)) {
      if (t.begin != at || t.end <= t.begin || t.end > size) std::abort();
      at = t.end;
      if (t.kind == TokenKind::kFranco) check_candidates(conv.candidates(t.word, 3));
    }
    if (at != size) std::abort();
    std::string out = conv.convert(text, o);
    if (size > 0 && out.empty()) std::abort();
  }
  check_candidates(conv.candidates(text, 5));
  for (size_t cursor : {size_t{0}, size / 2, size}) {
    auto w = conv.word_at(text, cursor);
    if (w && (w->begin > cursor || w->end < cursor || w->end > size)) std::abort();
  }
  return 0;
}
