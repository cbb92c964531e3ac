#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>

#include "words/arabic.h"
#include "words/words.h"

namespace lomvar::words {

namespace {

constexpr size_t kBestBeam = 8;        // hypotheses per position for the best spelling alone
constexpr size_t kCacheWords = 50000;  // remembered best spellings (a few MB)

std::string program_dir() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  return std::filesystem::path(std::string(buf, static_cast<size_t>(n))).parent_path().string();
}

std::string arabic_punctuation(char c) {
  switch (c) {
    case '?':
      return "\xD8\x9F";  // ؟
    case ',':
      return "\xD8\x8C";  // ،
    case ';':
      return "\xD8\x9B";  // ؛
    default:
      return std::string(1, c);
  }
}

}  // namespace

std::string Converter::find_model() {
  std::vector<std::string> places;
  if (const char* env = std::getenv("LOMVAR_WORDS_MODEL"); env && *env) places.push_back(env);
  std::string dir = program_dir();
  places.push_back(dir + "/words.model");
  places.push_back(dir + "/../share/lomvar/words.model");
#ifdef LOMVAR_WORDS_DATADIR
  places.push_back(std::string(LOMVAR_WORDS_DATADIR) + "/words.model");
#endif
  for (const auto& p : places)
    if (std::filesystem::exists(p)) return p;
  return places.back();
}

std::unique_ptr<Converter> Converter::load(const std::string& path, std::string* error) {
  auto model = ModelFile::open(path, error);
  if (!model) return nullptr;
  return std::unique_ptr<Converter>(new Converter(std::move(model)));
}

std::vector<Token> Converter::tokens(std::string_view text, const ConvertOptions& opt) const {
  const ModelFile* m = model_.get();
  return tokenize(
      text, [m](std::string_view w) { return is_english_word(*m, w); }, opt.keep_latin);
}

std::string Converter::best(const std::string& word) const {
  if (personal_) {
    auto picks = personal_->picks(normalize_franco(word));
    if (!picks.empty()) return picks.front();
  }
  {
    std::lock_guard<std::mutex> lock(cache_mu_);
    auto it = cache_.find(word);
    if (it != cache_.end()) return it->second;
  }
  RankOptions narrow;
  narrow.beam = kBestBeam;
  auto c = decode_word(*model_, word, 1, narrow);
  std::string a = c.empty() ? std::string() : arabic_to_utf8(c.front().arabic);
  std::lock_guard<std::mutex> lock(cache_mu_);
  if (cache_.size() >= kCacheWords) cache_.clear();
  cache_.emplace(word, a);
  return a;
}

void Converter::clear_cache() const {
  std::lock_guard<std::mutex> lock(cache_mu_);
  cache_.clear();
}

std::string Converter::convert(std::string_view text, const ConvertOptions& opt) const {
  std::string out;
  out.reserve(text.size() * 2);
  bool after_arabic = false;
  const std::vector<Token> toks = tokens(text, opt);
  for (size_t k = 0; k < toks.size(); ++k) {
    const Token& t = toks[k];
    std::string_view raw = text.substr(t.begin, t.end - t.begin);
    switch (t.kind) {
      case TokenKind::kFranco: {
        // An article left alone (before an English word or at the end) is still the article;
        // a lone l before a Latin word is the preposition ("l bureau"), and a lone h is the
        // letter (laughter is hhh).
        bool article = t.word == "el" || t.word == "al" || t.word == "il";
        bool before_latin = k + 2 < toks.size() && toks[k + 2].kind == TokenKind::kLatin &&
                            toks[k + 1].kind == TokenKind::kOther;
        std::string a;
        if (article)
          a = "\xD8\xA7\xD9\x84";  // ال
        else if (t.word == "l" && before_latin)
          a = "\xD9\x84";  // ل
        else if (raw == "h" || raw == "H")
          a = "\xD9\x87";  // ه
        else
          a = best(t.word);
        if (a.empty()) {
          out += raw;
          after_arabic = false;
        } else {
          out += a;
          after_arabic = true;
        }
        break;
      }
      case TokenKind::kArabic:
        out += raw;
        after_arabic = true;
        break;
      case TokenKind::kOther:
        if (raw.size() == 1 && (raw[0] == '?' || raw[0] == ',' || raw[0] == ';') && after_arabic &&
            opt.arabic_punctuation) {
          out += arabic_punctuation(raw[0]);
        } else {
          out += raw;
          if (!(raw == " " || raw == "\t")) after_arabic = false;
        }
        break;
      default:
        out += raw;
        after_arabic = false;
    }
  }
  return out;
}

std::vector<std::string> Converter::candidates(std::string_view franco_word, size_t n) const {
  std::string word = franco_form(franco_word);
  std::vector<std::string> out;
  if (n == 0) return out;
  if (personal_) out = personal_->picks(normalize_franco(word));
  if (out.size() > n) out.resize(n);
  for (const Scored& s : decode_word(*model_, word, n)) {
    if (out.size() >= n) break;
    std::string a = arabic_to_utf8(s.arabic);
    if (std::find(out.begin(), out.end(), a) == out.end()) out.push_back(std::move(a));
  }
  return out;
}

std::optional<WordAt> Converter::word_at(std::string_view text, size_t cursor,
                                         const ConvertOptions& opt) const {
  for (const Token& t : tokens(text, opt)) {
    if (t.begin > cursor) break;
    if (t.kind == TokenKind::kFranco && cursor <= t.end) return WordAt{t.begin, t.end, t.word};
  }
  return std::nullopt;
}

bool Converter::record_pick(std::string_view franco_word, std::string_view arabic,
                            std::string* error) {
  if (!personal_) {
    *error = "no personal lexicon is in use";
    return false;
  }
  return personal_->record(franco_word, arabic, error);
}

}  // namespace lomvar::words
