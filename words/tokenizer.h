// Finds the Franco words of a text; everything else (numbers, punctuation, blanks, line breaks,
// Arabic already there, and plainly English or other Latin text) passes through.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace lomvar::words {

enum class TokenKind {
  kFranco,  // a Franco word: converted
  kLatin,   // English or other Latin text, a URL, a mention: kept
  kNumber,  // digits standing alone: kept
  kArabic,  // Arabic letters already in the text: kept
  kOther,   // blanks, line breaks, punctuation, anything else: kept
};

struct Token {
  TokenKind kind;
  size_t begin, end;  // byte range in the text (UTF-8)
  std::string word;   // kFranco only: the normalised word, a detached article joined to it
};

// A run of letters and digits longer than this is no word: it is copied through as kOther, never
// searched or remembered.
inline constexpr size_t kMaxTokenBytes = 64;

// True when a lower-case ASCII word is plainly English.
using EnglishTest = std::function<bool(std::string_view)>;

// Splits UTF-8 text into tokens that cover it without gaps, in time linear in its length. Bytes
// that are not UTF-8 (a character cut short, a stray byte) come out as kOther tokens of their
// own, so that they are copied as they stand. Latin words that `is_english`
// accepts, or that look like no Franco (capitals inside the word, 0/1 among letters, an
// apostrophe between letters, p or v with no digit letter), come out as kLatin when
// `keep_latin` is set. A Franco article ("el", "al", "il", "l", also after a preposition:
// "fel", "bel", "lel", "wel", "3al") followed by one blank or hyphen and a Franco word joins
// that word.
std::vector<Token> tokenize(std::string_view text, const EnglishTest& is_english, bool keep_latin);

}  // namespace lomvar::words
