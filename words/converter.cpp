#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>

#include "words/arabic.h"
#include "words/line_decoder.h"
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
  std::unique_ptr<Converter> c(new Converter(std::move(model)));
  if (!c->context_.load(*c->model_, error)) return nullptr;
  c->params_ = c->context_.empty() ? default_context_params() : c->context_.params();
  return c;
}

std::vector<Token> Converter::tokens(std::string_view text, const ConvertOptions& opt) const {
  const ModelFile* m = model_.get();
  return tokenize(
      text, [m](std::string_view w) { return is_english_word(*m, w); }, opt.keep_latin);
}

// The best few spellings of a word: UTF-8, n-gram ids and scores relative to the best.
struct Converter::Shortlist {
  std::vector<std::string> utf8;
  std::vector<uint32_t> ids;
  std::vector<float> scores;
};

std::shared_ptr<const Converter::Shortlist> Converter::shortlist(const std::string& word) const {
  // A word longer than the decoder takes has no spelling; it is never remembered, so that a
  // text of long runs cannot fill the memory.
  static const auto none = std::make_shared<const Shortlist>();
  if (word.empty() || word.size() > kMaxFrancoWord) return none;
  {
    std::lock_guard<std::mutex> lock(cache_mu_);
    auto it = cache_.find(word);
    if (it != cache_.end()) return it->second;
  }
  RankOptions narrow;
  narrow.beam = kBestBeam;
  const size_t k = context_.empty() ? 1 : std::max<size_t>(1, params_.candidates);
  auto list = std::make_shared<Shortlist>();
  const std::vector<Scored> found = decode_word(*model_, word, k, narrow);
  for (const Scored& c : found) {
    float rel = c.score - found.front().score;
    if (rel < -params_.max_gap) break;
    list->utf8.push_back(arabic_to_utf8(c.arabic));
    const uint32_t id = k > 1 ? context_.id(c.arabic) : context_.unknown();
    list->ids.push_back(id);
    list->scores.push_back(rel + (id == context_.unknown() ? unknown_bonus() : 0.0f));
  }
  std::lock_guard<std::mutex> lock(cache_mu_);
  if (cache_.size() >= kCacheWords) cache_.clear();
  cache_.emplace(word, list);
  return list;
}

void Converter::clear_cache() const {
  std::lock_guard<std::mutex> lock(cache_mu_);
  cache_.clear();
}

// A run of words whose spellings are chosen together: for each, the token it came from (or
// none for Arabic already in the text) and its spellings.
struct Converter::Run {
  std::vector<size_t> token;
  std::vector<LineWord> words;
  std::vector<std::shared_ptr<const Shortlist>> lists;  // null for a fixed word
  std::vector<std::string> fixed;
  size_t index = 0;  // the token being added
  void clear() {
    token.clear();
    words.clear();
    lists.clear();
    fixed.clear();
  }
};

bool Converter::add_to_run(Run& run, const Token& t, std::string_view raw) const {
  auto add_fixed = [&](std::string utf8, uint32_t id) {
    run.token.push_back(run.index);
    run.words.push_back({{id}, {0.0f}});
    run.lists.push_back(nullptr);
    run.fixed.push_back(std::move(utf8));
  };
  switch (t.kind) {
    case TokenKind::kFranco: {
      // An article left alone (before an English word or at the end) is still the article.
      if (t.word == "el" || t.word == "al" || t.word == "il") {
        add_fixed("\xD8\xA7\xD9\x84", context_.unknown());
        return true;
      }
      if (personal_) {
        auto picks = personal_->picks(t.word);
        if (!picks.empty()) {
          auto a = arabic_from_utf8(picks.front());
          add_fixed(picks.front(), a ? context_.id(*a) : context_.unknown());
          return true;
        }
      }
      auto list = shortlist(t.word);
      if (list->utf8.empty()) return false;  // copied as it is
      run.token.push_back(run.index);
      run.words.push_back({list->ids, list->scores});
      run.lists.push_back(std::move(list));
      run.fixed.emplace_back();
      return true;
    }
    case TokenKind::kArabic: {
      auto a = arabic_from_utf8(raw);
      add_fixed(std::string(), a ? context_.id(*a) : context_.unknown());
      run.token.back() = SIZE_MAX;
      return true;
    }
    case TokenKind::kOther:
      // Blanks and punctuation within a line keep the run; a line break ends it.
      return raw.find('\n') == std::string_view::npos && raw.find('\r') == std::string_view::npos;
    default:
      return false;
  }
}

void Converter::choose(Run& run, std::vector<std::string>& chosen, bool context) const {
  if (run.words.empty()) return;
  bool search = false;
  for (const LineWord& w : run.words) search = context && (search || w.ids.size() > 1);
  std::vector<size_t> pick(run.words.size(), 0);
  if (search) pick = best_spellings(context_, params_.lm_weight, run.words);
  for (size_t i = 0; i < run.words.size(); ++i) {
    if (run.token[i] == SIZE_MAX) continue;
    chosen[run.token[i]] = run.lists[i] ? run.lists[i]->utf8[pick[i]] : run.fixed[i];
  }
  run.clear();
}

std::vector<size_t> Converter::cut_points(std::string_view text, const std::vector<Token>& toks) {
  std::vector<size_t> out;
  size_t origin = 0;
  for (size_t k = 1; k < toks.size(); ++k) {
    const Token& before = toks[k - 1];
    if (toks[k].kind == TokenKind::kOther || before.kind != TokenKind::kOther ||
        before.end - before.begin != 1)
      continue;
    const char c = text[before.begin];
    if (c == '\n' || c == '\r' ||
        ((c == ' ' || c == '\t') && toks[k].begin - origin >= kMaxContextBytes)) {
      out.push_back(k);
      origin = toks[k].begin;
    }
  }
  return out;
}

std::string Converter::convert(std::string_view text, const ConvertOptions& opt) const {
  const std::vector<Token> toks = tokens(text, opt);
  // The chosen spelling of every Franco token; empty: copied as it is.
  std::vector<std::string> chosen(toks.size());
  {
    Run run;
    const bool context = opt.context && !context_.empty();
    const std::vector<size_t> cuts = cut_points(text, toks);
    size_t next_cut = 0;
    for (size_t i = 0; i < toks.size(); ++i) {
      const Token& t = toks[i];
      std::string_view raw = text.substr(t.begin, t.end - t.begin);
      run.index = i;
      if (next_cut < cuts.size() && cuts[next_cut] == i) {
        choose(run, chosen, context);
        ++next_cut;
      }
      if (!add_to_run(run, t, raw))
        choose(run, chosen, context);  // the token ends the run and is not in it
      else if (!context)
        choose(run, chosen, false);  // every word is a run of its own
    }
    choose(run, chosen, context);
  }
  std::string out;
  out.reserve(text.size() * 2);
  bool after_arabic = false;
  for (size_t i = 0; i < toks.size(); ++i) {
    const Token& t = toks[i];
    std::string_view raw = text.substr(t.begin, t.end - t.begin);
    switch (t.kind) {
      case TokenKind::kFranco:
        if (chosen[i].empty()) {
          out += raw;
          after_arabic = false;
        } else {
          out += chosen[i];
          // A pick may keep the word in Latin letters: no Arabic punctuation after it.
          after_arabic = static_cast<unsigned char>(chosen[i][0]) >= 0x80;
        }
        break;
      case TokenKind::kLatin: {
        // Kept as it is, unless the user picked a spelling for it.
        std::vector<std::string> picks;
        if (personal_) picks = personal_->picks(normalize_franco(raw));
        out += picks.empty() ? std::string(raw) : picks.front();
        after_arabic = !picks.empty() && static_cast<unsigned char>(picks.front()[0]) >= 0x80;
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
  std::string word = normalize_franco(franco_word);
  std::vector<std::string> out;
  if (n == 0) return out;
  if (personal_) out = personal_->picks(word);
  if (out.size() > n) out.resize(n);
  for (const Scored& s : decode_word(*model_, word, n)) {
    if (out.size() >= n) break;
    std::string a = arabic_to_utf8(s.arabic);
    if (std::find(out.begin(), out.end(), a) == out.end()) out.push_back(std::move(a));
  }
  return out;
}

std::vector<std::string> Converter::candidates_in_context(std::string_view text, size_t cursor,
                                                          size_t n,
                                                          const ConvertOptions& opt) const {
  const std::vector<Token> toks = tokens(text, opt);
  size_t at = SIZE_MAX;
  for (size_t i = 0; i < toks.size(); ++i) {
    if (toks[i].begin > cursor) break;
    if (toks[i].kind == TokenKind::kFranco && cursor <= toks[i].end) at = i;
  }
  if (at == SIZE_MAX || n == 0) return {};
  const std::string& word = toks[at].word;
  std::vector<std::string> out;
  if (personal_) out = personal_->picks(word);
  if (out.size() >= n) {
    out.resize(n);
    return out;
  }
  std::vector<Scored> list = decode_word(*model_, word, n);
  if (list.empty() || context_.empty() || !opt.context) return candidates(word, n);
  // The run around the word: back to its start, then on to its end, within the cut points that
  // convert() keeps.
  size_t lowest = 0, beyond = toks.size();
  for (size_t k : cut_points(text, toks)) {
    if (k <= at) lowest = k;
    if (k > at) {
      beyond = k;
      break;
    }
  }
  size_t first = at;
  Run probe;
  while (first > lowest) {
    const Token& t = toks[first - 1];
    std::string_view raw = text.substr(t.begin, t.end - t.begin);
    probe.clear();
    probe.index = first - 1;
    if (!add_to_run(probe, t, raw)) break;
    --first;
  }
  Run run;
  size_t slot = SIZE_MAX;
  for (size_t i = first; i < beyond; ++i) {
    const Token& t = toks[i];
    std::string_view raw = text.substr(t.begin, t.end - t.begin);
    run.index = i;
    if (i == at) {
      LineWord w;
      for (const Scored& c : list) {
        w.ids.push_back(context_.id(c.arabic));
        w.scores.push_back(c.score - list.front().score +
                           (w.ids.back() == context_.unknown() ? unknown_bonus() : 0.0f));
      }
      slot = run.words.size();
      run.token.push_back(i);
      run.words.push_back(std::move(w));
      run.lists.push_back(nullptr);
      run.fixed.emplace_back();
      continue;
    }
    if (!add_to_run(run, t, raw)) break;
  }
  std::vector<float> score = spelling_scores_at(context_, params_.lm_weight, run.words, slot);
  std::vector<size_t> order(list.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t x, size_t y) { return score[x] > score[y]; });
  for (size_t i : order) {
    if (out.size() >= n) break;
    std::string a = arabic_to_utf8(list[i].arabic);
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

bool Converter::take_back_pick(std::string_view franco_word, std::string_view arabic,
                               std::string* error) {
  if (!personal_) {
    *error = "no personal lexicon is in use";
    return false;
  }
  return personal_->take_back(franco_word, arabic, error);
}

bool Converter::forget_picks(std::string_view franco_word, std::string* error) {
  if (!personal_) {
    *error = "no personal lexicon is in use";
    return false;
  }
  return personal_->forget(franco_word, error);
}

}  // namespace lomvar::words
