// Fuzz target: bytes as a run of key presses, releases, clicks and mode changes for the
// composer. Whatever the keys, the list holds at most nine spellings with the highlight among
// them, nothing is shown while nothing is typed, commits and the preedit are UTF-8, and in
// Latin mode every key goes on untouched.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "ime/ibus/composer.h"
#include "ime/ibus/word_source.h"

namespace {

using namespace lomvar::ime;

WordSource* words() {
  static WordSource* source = [] {
    std::string error;
    // The lexicon's folder does not exist: picks fail to save, which is a path to try too.
    auto w = WordSource::open(WORDS_TEST_MODEL, "/nonexistent/lomvar-fuzz/personal.tsv", &error);
    if (!w) {
      std::fprintf(stderr, "%s\n", error.c_str());
      std::abort();
    }
    return w.release();
  }();
  return source;
}

bool utf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

constexpr uint32_t kSpecial[] = {key::kBackSpace,
                                 key::kTab,
                                 key::kReturn,
                                 key::kEscape,
                                 key::kDelete,
                                 key::kHome,
                                 key::kLeft,
                                 key::kUp,
                                 key::kRight,
                                 key::kDown,
                                 key::kPageUp,
                                 key::kPageDown,
                                 key::kEnd,
                                 key::kKpEnter,
                                 key::kKp0,
                                 key::kKp9,
                                 key::kLeftTab,
                                 key::kKpSpace,
                                 0xffe1 /* Shift_L */,
                                 0x5d3 /* an Arabic letter */,
                                 0xffbe /* F1 */,
                                 0x10000e9};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Composer c(words());
  std::string error;
  c.on_error = [&](const std::string& why) { error = why; };
  for (size_t i = 0; i + 1 < size; i += 2) {
    const uint8_t what = data[i], how = data[i + 1];
    Composer::Result r;
    if (what == 0xff) {
      r = c.pick(how % 12);
    } else if (what == 0xfe) {
      r = c.flush();
    } else if (what == 0xfd) {
      c.set_latin(how & 1);
    } else if (what == 0xfc) {
      c.set_surrounding(std::string(reinterpret_cast<const char*>(data), i));
    } else {
      Key k;
      k.sym = what < 0x80 ? (what % 95) + 0x20
                          : kSpecial[(what - 0x80) % (sizeof kSpecial / sizeof kSpecial[0])];
      k.mods = ((how & 1) ? mod::kShift : 0) | ((how & 2) ? mod::kControl : 0) |
               ((how & 4) ? mod::kAlt : 0) | ((how & 8) ? mod::kRelease : 0) |
               ((how & 16) ? mod::kSuper : 0) | ((how & 32) ? mod::kLock : 0);
      r = c.key(k);
      if (c.latin() && (r.handled || !r.commit.empty())) std::abort();
    }
    const View& v = c.view();
    if (!utf8(r.commit) || !utf8(v.preedit)) std::abort();
    if (v.candidates.size() > Composer::kCandidates) std::abort();
    if (!v.candidates.empty() && v.cursor >= v.candidates.size()) std::abort();
    if (v.preedit.empty() && !v.candidates.empty()) std::abort();
  }
  return 0;
}
