#include "ime/ibus/word_source.h"

#include <algorithm>
#include <optional>

#include "words/decoder.h"
#include "words/dialect.h"
#include "words/words.h"

namespace lomvar::ime {

namespace {

constexpr size_t kContextBytes = 200;  // of the line before the word, for the choice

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
    : converter_(std::move(converter)), options_(std::make_unique<words::ConvertOptions>()) {}

bool WordSource::set_convention(std::string_view name) {
  std::optional<words::Dialect> d = words::parse_dialect(name);
  if (!d) return false;
  options_->dialect = *d;
  return true;
}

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
  for (words::Token& t : converter_->tokens(text, *options_))
    out.push_back({kind_of(t.kind), t.begin, t.end, std::move(t.word)});
  return out;
}

std::string WordSource::convert(std::string_view text) const {
  // The engine commits each word as it is typed, before the words after it are known: it reads
  // words alone, without the line context that the window and lomvar-convert use.
  words::ConvertOptions alone = *options_;
  alone.context = false;
  return converter_->convert(text, alone);
}

std::vector<std::string> WordSource::candidates(std::string_view before,
                                                std::string_view typed_before,
                                                std::string_view typed, size_t n) const {
  words::ConvertOptions options = *options_;
  if (options.dialect == words::Dialect::kAuto) {
    std::string franco(typed_before.substr(typed_before.find_last_of('\n') + 1));
    franco += ' ';
    franco += typed;
    options.dialect = converter_->dialect_of(franco, options);
  }
  // The line before the word, its last kContextBytes at most (cut at a blank), then the word.
  size_t from = before.rfind('\n');
  from = from == std::string_view::npos ? 0 : from + 1;
  if (before.size() - from > kContextBytes) {
    from = before.find(' ', before.size() - kContextBytes);
    from = from == std::string_view::npos ? before.size() : from + 1;
  }
  std::string line(before.substr(from));
  // What was committed just before is a word of its own, even written against this one.
  if (!line.empty() && line.back() != ' ' && line.back() != '\t') line += ' ';
  line += typed;
  std::vector<std::string> list = converter_->candidates_in_context(line, line.size(), n, options);
  if (list.empty()) list = converter_->candidates(words::normalize_franco(typed), n, options);
  // The spelling that the converter writes for the word at the end of that line leads, so that
  // typing on commits what the converter makes of the line so far.
  const std::string converted = converter_->convert(line, options);
  size_t start = converted.size();
  while (start >= 2 && static_cast<unsigned char>(converted[start - 2]) >= 0xD8 &&
         static_cast<unsigned char>(converted[start - 2]) <= 0xDB)
    start -= 2;
  const std::string best = converted.substr(start);
  if (best.empty() || n == 0) return list;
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
  auto tokens = converter_->tokens(probe, *options_);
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
