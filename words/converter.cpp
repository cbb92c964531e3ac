#include <marisa/agent.h>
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

// A Latin word of at most this many letters whose best Franco reading is a lexicon word scoring
// at least kStrongReading is also a Franco word ("bar" بر, "fan" فن, "sad" سد).
constexpr size_t kShortWord = 3;
constexpr float kStrongReading = -3.5f;
// The rest of the text counts this much beside a line's own words when inferring its profile;
// a pick counts as much as this many words.
constexpr float kRestOfText = 0.3f;
constexpr float kRestWords = 12.0f;
constexpr float kPickWeight = 2.0f;
constexpr float kPickWords = 8.0f;

std::string program_dir() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  return std::filesystem::path(std::string(buf, static_cast<size_t>(n))).parent_path().string();
}

// A preposition with the article written apart before a Latin word: "fel meeting" فال.
const char* preposition_with_article(const std::string& w) {
  if (w == "fel" || w == "fil") return "\xD9\x81\xD8\xA7\xD9\x84";  // فال
  if (w == "bel" || w == "bil") return "\xD8\xA8\xD8\xA7\xD9\x84";  // بال
  if (w == "wel" || w == "wil") return "\xD9\x88\xD8\xA7\xD9\x84";  // وال
  if (w == "lel" || w == "lil") return "\xD9\x84\xD9\x84";          // لل
  if (w == "3al") return "\xD8\xB9\xD8\xA7\xD9\x84";                // عال
  return nullptr;
}

// Replaces every `from` (UTF-8) of `arabic` by `to` when the Franco word writes `latin` exactly
// as often as the Arabic holds `from` and writes none of `others`, the other letters that give
// `from`: then each `from` comes from a `latin`.
void replace_letter(std::string_view franco, std::string& arabic, char latin, const char* others,
                    std::string_view from, std::string_view to) {
  size_t written = 0, held = 0;
  for (size_t i = 0; i < franco.size(); ++i)
    if (franco[i] == latin && !(latin == 'g' && i + 1 < franco.size() && franco[i + 1] == 'h'))
      ++written;
  if (written == 0 || franco.find_first_of(others) != std::string_view::npos) return;
  for (size_t at = arabic.find(from); at != std::string::npos; at = arabic.find(from, at + 1))
    ++held;
  if (held != written) return;
  std::string out;
  for (size_t i = 0; i < arabic.size();) {
    if (arabic.compare(i, from.size(), from) == 0) {
      out += to;
      i += from.size();
    } else {
      out += arabic[i++];
    }
  }
  arabic = std::move(out);
}

// The letters Maghrebi writers use for g, v and p: ڨ ڤ پ in place of ق ف ب.
std::string with_maghrebi_letters(std::string_view franco, std::string arabic) {
  replace_letter(franco, arabic, 'g', "q9k28", "\xD9\x82", "\xDA\xA8");  // ق -> ڨ
  replace_letter(franco, arabic, 'v', "f", "\xD9\x81", "\xDA\xA4");      // ف -> ڤ
  replace_letter(franco, arabic, 'p', "b", "\xD8\xA8", "\xD9\xBE");      // ب -> پ
  return arabic;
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
  if (!c->dialect_.load(*c->model_, error)) return nullptr;
  return c;
}

LatinLookup Converter::latin_word(std::string_view w) const {
  const ModelFile& m = *model_;
  if (m.english.num_keys() == 0) return {};
  marisa::Agent agent;
  agent.set_query(w.data(), w.size());
  if (!m.english.lookup(agent)) return {};
  if (!dialect_.latin_info) return {LatinWord::kLatin, 0};
  uint8_t info = dialect_.latin_info[agent.key().id()];
  unsigned lists = (info & kEnglishListWord ? 1u : 0u) | (info & kFrenchListWord ? 2u : 0u);
  if (info & kWrittenFrancoSpelling) return {LatinWord::kFrancoUnlessLatin, lists};
  if (w.size() > kShortWord) return {LatinWord::kLatin, lists};
  std::string key(w);
  {
    std::lock_guard<std::mutex> lock(cache_mu_);
    if (auto it = latin_cache_.find(key); it != latin_cache_.end()) return {it->second, lists};
  }
  RankOptions narrow;
  narrow.beam = kBestBeam;
  auto c = decode_word(m, key, 1, narrow);
  LatinWord result = !c.empty() && c[0].score >= kStrongReading && lexicon_class(m, c[0].arabic) > 0
                         ? LatinWord::kLatinUnlessFranco
                         : LatinWord::kLatin;
  std::lock_guard<std::mutex> lock(cache_mu_);
  if (latin_cache_.size() >= kCacheWords) latin_cache_.clear();
  latin_cache_.emplace(std::move(key), result);
  return {result, lists};
}

std::vector<Token> Converter::tokens(std::string_view text, const ConvertOptions& opt) const {
  return tokenize_in_context(
      text, [this](std::string_view w) { return latin_word(w); }, opt.keep_latin);
}

std::string Converter::best(const std::string& word, int profile) const {
  if (personal_) {
    auto picks = personal_->picks(normalize_franco(word));
    if (!picks.empty()) return picks.front();
  }
  // A word longer than the decoder takes has no spelling; it is never remembered, so that a
  // text of long runs cannot fill the memory.
  if (word.empty() || word.size() > kMaxFrancoWord) return std::string();
  std::string key = word;
  if (profile >= 0) {
    key += '\x1F';
    key += static_cast<char>('0' + profile);
  }
  {
    std::lock_guard<std::mutex> lock(cache_mu_);
    auto it = cache_.find(key);
    if (it != cache_.end()) return it->second;
  }
  RankOptions narrow;
  narrow.beam = kBestBeam;
  narrow.dialect = &dialect_;
  narrow.profile = profile;
  auto c = decode_word(*model_, word, 1, narrow);
  std::string a = c.empty() ? std::string() : arabic_to_utf8(c.front().arabic);
  std::lock_guard<std::mutex> lock(cache_mu_);
  if (cache_.size() >= kCacheWords) cache_.clear();
  cache_.emplace(std::move(key), a);
  return a;
}

void Converter::clear_cache() const {
  std::lock_guard<std::mutex> lock(cache_mu_);
  cache_.clear();
  latin_cache_.clear();
}

void Converter::set_personal_lexicon(std::shared_ptr<PersonalLexicon> lexicon) {
  personal_ = std::move(lexicon);
  DialectEvidence e;
  if (personal_) {
    // "franco<TAB>arabic<TAB>count" lines; each word once.
    std::string text = personal_->text(), last;
    for (size_t at = 0; at < text.size();) {
      size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      std::string_view line(text.data() + at, end - at);
      at = end + 1;
      std::string_view word = line.substr(0, line.find('\t'));
      if (word.empty() || word == last || line.find('\t') == std::string_view::npos) continue;
      last = std::string(word);
      add_word_evidence(*model_, dialect_, franco_form(word), e);
    }
  }
  std::lock_guard<std::mutex> lock(picks_mu_);
  picks_ = DialectEvidence{};
  picks_.add(e, kPickWeight);
}

DialectEvidence Converter::picks_evidence() const {
  std::lock_guard<std::mutex> lock(picks_mu_);
  // However many picks there are, they count as at most kPickWords words.
  DialectEvidence e;
  e.add(picks_, picks_.words > kPickWords ? kPickWords / picks_.words : 1.0f);
  return e;
}

int Converter::choose(const DialectEvidence& e) const { return choose_profile(dialect_, e); }

DialectEvidence Converter::line_evidence(std::string_view text, const std::vector<Token>& toks,
                                         size_t first, size_t end) const {
  DialectEvidence e;
  for (size_t k = first; k < end; ++k) {
    if (toks[k].kind == TokenKind::kFranco)
      add_word_evidence(*model_, dialect_, toks[k].word, e);
    else if (toks[k].kind == TokenKind::kLatin) {
      std::string w = latin_form(text.substr(toks[k].begin, toks[k].end - toks[k].begin));
      // "l'arbitre": the word after the elided article.
      if (size_t a = w.find('\''); a != std::string::npos && a + 1 < w.size()) w.erase(0, a + 1);
      add_latin_evidence(*model_, dialect_, w, e);
    }
  }
  return e;
}

Dialect Converter::dialect_of(std::string_view text, const ConvertOptions& opt) const {
  if (!opt.profiles) return Dialect::kAuto;
  if (opt.dialect != Dialect::kAuto) return opt.dialect;
  auto toks = tokens(text, opt);
  DialectEvidence e = line_evidence(text, toks, 0, toks.size());
  e.add(picks_evidence());
  int p = choose(e);
  return p < 0 ? Dialect::kAuto : static_cast<Dialect>(p + 1);
}

TextPlan Converter::plan(std::string_view text, const ConvertOptions& opt) const {
  TextPlan plan;
  plan.tokens = tokens(text, opt);
  const std::vector<Token>& toks = plan.tokens;
  // The profile of each line: fixed, or inferred from the line, the rest of the text and the
  // user's picks.
  std::vector<size_t> line_end;
  for (size_t k = 0; k < toks.size(); ++k)
    if (toks[k].kind == TokenKind::kOther && text[toks[k].begin] == '\n') line_end.push_back(k);
  line_end.push_back(toks.size());
  std::vector<int> line_profile(line_end.size(), -1);
  if (!opt.profiles) {
  } else if (opt.dialect != Dialect::kAuto) {
    line_profile.assign(line_end.size(), profile_of(opt.dialect));
  } else if (dialect_.has_profiles()) {
    std::vector<DialectEvidence> lines;
    DialectEvidence all = picks_evidence(), words;
    if (opt.text_before) words = *opt.text_before;
    for (size_t l = 0, first = 0; l < line_end.size(); first = line_end[l] + 1, ++l) {
      lines.push_back(line_evidence(text, toks, first, line_end[l]));
      words.add(lines.back());
    }
    for (size_t l = 0; l < lines.size(); ++l) {
      // The rest of the text counts as at most kRestWords of its words, so that a long text of
      // one region does not overrule a line that plainly is of another.
      DialectEvidence rest = words;
      rest.add(lines[l], -1.0f);
      float weight = kRestOfText * std::min(1.0f, kRestWords / std::max(rest.words, 1.0f));
      DialectEvidence e = lines[l];
      e.add(rest, weight);
      e.add(all);
      line_profile[l] = choose(e);
    }
    if (opt.text_before) *opt.text_before = words;
  }
  plan.profile.resize(toks.size());
  for (size_t k = 0, line = 0; k < toks.size(); ++k) {
    if (k > line_end[line]) ++line;
    plan.profile[k] = line_profile[line];
  }
  return plan;
}

std::string Converter::convert(std::string_view text, const ConvertOptions& opt) const {
  return convert(text, plan(text, opt), 0, text.size(), opt);
}

std::string Converter::convert(std::string_view text, const TextPlan& plan, size_t begin,
                               size_t end, const ConvertOptions& opt) const {
  std::string out;
  out.reserve((end - begin) * 2);
  bool after_arabic = false;
  const std::vector<Token>& toks = plan.tokens;
  for (size_t k = 0; k < toks.size(); ++k) {
    const Token& t = toks[k];
    if (t.begin < begin || t.begin >= end) continue;
    std::string_view raw = text.substr(t.begin, t.end - t.begin);
    switch (t.kind) {
      case TokenKind::kFranco: {
        // An article left alone (before an English word or at the end) is still the article;
        // a lone l before a Latin word is the preposition ("l bureau"), and a lone h is the
        // letter (laughter is hhh).
        bool article = t.word == "el" || t.word == "al" || t.word == "il";
        const char* joined = preposition_with_article(t.word);
        bool before_latin = k + 2 < toks.size() && toks[k + 2].kind == TokenKind::kLatin &&
                            toks[k + 1].kind == TokenKind::kOther;
        std::string a;
        if (article)
          a = "\xD8\xA7\xD9\x84";  // ال
        else if (joined && before_latin)
          a = joined;
        else if (t.word == "l" && before_latin)
          a = "\xD9\x84";  // ل
        else if (raw == "h" || raw == "H")
          a = "\xD9\x87";  // ه
        else
          a = best(t.word, plan.profile[k]);
        if (opt.maghrebi_letters && plan.profile[k] == profile_of(Dialect::kMaghrebi))
          a = with_maghrebi_letters(t.word, std::move(a));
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

std::vector<std::string> Converter::candidates(std::string_view franco_word, size_t n,
                                               const ConvertOptions& opt) const {
  std::string word = franco_form(franco_word);
  std::vector<std::string> out;
  if (n == 0) return out;
  if (personal_) out = personal_->picks(normalize_franco(word));
  if (out.size() > n) out.resize(n);
  RankOptions ro;
  ro.dialect = &dialect_;
  if (!opt.profiles) {
  } else if (opt.dialect != Dialect::kAuto) {
    ro.profile = profile_of(opt.dialect);
  } else if (dialect_.has_profiles()) {
    DialectEvidence e = picks_evidence();
    add_word_evidence(*model_, dialect_, word, e);
    ro.profile = choose(e);
  }
  const bool maghrebi = opt.maghrebi_letters && ro.profile == profile_of(Dialect::kMaghrebi);
  for (const Scored& s : decode_word(*model_, word, n, ro)) {
    if (out.size() >= n) break;
    std::string a = arabic_to_utf8(s.arabic);
    if (maghrebi) a = with_maghrebi_letters(word, std::move(a));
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
  {
    DialectEvidence e;
    add_word_evidence(*model_, dialect_, franco_form(franco_word), e);
    std::lock_guard<std::mutex> lock(picks_mu_);
    picks_.add(e, kPickWeight);
  }
  return personal_->record(franco_word, arabic, error);
}

}  // namespace lomvar::words
