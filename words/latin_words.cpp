/*
 * Recognises two kinds of text to be left alone: a lower-case word found in a fixed sorted list,
 * and a smiley found by scanning forward from a given byte. The two lookups are independent and
 * keep no state between calls. The scan answers with a byte count, where 0 means that no smiley
 * starts there.
 */
#include "words/latin_words.h"

#include <algorithm>
#include <array>

namespace lomvar::words {

namespace {

// Bytes from 0x80 up count as word bytes, so a letter smiley that runs into Arabic UTF-8 text is
// refused; the cast is needed because plain char may be signed.
bool is_word_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         static_cast<unsigned char>(c) >= 0x80;
}

}  // namespace

bool is_chat_abbreviation(std::string_view w) {
  // Sorted, for the binary search. English and French chat; what Franco writers also use.
  static constexpr std::array<std::string_view, 58> kAbbreviations = {
      "afaik", "asap", "bb",  "bc",   "bcp",  "bf",   "bff", "bg",   "brb",   "btw",  "cu",   "cv",
      "dm",    "dsl",  "fb",  "ftw",  "fyi",  "gf",   "gg",  "gj",   "gn",    "gr8",  "hbd",  "idc",
      "idk",   "ikr",  "ily", "imo",  "irl",  "jk",   "jsp", "lmao", "lmfao", "lol",  "lool", "mdr",
      "msg",   "nvm",  "ok",  "okay", "okey", "omg",  "pk",  "pls",  "plz",   "ptdr", "rofl", "slt",
      "stp",   "svp",  "tbh", "thx",  "tkt",  "ttyl", "txt", "ty",   "wtf",   "xd"};
  // The binary search relies on this order, so a misplaced entry stops the build.
  static_assert(std::is_sorted(kAbbreviations.begin(), kAbbreviations.end()));
  return std::binary_search(kAbbreviations.begin(), kAbbreviations.end(), w);
}

size_t emoticon_length(std::string_view t, size_t i) {
  auto ends_here = [&](size_t e) { return e >= t.size() || !is_word_byte(t[e]); };
  // Reads past the end give '\0', which lets the lookahead below go unchecked; only `i` itself
  // must be inside the text.
  auto at = [&](size_t k) { return k < t.size() ? t[k] : '\0'; };
  char c = t[i];
  if (c == '<' && at(i + 1) == '3') {  // <3, <33
    size_t e = i + 2;
    while (at(e) == '3') ++e;
    return ends_here(e) ? e - i : 0;
  }
  if (c == '^' && (at(i + 1) == '^' || (at(i + 1) == '_' && at(i + 2) == '^'))) {
    size_t e = at(i + 1) == '^' ? i + 2 : i + 3;
    return e - i;
  }
  if (c == ':' || c == ';' || c == '=') {
    size_t e = i + 1;
    if (at(e) == '-' || at(e) == '\'') ++e;
    // Mouths that are letters or digits need the check that no word follows; the others stand.
    static constexpr std::string_view kLetterMouths = "DPpOoXx3Ss";
    static constexpr std::string_view kMouths = ")(]|/\\*@$";
    char m = at(e);
    // ":-))" has its mouth at 2 and returns 4.
    if (m != '\0' && kMouths.find(m) != std::string_view::npos) {
      ++e;
      while (at(e) == m) ++e;  // :)))
      return e - i;
    }
    if (m != '\0' && kLetterMouths.find(m) != std::string_view::npos) {
      ++e;
      while (at(e) == m) ++e;  // :DDD
      return ends_here(e) ? e - i : 0;
    }
  }
  return 0;
}

}  // namespace lomvar::words
