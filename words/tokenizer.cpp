#include "words/tokenizer.h"

#include "words/decoder.h"

namespace lomvar::words {

namespace {

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_mark_digit(char c) { return c == '3' || c == '7' || c == '6' || c == '9'; }
bool is_blank_byte(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Length of a prime (' ` ’ ′) at `i`, 0 when there is none.
size_t prime_at(std::string_view t, size_t i) {
  if (t[i] == '\'' || t[i] == '`') return 1;
  if (i + 2 < t.size() && static_cast<unsigned char>(t[i]) == 0xE2 &&
      static_cast<unsigned char>(t[i + 1]) == 0x80 &&
      (static_cast<unsigned char>(t[i + 2]) == 0x99 ||
       static_cast<unsigned char>(t[i + 2]) == 0xB2))
    return 3;
  return 0;
}

// End of the word run starting at `i`: letters, digits, $, a prime after a mark digit, and an
// apostrophe between two letters.
size_t word_end(std::string_view t, size_t i) {
  while (i < t.size()) {
    char c = t[i];
    if (is_letter(c) || is_digit(c) || c == '$') {
      ++i;
      continue;
    }
    size_t p = prime_at(t, i);
    if (p && i > 0 && is_mark_digit(t[i - 1])) {
      i += p;
      continue;
    }
    if (c == '\'' && i > 0 && is_letter(t[i - 1]) && i + 1 < t.size() && is_letter(t[i + 1])) {
      ++i;
      continue;
    }
    break;
  }
  return i;
}

// The UTF-8 sequence starting with lead byte `c`: its length (0: not a lead byte) and the range
// its second byte must fall in (shortest forms only, no surrogates, at most U+10FFFF).
struct LeadByte {
  size_t length;
  unsigned char lo, hi;
};
LeadByte lead_byte(unsigned char c) {
  if (c < 0x80) return {1, 0, 0};
  if (c >= 0xC2 && c <= 0xDF) return {2, 0x80, 0xBF};
  if (c == 0xE0) return {3, 0xA0, 0xBF};
  if (c == 0xED) return {3, 0x80, 0x9F};
  if (c >= 0xE1 && c <= 0xEF) return {3, 0x80, 0xBF};
  if (c == 0xF0) return {4, 0x90, 0xBF};
  if (c >= 0xF1 && c <= 0xF3) return {4, 0x80, 0xBF};
  if (c == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

// How many bytes at `i` continue the sequence its lead byte starts, as far as they are valid.
size_t valid_prefix(std::string_view t, size_t i, const LeadByte& lead) {
  size_t n = 1;
  while (n < lead.length && i + n < t.size()) {
    unsigned char b = static_cast<unsigned char>(t[i + n]);
    bool ok = n == 1 ? (b >= lead.lo && b <= lead.hi) : (b & 0xC0) == 0x80;
    if (!ok) break;
    ++n;
  }
  return n;
}

// Length of the whole, valid UTF-8 character at `i`; 0 when the bytes there are not one.
size_t utf8_length(std::string_view t, size_t i) {
  LeadByte lead = lead_byte(static_cast<unsigned char>(t[i]));
  if (lead.length <= 1) return lead.length;
  return valid_prefix(t, i, lead) == lead.length ? lead.length : 0;
}

// Length of the bytes at `i` that are not a valid character: a lead byte with the continuation
// bytes that still fit it (a character cut short), or one stray byte. Always at least 1.
size_t invalid_length(std::string_view t, size_t i) {
  LeadByte lead = lead_byte(static_cast<unsigned char>(t[i]));
  return lead.length == 0 ? 1 : valid_prefix(t, i, lead);
}

// Arabic letters in UTF-8 are two bytes with lead bytes D8..DB (U+0600..U+06FF).
bool arabic_at(std::string_view t, size_t i) {
  unsigned char c = static_cast<unsigned char>(t[i]);
  return c >= 0xD8 && c <= 0xDB && utf8_length(t, i) == 2;
}

size_t arabic_end(std::string_view t, size_t i) {
  while (i < t.size() && arabic_at(t, i)) i += 2;
  return i;
}

// A URL, an e-mail address, a mention or a hashtag: the whole blank-free chunk stays.
bool is_link_chunk(std::string_view chunk) {
  if (chunk.empty()) return false;
  if (chunk[0] == '#' || chunk[0] == '@') return chunk.size() > 1;
  return chunk.find("://") != std::string_view::npos || chunk.find('@') != std::string_view::npos ||
         chunk.substr(0, 4) == "www.";
}

TokenKind classify(std::string_view w, const std::string& lower, const EnglishTest& is_english,
                   bool keep_latin) {
  bool letters = false, digits = false, zero_one = false, inner_capital = false, apostrophe = false;
  for (size_t i = 0; i < w.size(); ++i) {
    char c = w[i];
    if (is_letter(c)) letters = true;
    if (is_digit(c)) digits = true;
    if (c == '0' || c == '1') zero_one = true;
    if (c >= 'A' && c <= 'Z' && i > 0) inner_capital = true;
    if (c == '\'' && i > 0 && is_letter(w[i - 1])) apostrophe = true;
  }
  if (!letters) {
    bool only_digits = true;
    for (char c : w) only_digits = only_digits && is_digit(c);
    if (only_digits) return TokenKind::kNumber;
    if (w.find('$') != std::string_view::npos && !digits && w.size() == 1) return TokenKind::kOther;
    return w.find_first_of("23456789") != std::string_view::npos && !zero_one ? TokenKind::kFranco
                                                                              : TokenKind::kOther;
  }
  if (zero_one) return TokenKind::kLatin;
  if (!keep_latin) return TokenKind::kFranco;
  if (inner_capital || apostrophe) return TokenKind::kLatin;
  // p and v have no Arabic letter; without a digit letter such a word is a Latin one ("pdf").
  if (!digits && w.find_first_of("pvPV") != std::string_view::npos) return TokenKind::kLatin;
  if (!digits && w.find('$') == std::string_view::npos && is_english && is_english(lower))
    return TokenKind::kLatin;
  return TokenKind::kFranco;
}

// An article, alone or after a one-letter preposition, written apart from its word: "el gaw",
// "fel beit", "3al shoghl".
bool is_detached_article(std::string_view w) {
  static const char* const kArticles[] = {"el",  "al",  "il",  "l",   "fel", "fil", "bel",
                                          "bil", "lel", "lil", "wel", "wil", "3al"};
  for (const char* a : kArticles)
    if (w == a) return true;
  return false;
}

}  // namespace

std::vector<Token> tokenize(std::string_view t, const EnglishTest& is_english, bool keep_latin) {
  std::vector<Token> out;
  size_t i = 0;
  while (i < t.size()) {
    char c = t[i];
    // Only a chunk that starts after a blank can be a link; checking it once per chunk keeps a
    // long text without blanks linear.
    if (!is_blank_byte(c) && (i == 0 || is_blank_byte(t[i - 1]))) {
      size_t chunk_end = i;
      while (chunk_end < t.size() && !is_blank_byte(t[chunk_end])) ++chunk_end;
      if (is_link_chunk(t.substr(i, chunk_end - i))) {
        out.push_back({TokenKind::kLatin, i, chunk_end, {}});
        i = chunk_end;
        continue;
      }
    }
    if (is_letter(c) || is_digit(c) ||
        (c == '$' && i + 1 < t.size() && (is_letter(t[i + 1]) || is_digit(t[i + 1])))) {
      size_t e = word_end(t, i);
      std::string_view w = t.substr(i, e - i);
      if (w.size() > kMaxTokenBytes) {
        // Longer than any word: copied through as it stands.
        out.push_back({TokenKind::kOther, i, e, {}});
        i = e;
        continue;
      }
      std::string lower = normalize_franco(w);
      TokenKind kind = classify(w, lower, is_english, keep_latin);
      out.push_back({kind, i, e, kind == TokenKind::kFranco ? lower : std::string()});
      i = e;
      continue;
    }
    if (arabic_at(t, i)) {
      size_t e = arabic_end(t, i);
      out.push_back({TokenKind::kArabic, i, e, {}});
      i = e;
      continue;
    }
    // One character, or one piece of bytes that is not UTF-8 (a character cut short, a stray
    // byte): each is a token of its own, so that every byte sequence moves forward.
    size_t n = utf8_length(t, i);
    size_t e = i + (n ? n : invalid_length(t, i));
    out.push_back({TokenKind::kOther, i, e, {}});
    i = e;
  }
  // A detached article joins the Franco word after it: "el gaw", "el-gaw".
  std::vector<Token> joined;
  for (size_t k = 0; k < out.size(); ++k) {
    if (out[k].kind == TokenKind::kFranco && is_detached_article(out[k].word) &&
        k + 2 < out.size() && out[k + 2].kind == TokenKind::kFranco &&
        out[k + 1].end - out[k + 1].begin == 1 &&
        (t[out[k + 1].begin] == ' ' || t[out[k + 1].begin] == '-')) {
      std::string article = out[k].word == "l" ? "el" : out[k].word;
      joined.push_back(
          {TokenKind::kFranco, out[k].begin, out[k + 2].end, article + out[k + 2].word});
      k += 2;
      continue;
    }
    joined.push_back(out[k]);
  }
  return joined;
}

}  // namespace lomvar::words
