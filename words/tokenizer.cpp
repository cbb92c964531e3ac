#include "words/tokenizer.h"

#include <algorithm>

#include "words/decoder.h"
#include "words/latin_words.h"

namespace lomvar::words {

namespace {

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_mark_digit(char c) { return c == '3' || c == '7' || c == '6' || c == '9'; }
bool is_blank_byte(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Length of a Latin-1 letter (é è à â ç ê î ô û ï and the rest of U+00C0..U+00FF but × and
// ÷) in UTF-8 at `i`, 0 when there is none. Accented vowels are letters of a Franco word.
size_t accented_at(std::string_view t, size_t i) {
  if (i + 1 >= t.size() || static_cast<unsigned char>(t[i]) != 0xC3) return 0;
  unsigned char b = static_cast<unsigned char>(t[i + 1]);
  if (b < 0x80 || b > 0xBF || b == 0x97 || b == 0xB7) return 0;
  return 2;
}
size_t letter_at(std::string_view t, size_t i) { return is_letter(t[i]) ? 1 : accented_at(t, i); }
// True when the byte before `i` ends a letter (ASCII or accented).
bool letter_before(std::string_view t, size_t i) {
  if (i == 0) return false;
  if (is_letter(t[i - 1])) return true;
  return i >= 2 && accented_at(t, i - 2) == 2;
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

// End of the word run starting at `i`: letters (accented ones too), digits, $, a prime after a
// mark digit, and an apostrophe between a letter and a letter or digit.
size_t word_end(std::string_view t, size_t i) {
  while (i < t.size()) {
    char c = t[i];
    if (is_digit(c) || c == '$') {
      ++i;
      continue;
    }
    if (size_t l = letter_at(t, i)) {
      i += l;
      continue;
    }
    size_t p = prime_at(t, i);
    if (p && i > 0 && is_mark_digit(t[i - 1])) {
      i += p;
      continue;
    }
    if (c == '\'' && letter_before(t, i) && i + 1 < t.size() &&
        (letter_at(t, i + 1) || is_digit(t[i + 1]))) {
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

// A one-letter preposition or article written with an apostrophe before its word: "l'wa2t".
bool is_apostrophe_prefix(std::string_view w) {
  return w == "l" || w == "el" || w == "al" || w == "b" || w == "f" || w == "w";
}

// How the words of a line decide a word that a word list holds and that also reads as Franco.
enum class Open { kNo, kLatinUnlessFranco, kFrancoUnlessLatin };

TokenKind classify(std::string_view w, const std::string& latin, const LatinTest& latin_test,
                   bool keep_latin, Open& open, unsigned& lists) {
  open = Open::kNo;
  lists = 0;
  bool letters = false, digits = false, zero_one = false, inner_capital = false, lower = false;
  size_t apostrophe = std::string_view::npos;
  for (size_t i = 0; i < w.size(); ++i) {
    char c = w[i];
    unsigned char next = i + 1 < w.size() ? static_cast<unsigned char>(w[i + 1]) : 0;
    if (is_letter(c) || static_cast<unsigned char>(c) == 0xC3) letters = true;
    if (is_digit(c)) digits = true;
    if (c == '0' || c == '1') zero_one = true;
    if ((c >= 'a' && c <= 'z') || (static_cast<unsigned char>(c) == 0xC3 && next >= 0xA0))
      lower = true;
    if (i > 0 && ((c >= 'A' && c <= 'Z') || (static_cast<unsigned char>(c) == 0xC3 && next < 0xA0)))
      inner_capital = true;
    if (c == '\'' && i > 0 && apostrophe == std::string_view::npos) apostrophe = i;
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
  const bool digit_letters = digits || w.find('$') != std::string_view::npos;
  const bool p_or_v = w.find_first_of("pvPV") != std::string_view::npos;
  if (is_chat_abbreviation(latin)) return TokenKind::kLatin;
  // Capitals inside a word: Franco when the word is written in mixed case and holds digit
  // letters ("7aTTa", "3aSfour"); "iPhone", "MP3", "3G" and all-capital words stay Latin.
  if (inner_capital && !(lower && digit_letters && !p_or_v)) return TokenKind::kLatin;
  if (apostrophe != std::string_view::npos) {
    // "l'wa2t", "l'bab": the article or a preposition before a Franco word; "don't", "c'est",
    // "l'homme" stay Latin.
    std::string_view head = w.substr(0, apostrophe);
    std::string rest = latin.substr(std::min(latin.size(), latin.find('\'') + 1));
    LatinWord lw = latin_test ? latin_test(rest).word : LatinWord::kNo;
    bool franco_rest =
        digit_letters || (!p_or_v && (lw == LatinWord::kNo || lw == LatinWord::kFrancoUnlessLatin));
    if (!(is_apostrophe_prefix(latin.substr(0, head.size())) && franco_rest) &&
        !(digit_letters && !p_or_v))
      return TokenKind::kLatin;
    return TokenKind::kFranco;
  }
  // p and v have no Arabic letter; without a digit letter such a word is a Latin one ("pdf").
  if (!digits && p_or_v) return TokenKind::kLatin;
  if (!digit_letters && latin_test) {
    LatinLookup found = latin_test(latin);
    lists = found.lists;
    switch (found.word) {
      case LatinWord::kLatin:
        return TokenKind::kLatin;
      case LatinWord::kLatinUnlessFranco:
        open = Open::kLatinUnlessFranco;
        return TokenKind::kLatin;
      case LatinWord::kFrancoUnlessLatin:
        open = Open::kFrancoUnlessLatin;
        return TokenKind::kFranco;
      case LatinWord::kNo:
        break;
    }
  }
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

// The ASCII letter a Latin-1 letter (second UTF-8 byte after C3) is read as in Franco.
char fold_accented(unsigned char b) {
  static const char kFold[64 + 1] =
      "aaaaaaaceeeeiiiidnooooo*ouuuuyts"   // C3 80..9F: À..ß
      "aaaaaaaceeeeiiiidnooooo/ouuuuyty";  // C3 A0..BF: à..ÿ
  return kFold[b - 0x80];
}

}  // namespace

std::string latin_form(std::string_view w) {
  std::string s;
  s.reserve(w.size());
  for (size_t i = 0; i < w.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(w[i]);
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
    s.push_back(static_cast<char>(c));
    if (c == 0xC3 && i + 1 < w.size()) {
      unsigned char b = static_cast<unsigned char>(w[++i]);
      if (b >= 0x80 && b <= 0x9E && b != 0x97) b = static_cast<unsigned char>(b + 0x20);
      s.push_back(static_cast<char>(b));
    }
  }
  return s;
}

std::string franco_form(std::string_view w) {
  // Mixed case with capitals inside: the capitals T S D H Z mark emphatic letters.
  bool lower = false, inner_capital = false;
  for (size_t i = 0; i < w.size(); ++i) {
    if (w[i] >= 'a' && w[i] <= 'z') lower = true;
    if (i > 0 && w[i] >= 'A' && w[i] <= 'Z') inner_capital = true;
  }
  const bool keep_capitals = lower && inner_capital;
  std::string s;
  s.reserve(w.size());
  for (size_t i = 0; i < w.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(w[i]);
    if (c == 0xC3 && accented_at(w, i)) {
      s.push_back(fold_accented(static_cast<unsigned char>(w[++i])));
      continue;
    }
    if (c == '\'' && letter_before(w, i) && i + 1 < w.size() &&
        (letter_at(w, i + 1) || is_digit(w[i + 1]))) {
      // "l'wa2t" is the article joined; any other apostrophe between letters is dropped.
      std::string head = latin_form(w.substr(0, i));
      if (head == "l" || head == "el" || head == "al") s = "el";
      continue;
    }
    // normalize_franco lowers every capital: a kept mark goes through it as a control byte.
    if (keep_capitals && i > 0 && is_emphatic_capital(static_cast<char>(c))) c = c - 'A' + 1;
    s.push_back(static_cast<char>(c));
  }
  std::string out = normalize_franco(s);
  for (char& c : out)
    if (c >= 1 && c <= 26) c = static_cast<char>(c - 1 + 'A');
  return out;
}

std::vector<Token> tokenize(std::string_view t, const EnglishTest& is_english, bool keep_latin) {
  LatinTest test;
  if (is_english)
    test = [&is_english](std::string_view w) {
      return is_english(w) ? LatinLookup{LatinWord::kLatin, 1} : LatinLookup{};
    };
  return tokenize_in_context(t, test, keep_latin);
}

std::vector<Token> tokenize_in_context(std::string_view t, const LatinTest& latin_test,
                                       bool keep_latin) {
  std::vector<Token> out;
  std::vector<Open> open;       // per token of `out`
  std::vector<char> counts;     // per token: 1 when it is evidence of the line's language
  std::vector<unsigned> lists;  // per token: the Latin lists that hold it
  // A token whose kind the line around it cannot change, and that is no evidence of it.
  auto settled = [&](TokenKind kind, size_t begin, size_t end) {
    out.push_back({kind, begin, end, {}});
    open.push_back(Open::kNo);
    counts.push_back(0);
    lists.push_back(0);
  };
  size_t i = 0;
  while (i < t.size()) {
    char c = t[i];
    // Only a chunk that starts after a blank can be a link; checking it once per chunk keeps a
    // long text without blanks linear.
    if (!is_blank_byte(c) && (i == 0 || is_blank_byte(t[i - 1]))) {
      size_t chunk_end = i;
      while (chunk_end < t.size() && !is_blank_byte(t[chunk_end])) ++chunk_end;
      if (is_link_chunk(t.substr(i, chunk_end - i))) {
        settled(TokenKind::kLatin, i, chunk_end);
        i = chunk_end;
        continue;
      }
    }
    if (size_t e = emoticon_length(t, i)) {
      settled(TokenKind::kLatin, i, i + e);
      i += e;
      continue;
    }
    if (letter_at(t, i) || is_digit(c) ||
        (c == '$' && i + 1 < t.size() && (is_letter(t[i + 1]) || is_digit(t[i + 1])))) {
      size_t e = word_end(t, i);
      std::string_view w = t.substr(i, e - i);
      if (w.size() > kMaxTokenBytes) {
        // Longer than any word: copied through as it stands.
        settled(TokenKind::kOther, i, e);
        i = e;
        continue;
      }
      std::string latin = latin_form(w);
      Open o;
      unsigned in_lists;
      TokenKind kind = classify(w, latin, latin_test, keep_latin, o, in_lists);
      lists.push_back(in_lists);
      out.push_back({kind, i, e, kind == TokenKind::kFranco ? franco_form(w) : std::string()});
      open.push_back(o);
      counts.push_back(
          kind == TokenKind::kFranco ||
          (kind == TokenKind::kLatin && letter_at(t, i) && !is_chat_abbreviation(latin)));
      i = e;
      continue;
    }
    if (arabic_at(t, i)) {
      size_t e = arabic_end(t, i);
      settled(TokenKind::kArabic, i, e);
      i = e;
      continue;
    }
    // One character, or one piece of bytes that is not UTF-8 (a character cut short, a stray
    // byte): each is a token of its own, so that every byte sequence moves forward.
    size_t n = utf8_length(t, i);
    size_t e = i + (n ? n : invalid_length(t, i));
    settled(TokenKind::kOther, i, e);
    i = e;
  }
  // A word that is both a Latin word and a Franco one goes with the line around it: Franco in a
  // line that is mostly Franco ("ana ra7 el bar"), Latin in one that is mostly Latin ("je suis
  // la"). Each side needs a clear lead over the other; otherwise the word keeps its default.
  for (size_t line = 0; line < out.size();) {
    size_t end = line;
    while (end < out.size() &&
           !(out[end].kind == TokenKind::kOther && t.substr(out[end].begin, 1) == "\n"))
      ++end;
    // Sure words count one; deciding a Latin word, a word that reads both ways counts half for
    // its default side.
    double franco = 0, latin = 0, latin_of[2] = {0, 0}, open_franco = 0, open_latin = 0;
    bool any_open = false;
    for (size_t k = line; k < end; ++k) {
      if (open[k] == Open::kFrancoUnlessLatin) open_franco += 0.5;
      if (open[k] == Open::kLatinUnlessFranco) open_latin += 0.5;
      if (open[k] != Open::kNo) {
        any_open = true;
        continue;
      }
      if (!counts[k]) continue;
      if (out[k].kind == TokenKind::kFranco) {
        ++franco;
      } else {
        ++latin;
        for (int b = 0; b < 2; ++b) latin_of[b] += lists[k] == 0 || (lists[k] >> b & 1);
      }
    }
    if (any_open) {
      for (size_t k = line; k < end; ++k) {
        if (open[k] == Open::kLatinUnlessFranco) {
          double f = franco + open_franco, l = latin + open_latin - 0.5;
          if (f < 1 || f <= 2 * l) continue;
          out[k].kind = TokenKind::kFranco;
          out[k].word = franco_form(t.substr(out[k].begin, out[k].end - out[k].begin));
        } else if (open[k] == Open::kFrancoUnlessLatin) {
          double same = 0;
          for (int b = 0; b < 2; ++b)
            if (lists[k] >> b & 1) same = std::max(same, latin_of[b]);
          if (lists[k] == 0) same = latin;
          if (same < 2 * franco + 2) continue;
          out[k].kind = TokenKind::kLatin;
          out[k].word.clear();
        }
      }
    }
    line = end + 1;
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
