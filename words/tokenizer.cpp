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

// Arabic letters in UTF-8 start with lead bytes D8..DB (U+0600..U+06FF).
size_t arabic_end(std::string_view t, size_t i) {
  while (i + 1 < t.size()) {
    unsigned char c = static_cast<unsigned char>(t[i]);
    if (c < 0xD8 || c > 0xDB) break;
    i += 2;
  }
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
    if (!is_blank_byte(c)) {
      size_t chunk_end = i;
      while (chunk_end < t.size() && !is_blank_byte(t[chunk_end])) ++chunk_end;
      if ((i == 0 || is_blank_byte(t[i - 1])) && is_link_chunk(t.substr(i, chunk_end - i))) {
        out.push_back({TokenKind::kLatin, i, chunk_end, {}});
        i = chunk_end;
        continue;
      }
    }
    if (is_letter(c) || is_digit(c) ||
        (c == '$' && i + 1 < t.size() && (is_letter(t[i + 1]) || is_digit(t[i + 1])))) {
      size_t e = word_end(t, i);
      std::string_view w = t.substr(i, e - i);
      std::string lower = normalize_franco(w);
      TokenKind kind = classify(w, lower, is_english, keep_latin);
      out.push_back({kind, i, e, kind == TokenKind::kFranco ? lower : std::string()});
      i = e;
      continue;
    }
    unsigned char u = static_cast<unsigned char>(c);
    if (u >= 0xD8 && u <= 0xDB) {
      size_t e = arabic_end(t, i);
      out.push_back({TokenKind::kArabic, i, e, {}});
      i = e;
      continue;
    }
    size_t e = i + 1;
    if (u >= 0xC0) {
      while (e < t.size() && (static_cast<unsigned char>(t[e]) & 0xC0) == 0x80) ++e;
    }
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
