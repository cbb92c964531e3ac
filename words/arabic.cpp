/*
 * Converts Arabic words between UTF-8 and the one-byte letters the converter works on, and derives
 * from those bytes a loose form for comparison and a hash that assigns words to data splits.
 * Conversion inward filters strictly, so its results hold letters only; folding and hashing take
 * bytes as they come.
 */
#include "words/arabic.h"

#include "platform/codepage/codepage.h"

namespace lomvar::words {

bool is_arabic_letter(unsigned char b) {
  if (b >= 0xC1 && b <= 0xD6) return true;  // hamza .. dad
  if (b >= 0xD8 && b <= 0xDB) return true;  // tah .. ghain
  if (b >= 0xDD && b <= 0xDF) return true;  // feh, qaf, kaf
  return b == 0xE1 || b == 0xE3 || b == 0xE4 || b == 0xE5 || b == 0xE6 || b == 0xEC || b == 0xED ||
         b == 0x81 || b == 0x8D || b == 0x8E || b == 0x90 || b == 0x98;
}

namespace {
bool is_dropped_mark(unsigned char b) {
  // Tatweel and the harakat Windows-1256 holds.
  return b == 0xDC || b == 0xF0 || b == 0xF1 || b == 0xF2 || b == 0xF3 || b == 0xF5 || b == 0xF6 ||
         b == 0xF8 || b == 0xFA;
}
}  // namespace

std::optional<std::string> arabic_from_utf8(std::string_view utf8) {
  auto bytes = zb::codepage::utf8_to_cp1256(utf8);
  if (!bytes) return std::nullopt;
  std::string out;
  out.reserve(bytes->size());
  for (unsigned char b : *bytes) {
    // Tested before the letters, because a mark is no letter and would reject the whole word. Text
    // of marks alone gives an empty string, not nullopt.
    if (is_dropped_mark(b)) continue;
    if (!is_arabic_letter(b)) return std::nullopt;
    out.push_back(static_cast<char>(b));
  }
  return out;
}

std::string arabic_to_utf8(std::string_view cp1256) { return zb::codepage::cp1256_to_utf8(cp1256); }

std::string loose_fold(std::string_view w) {
  std::string out;
  out.reserve(w.size());
  for (char c : w) {
    switch (c) {
      case ar::kAlefHamza:
      case ar::kAlefHamzaLow:
      case ar::kAlefMadda:
        out.push_back(ar::kAlef);
        break;
      case ar::kTehMarbuta:
        out.push_back(ar::kHeh);
        break;
      case ar::kAlefMaksura:
      case ar::kYehHamza:
        out.push_back(ar::kYeh);
        break;
      case ar::kWawHamza:
        out.push_back(ar::kWaw);
        break;
      // Nothing is written, so the result can be shorter than the word.
      case ar::kHamza:
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

uint64_t stable_hash(std::string_view bytes) {
  uint64_t h = 1469598103934665603ull;
  // Read as unsigned: a negative char would sign-extend and change the upper bits too. The product
  // wraps modulo 2^64.
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

// Remainder 3 here and 7 below keep the two splits disjoint; changing the hash or a remainder
// moves words between them.
bool is_held_out(std::string_view w) { return stable_hash(w) % 10 == 3; }

bool is_dev_word(std::string_view w) { return stable_hash(w) % 10 == 7; }

std::string arabic_punctuation(char c) {
  switch (c) {
    case '?':
      return "\xD8\x9F";  // ؟
    case ',':
      return "\xD8\x8C";  // ،
    case ';':
      return "\xD8\x9B";  // ؛
    default:
      // The byte is passed on unchanged, so the result is valid UTF-8 only for ASCII.
      return std::string(1, c);
  }
}

}  // namespace lomvar::words
