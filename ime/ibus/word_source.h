// What the input method asks of the word model: the one place where the engine meets words/,
// so that a change of that interface is a change here only.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lomvar::words {
class Converter;
struct ConvertOptions;
}  // namespace lomvar::words

namespace lomvar::ime {

// A piece of typed text, as the converter splits it.
struct Piece {
  enum Kind { kFranco, kLatin, kNumber, kArabic, kOther } kind;
  size_t begin, end;  // byte range
  std::string word;   // kFranco: the normalised word (a detached article joined to it)
};

class WordSource {
 public:
  // Loads the model at `model_path` (empty: where the converter finds it) and the personal
  // lexicon at `lexicon_path` (empty: the user's). nullptr with `error` when the model cannot
  // be used. A lexicon that cannot be read leaves picks unsaved, with the reason in
  // lexicon_error(), so that the file is never replaced by one that lost its lines.
  static std::unique_ptr<WordSource> open(const std::string& model_path,
                                          const std::string& lexicon_path, std::string* error);
  ~WordSource();

  // The pieces of `text` that cover it, as word mode reads them.
  std::vector<Piece> split(std::string_view text) const;

  // `text` converted as word mode converts it.
  std::string convert(std::string_view text) const;

  // Up to `n` spellings of the Franco word `typed` (as typed), ranked in the context of
  // `before`, what precedes it in the application (its last line counts): first the one that
  // convert() gives the word at the end of that line, then the others best first. Without a
  // fixed convention, the region is inferred from `typed_before` (the Franco typed before it
  // on the line) with the word.
  std::vector<std::string> candidates(std::string_view before, std::string_view typed_before,
                                      std::string_view typed, size_t n) const;

  // The regional conventions to read by: "auto" (inferred), "egyptian", "levantine", "gulf",
  // "iraqi" or "maghrebi". False (and nothing changed) for another name.
  bool set_convention(std::string_view name);

  // True when `word` is an article written apart that waits for the word after it.
  bool is_detached_article(std::string_view word) const;

  // Writes the user's pick to the personal lexicon. False with `error` when it is not saved.
  bool record_pick(std::string_view word, std::string_view arabic, std::string* error);

  const std::string& lexicon_error() const { return lexicon_error_; }

 private:
  explicit WordSource(std::unique_ptr<words::Converter> converter);
  std::unique_ptr<words::Converter> converter_;
  std::unique_ptr<words::ConvertOptions> options_;  // the convention fixed, if one is
  std::string lexicon_error_;
};

}  // namespace lomvar::ime
