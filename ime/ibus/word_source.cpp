#include "ime/ibus/word_source.h"

#include <algorithm>

#include "words/words.h"

namespace lomvar::ime {

namespace {

Piece::Kind kind_of(words::TokenKind k) {
  switch (k) {
    case words::TokenKind::kFranco:
      return Piece::kFranco;
    case words::TokenKind::kLatin:
      return Piece::kLatin;
    case words::TokenKind::kNumber:
      return Piece::kNumber;
    case words::TokenKind::kArabic:
      return Piece::kArabic;
    default:
      return Piece::kOther;
  }
}

}  // namespace

WordSource::WordSource(std::unique_ptr<words::Converter> converter)
    : converter_(std::move(converter)) {}

WordSource::~WordSource() = default;

std::unique_ptr<WordSource> WordSource::open(const std::string& model_path,
                                             const std::string& lexicon_path, std::string* error) {
  auto conv = words::Converter::load(
      model_path.empty() ? words::Converter::find_model() : model_path, error);
  if (!conv) return nullptr;
  std::unique_ptr<WordSource> source(new WordSource(std::move(conv)));
  auto lexicon = std::make_shared<words::PersonalLexicon>();
  std::string lexicon_error;
  if (lexicon->load(lexicon_path.empty() ? words::PersonalLexicon::default_path() : lexicon_path,
                    &lexicon_error)) {
    source->converter_->set_personal_lexicon(lexicon);
  } else {
    source->lexicon_error_ = lexicon_error;
  }
  return source;
}

std::vector<Piece> WordSource::split(std::string_view text) const {
  std::vector<Piece> out;
  for (words::Token& t : converter_->tokens(text))
    out.push_back({kind_of(t.kind), t.begin, t.end, std::move(t.word)});
  return out;
}

std::string WordSource::convert(std::string_view text) const {
  // The engine commits each word as it is typed, before the words after it are known: it reads
  // words alone, without the line context that the window and lomvar-convert use.
  words::ConvertOptions alone;
  alone.context = false;
  return converter_->convert(text, alone);
}

std::string WordSource::convert(std::string_view text, size_t begin, size_t end) const {
  // A line decides its words' profile and its Latin words: the part is read in its line (and,
  // as convert() reads, without the word context).
  words::ConvertOptions alone;
  alone.context = false;
  return converter_->convert(text, converter_->plan(text, alone), begin, end, alone);
}

std::vector<std::string> WordSource::candidates(std::string_view before, std::string_view word,
                                                size_t n) const {
  // The word is read in its line: by the line's profile, and as running text converts it there.
  const std::string line = std::string(before) + std::string(word);
  const words::TextPlan plan = converter_->plan(line);
  words::ConvertOptions options;
  options.context = false;
  bool in_line = false;
  for (size_t k = 0; k < plan.tokens.size(); ++k)
    if (plan.tokens[k].begin == before.size() && plan.tokens[k].end == line.size()) {
      in_line = true;
      if (plan.profile[k] >= 0) options.dialect = static_cast<words::Dialect>(plan.profile[k] + 1);
    }
  std::vector<std::string> list = converter_->candidates(word, n, options);
  // The spelling that running text gets leads, so that typing on commits what the converter
  // writes; it is nearly always the first candidate already.
  words::ConvertOptions alone;
  alone.context = false;
  std::string best =
      in_line ? converter_->convert(line, plan, before.size(), line.size(), alone) : convert(word);
  if (best.empty() || best == word || n == 0) return list;
  auto it = std::find(list.begin(), list.end(), best);
  if (it == list.end()) {
    list.insert(list.begin(), best);
    if (list.size() > n) list.resize(n);
  } else {
    std::rotate(list.begin(), it, it + 1);
  }
  return list;
}

bool WordSource::is_detached_article(std::string_view word) const {
  // The tokeniser joins an article to the Franco word after it; ask it rather than keep a list.
  std::string probe = std::string(word) + " 7ob";
  auto tokens = converter_->tokens(probe);
  return tokens.size() == 1 && tokens[0].kind == words::TokenKind::kFranco;
}

bool WordSource::record_pick(std::string_view word, std::string_view arabic, std::string* error) {
  if (!converter_->personal_lexicon()) {
    *error = lexicon_error_.empty() ? "no personal lexicon is in use" : lexicon_error_;
    return false;
  }
  return converter_->record_pick(word, arabic, error);
}

}  // namespace lomvar::ime
