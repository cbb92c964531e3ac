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

// True when a word in latin_form is plainly English (or French).
using EnglishTest = std::function<bool(std::string_view)>;

// What the Latin word lists say of a word in latin_form.
enum class LatinWord {
  kNo,                 // not a Latin word: Franco
  kLatin,              // a Latin word that reads as no Franco word
  kLatinUnlessFranco,  // a Latin word that is also a Franco one ("bar" بر): Latin unless the
                       // line around it is Franco
  kFrancoUnlessLatin,  // a written Franco spelling that is also a Latin word ("la" لا): Franco
                       // unless the line around it is Latin
};
// What a lookup in the word lists gives: the verdict, and which lists hold the word (1 English,
// 2 French; 0 when unknown).
struct LatinLookup {
  LatinWord word = LatinWord::kNo;
  unsigned lists = 0;
};
using LatinTest = std::function<LatinLookup(std::string_view)>;

// True for the capitals that mark an emphatic letter inside a mixed-case Franco word ("7aTTa",
// "3aSfour"): T ط, S ص, D ض, H ح, Z ظ.
inline bool is_emphatic_capital(char c) {
  return c == 'T' || c == 'S' || c == 'D' || c == 'H' || c == 'Z';
}

// A Latin word as the word lists hold it: lower case, accents kept ("Héna" -> "héna").
std::string latin_form(std::string_view word);

// A Franco word as the converter reads it: normalize_franco's form (lower case, primes as ',
// emphasis repeats collapsed) with accented vowels read as plain ones ("wé7ed" -> "we7ed"), an
// article before an apostrophe joined ("l'wa2t" -> "elwa2t"), other apostrophes between letters
// dropped, and in a mixed-case word the capitals T S D H Z after the first letter kept as marks
// of the emphatic letters ("7aTTa" -> "7aTTa", "Salam" -> "salam"). Applied twice it gives the
// same word.
std::string franco_form(std::string_view word);

// Splits UTF-8 text into tokens that cover it without gaps, in time linear in its length. Bytes
// that are not UTF-8 (a character cut short, a stray byte) come out as kOther tokens of their
// own, so that they are copied as they stand. Letters with accents are letters of the word. Latin
// words that `is_english` accepts (given latin_form), chat abbreviations and emoticons ("lol",
// ":D", "<3"), and words that look like no Franco come out as kLatin when `keep_latin` is set: 0/1
// among letters, p or v with no digit letter, capitals inside a word unless it is in mixed case
// with digit letters ("7aTTa"), an apostrophe between letters unless the word holds digit letters
// or is a one-letter preposition or article before a Franco word
// ("l'wa2t", "l'bab"). Emoticons are kLatin even when Latin words are converted. A Franco article
// ("el", "al", "il", "l", also after a preposition: "fel", "bel", "lel", "wel", "3al") followed by
// one blank or hyphen and a Franco word joins that word.
std::vector<Token> tokenize(std::string_view text, const EnglishTest& is_english, bool keep_latin);

// The same with the line deciding the words that read both ways: such a word goes with the
// line's other words when they are clearly Franco (more than twice as many Franco words as
// Latin ones, at least one) or clearly Latin (at least twice as many Latin words as Franco ones,
// and two more; for a written Franco spelling only Latin words of a list that holds it count,
// so that "ana" stays Franco in an English line), and keeps its default otherwise. Deciding a
// Latin word, the other words that read both ways count half for their default side; deciding a
// Franco spelling, they count for neither. Chat abbreviations, emoticons, links,
// numbers and Arabic count for neither.
std::vector<Token> tokenize_in_context(std::string_view text, const LatinTest& latin,
                                       bool keep_latin);

}  // namespace lomvar::words
