// Word mode: Franco text to whole Arabic words, with ranked candidates and the user's own picks.
// This is the interface the window and lomvar-convert use; it holds no Qt and no framework.
//
// Text is UTF-8 throughout. Every Arabic spelling the converter produces consists of Arabic
// letters that Windows-1256 holds, so zb::codepage::utf8_to_cp1256 never fails on a candidate,
// unless ConvertOptions::maghrebi_letters is on.
//
// Typical use:
//   std::string error;
//   auto conv = lomvar::words::Converter::load(lomvar::words::Converter::find_model(), &error);
//   conv->convert("enta fen?")            // "انت فين؟"
//   conv->candidates("salam", 9)           // {"سلام", ...}
//   conv->candidates_in_context("ana 3ayez a3raf", 15, 9)  // "a3raf" ranked in its line
//
// A line is read as a line: when the model holds a word n-gram, convert() chooses the spellings
// of each run of Franco and Arabic words together (a Viterbi search over each word's best few
// spellings), and candidates_in_context() ranks one word's spellings by the words around it. A
// run ends at a line break, a number, a Latin word and a word the model cannot read.
//
// A line is also read by its region's conventions (words/dialect.h): fixed by
// ConvertOptions::dialect or, by default, inferred from the line's own words, the text before it
// (ConvertOptions::text_before) and the user's picks; and a word that is both Latin and Franco
// ("bar", "la") goes with its line (words/tokenizer.h).
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "words/context_model.h"
#include "words/decoder.h"
#include "words/dialect.h"
#include "words/model_file.h"
#include "words/personal_lexicon.h"
#include "words/tokenizer.h"

namespace lomvar::words {

struct ConvertOptions {
  bool keep_latin = true;          // plainly English or other Latin words stay as they are
  bool arabic_punctuation = true;  // ? , ; after an Arabic word become ؟ ، ؛
  bool context = true;             // choose spellings by the words around them
  // The regional conventions to read by; kAuto infers them from each line, the text around it
  // and the user's picks.
  Dialect dialect = Dialect::kAuto;
  bool profiles = true;  // false: every region's readings at once, whatever `dialect` says
  // Where the Maghrebi profile reads a word, write ڨ ڤ پ for the g, v and p that give ق ف ب.
  // These letters are not in Windows-1256: only for UTF-8 output.
  bool maghrebi_letters = false;
  // With kAuto: the evidence of the text before this one (a stream converted line by line),
  // which counts as the rest of the text does; this text's words are added to it.
  DialectEvidence* text_before = nullptr;
};

// A word in a text: byte range (UTF-8) and the Franco word as the converter reads it.
struct WordAt {
  size_t begin, end;
  std::string word;  // normalised; a detached article joined ("el gaw" -> "elgaw")
};

// How convert() reads a text: its tokens, the words that read both ways decided by their
// lines, and the profile of each token's line (-1: none).
struct TextPlan {
  std::vector<Token> tokens;
  std::vector<int> profile;
};

class Converter {
 public:
  // The model file to load, the first that exists of: $LOMVAR_WORDS_MODEL; words.model next to
  // the running program (the build folder's bin/); ../share/lomvar/words.model beside the
  // program's folder (an installed tree); the install prefix's share/lomvar/words.model.
  // Returns the last of these when none exists, so that the load error names it.
  static std::string find_model();

  // Maps the model file. On failure returns nullptr and sets `error` to a message that names
  // the file (missing, not a model, wrong version, damaged).
  static std::unique_ptr<Converter> load(const std::string& model_path, std::string* error);

  // Converts a whole text: every Franco word becomes its best spelling; blanks, line breaks,
  // numbers, punctuation, Arabic and (by default) English words are kept, an English word
  // the user gave an Arabic spelling to (a pick) excepted. Thread-safe.
  // The best spelling comes from a narrower search than candidates() uses, and is remembered
  // for the words seen lately, so that long texts convert fast; it is nearly always the first
  // candidate.
  std::string convert(std::string_view text, const ConvertOptions& options = {}) const;

  // What convert() decides over the whole text (the lines' Latin words and profiles), and the
  // conversion of the tokens that start in [begin, end) by that plan: a text converted piece by
  // piece, each piece starting at a token after a blank, gives what convert() gives the whole.
  TextPlan plan(std::string_view text, const ConvertOptions& options = {}) const;
  std::string convert(std::string_view text, const TextPlan& plan, size_t begin, size_t end,
                      const ConvertOptions& options = {}) const;

  // The `n` best Arabic spellings (UTF-8) of one Franco word, best first, distinct: the user's
  // picks first, then the model's. Empty for a word the model cannot read. With kAuto the
  // profile comes from the word itself and the user's picks. Thread-safe.
  std::vector<std::string> candidates(std::string_view franco_word, size_t n,
                                      const ConvertOptions& options = {}) const;

  // The profile convert() reads a text by when it is all one line: a fixed one, or with kAuto
  // the one the text and the user's picks make clear, or kAuto when none is clear.
  Dialect dialect_of(std::string_view text, const ConvertOptions& options = {}) const;

  // The `n` best spellings of the Franco word at byte offset `cursor` of `text` (as word_at()
  // finds it), ranked in the context of the words around it on its line: the user's picks
  // first, then the model's by the best reading of the whole run that holds each. Empty when
  // there is no word at the cursor. Thread-safe.
  std::vector<std::string> candidates_in_context(std::string_view text, size_t cursor, size_t n,
                                                 const ConvertOptions& options = {}) const;

  // The Franco word at byte offset `cursor` of `text` (the cursor inside it or just after its
  // last byte); nullopt when there is none.
  std::optional<WordAt> word_at(std::string_view text, size_t cursor,
                                const ConvertOptions& options = {}) const;

  // The tokens of a text, as convert() sees them.
  std::vector<Token> tokens(std::string_view text, const ConvertOptions& options = {}) const;

  // A line longer than this (bytes) is read in parts cut at a blank: the line context reaches no
  // further, so that a text of any length converts in bounded pieces.
  static constexpr size_t kMaxContextBytes = 4096;

  // The indexes of the tokens of `tokens` (as tokens() gives them for `text`) at which the text
  // can be cut into pieces that convert() turns alone into what they give in the whole text: the
  // first word after a line break, and in a long line the first word after a blank that lies
  // kMaxContextBytes or more after the line's start or the last cut.
  static std::vector<size_t> cut_points(std::string_view text, const std::vector<Token>& tokens);

  // Uses `lexicon` for the user's picks from now on (nullptr: none). Not thread-safe against
  // concurrent conversions.
  // The words the user picked spellings for count as evidence of the user's region.
  void set_personal_lexicon(std::shared_ptr<PersonalLexicon> lexicon);
  PersonalLexicon* personal_lexicon() const { return personal_.get(); }

  // Records the user's pick of `arabic` (UTF-8) for `franco_word` in the personal lexicon, so
  // that it ranks first from now on. False with `error` when there is no personal lexicon or
  // its file cannot be written (the pick still counts for this run in the latter case; the
  // same failure again comes back with `error` empty, so that it is shown once).
  bool record_pick(std::string_view franco_word, std::string_view arabic, std::string* error);
  // Takes back one record_pick() (PersonalLexicon::take_back) / forgets every pick of the word
  // (PersonalLexicon::forget). False with `error` as record_pick().
  bool take_back_pick(std::string_view franco_word, std::string_view arabic, std::string* error);
  bool forget_picks(std::string_view franco_word, std::string* error);

  const ModelFile& model() const { return *model_; }

  // Forgets the remembered best spellings (for measuring the search itself).
  void clear_cache() const;

  // The weights of the line search (for choosing them); not thread-safe against conversions.
  const ContextParams& context_params() const { return params_; }
  void set_context_params(const ContextParams& params) {
    params_ = params;
    clear_cache();
  }

  // A word's best few spellings, as the line search weighs them.
  struct Shortlist;

 private:
  struct Run;
  explicit Converter(std::unique_ptr<ModelFile> model) : model_(std::move(model)) {}
  LatinLookup latin_word(std::string_view latin) const;
  // The evidence of the user's picks so far (this run), under picks_mu_.
  DialectEvidence picks_evidence() const;
  DialectEvidence line_evidence(std::string_view text, const std::vector<Token>& tokens,
                                size_t first, size_t end) const;
  int choose_dialect(const DialectEvidence& e) const;
  // The fixed reading of token `k` of a plan, when it has one (a lone l before a Latin word is
  // ل, a lone h is ه, ...); empty otherwise.
  std::string fixed_reading(std::string_view text, const std::vector<Token>& tokens,
                            size_t k) const;
  DialectTables dialect_;
  std::shared_ptr<const Shortlist> shortlist(const std::string& word, int profile) const;
  // What a spelling outside the n-gram's vocabulary gains in the line search.
  float unknown_bonus() const { return params_.lm_weight * params_.unknown_bonus; }
  // Adds token `t` to the run; false when it ends the run instead.
  bool add_to_run(Run& run, const Token& t, std::string_view raw, int profile,
                  const std::string& fixed) const;
  void choose(Run& run, std::vector<std::string>& chosen, bool context) const;
  std::unique_ptr<ModelFile> model_;
  ContextModel context_;
  ContextParams params_{};
  std::shared_ptr<PersonalLexicon> personal_;
  // Best spellings of recent words (model only; the user's picks are looked up first).
  mutable std::mutex cache_mu_;
  mutable std::unordered_map<std::string, std::shared_ptr<const Shortlist>> cache_;
  mutable std::unordered_map<std::string, LatinWord> latin_cache_;
  mutable std::mutex picks_mu_;
  DialectEvidence picks_{};
};

}  // namespace lomvar::words
