#include <marisa/agent.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>

#include "words/arabic.h"
#include "words/line_decoder.h"
#include "words/words.h"

namespace lomvar::words {

namespace {

constexpr size_t kBestBeam = 8;  // hypotheses per position for the best spelling alone
// Remembered shortlists, of a word under a profile (some MB): a text of several regions reads
// many words under two or three profiles.
constexpr size_t kCacheWords = 100000;

// A Latin word of at most this many letters whose best Franco reading is a lexicon word scoring
// at least kStrongReading is also a Franco word ("bar" بر, "fan" فن, "sad" سد).
constexpr size_t kShortWord = 3;
constexpr float kStrongReading = -3.5f;
// The text before (a stream converted line by line) counts this much beside a line's own words
// when inferring its profile, as at most kRestWords of its words; a pick counts as much as
// kPickWeight words, all picks as at most kPickWords.
constexpr float kRestOfText = 0.3f;
constexpr float kRestWords = 12.0f;
constexpr float kPickWeight = 2.0f;
constexpr float kPickWords = 8.0f;

// readlink writes no terminating zero, so the string is built from the returned length. On failure
// the current directory stands in.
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

}  // namespace

// The first place that exists wins, with the environment variable ahead of the rest. When none
// exists the last place is still returned, so that load fails with an error that names a path.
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

// The best few spellings of a word: UTF-8, n-gram ids and scores relative to the best.
struct Converter::Shortlist {
  std::vector<std::string> utf8;
  std::vector<uint32_t> ids;
  std::vector<float> scores;
};

std::shared_ptr<const Converter::Shortlist> Converter::shortlist(const std::string& word,
                                                                 int profile) const {
  // A word longer than the decoder takes has no spelling; it is never remembered, so that a
  // text of long runs cannot fill the memory.
  static const auto none = std::make_shared<const Shortlist>();
  if (word.empty() || word.size() > kMaxFrancoWord) return none;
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
  cache_.emplace(std::move(key), list);
  return list;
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

int Converter::choose_dialect(const DialectEvidence& e) const {
  return choose_profile(dialect_, e);
}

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
  int p = choose_dialect(e);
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
    // Each line by its own words, the text before it (a stream converted in parts) and the
    // user's picks; the lines of one text do not lean on each other, so that a line converted
    // alone reads as it does in the whole text.
    DialectEvidence picks = picks_evidence(), before;
    if (opt.text_before) before = *opt.text_before;
    const float weight = kRestOfText * std::min(1.0f, kRestWords / std::max(before.words, 1.0f));
    for (size_t l = 0, first = 0; l < line_end.size(); first = line_end[l] + 1, ++l) {
      DialectEvidence own = line_evidence(text, toks, first, line_end[l]);
      DialectEvidence e = own;
      e.add(before, weight);
      e.add(picks);
      line_profile[l] = choose_dialect(e);
      if (opt.text_before) opt.text_before->add(own);
    }
  }
  plan.profile.resize(toks.size());
  for (size_t k = 0, line = 0; k < toks.size(); ++k) {
    if (k > line_end[line]) ++line;
    plan.profile[k] = line_profile[line];
  }
  return plan;
}

std::string Converter::fixed_reading(std::string_view text, const std::vector<Token>& toks,
                                     size_t k) const {
  const Token& t = toks[k];
  if (t.kind != TokenKind::kFranco) return {};
  std::string_view raw = text.substr(t.begin, t.end - t.begin);
  // An article left alone (before a Latin word or at the end) is still the article; a lone l
  // before a Latin word is the preposition ("l bureau"), fel, bel, 3al ... the preposition with
  // the article, and a lone h is the letter (laughter is hhh).
  if (t.word == "el" || t.word == "al" || t.word == "il") return "\xD8\xA7\xD9\x84";  // ال
  const bool before_latin = k + 2 < toks.size() && toks[k + 2].kind == TokenKind::kLatin &&
                            toks[k + 1].kind == TokenKind::kOther;
  if (before_latin) {
    if (const char* joined = preposition_with_article(t.word)) return joined;
    if (t.word == "l") return "\xD9\x84";  // ل
  }
  if (raw == "h" || raw == "H") return "\xD9\x87";  // ه
  return {};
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

bool Converter::add_to_run(Run& run, const Token& t, std::string_view raw, int profile,
                           const std::string& fixed) const {
  auto add_fixed = [&](std::string utf8, uint32_t id) {
    run.token.push_back(run.index);
    run.words.push_back({{id}, {0.0f}});
    run.lists.push_back(nullptr);
    run.fixed.push_back(std::move(utf8));
  };
  switch (t.kind) {
    case TokenKind::kFranco: {
      if (!fixed.empty()) {
        add_fixed(fixed, context_.unknown());
        return true;
      }
      if (personal_) {
        auto picks = personal_->picks(normalize_franco(t.word));
        if (!picks.empty()) {
          auto a = arabic_from_utf8(picks.front());
          add_fixed(picks.front(), a ? context_.id(*a) : context_.unknown());
          return true;
        }
      }
      auto list = shortlist(t.word, profile);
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
  return convert(text, plan(text, opt), 0, text.size(), opt);
}

std::string Converter::convert(std::string_view text, const TextPlan& plan, size_t begin,
                               size_t end, const ConvertOptions& opt) const {
  const std::vector<Token>& toks = plan.tokens;
  auto inside = [&](size_t i) { return toks[i].begin >= begin && toks[i].begin < end; };
  // The chosen spelling of every Franco token; empty: copied as it is.
  std::vector<std::string> chosen(toks.size());
  {
    Run run;
    const bool context = opt.context && !context_.empty();
    const std::vector<size_t> cuts = cut_points(text, toks);
    size_t next_cut = 0;
    for (size_t i = 0; i < toks.size(); ++i) {
      if (!inside(i)) continue;
      const Token& t = toks[i];
      std::string_view raw = text.substr(t.begin, t.end - t.begin);
      run.index = i;
      while (next_cut < cuts.size() && cuts[next_cut] < i) ++next_cut;
      if (next_cut < cuts.size() && cuts[next_cut] == i) {
        choose(run, chosen, context);
        ++next_cut;
      }
      if (!add_to_run(run, t, raw, plan.profile[i], fixed_reading(text, toks, i)))
        choose(run, chosen, context);  // the token ends the run and is not in it
      else if (!context)
        choose(run, chosen, false);  // every word is a run of its own
    }
    choose(run, chosen, context);
  }
  std::string out;
  out.reserve((end - begin) * 2);
  bool after_arabic = false;
  for (size_t i = 0; i < toks.size(); ++i) {
    if (!inside(i)) continue;
    const Token& t = toks[i];
    std::string_view raw = text.substr(t.begin, t.end - t.begin);
    switch (t.kind) {
      case TokenKind::kFranco:
        if (chosen[i].empty()) {
          out += raw;
          after_arabic = false;
        } else {
          if (opt.maghrebi_letters && plan.profile[i] == profile_of(Dialect::kMaghrebi))
            chosen[i] = with_maghrebi_letters(t.word, std::move(chosen[i]));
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
    ro.profile = choose_dialect(e);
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

std::vector<std::string> Converter::candidates_in_context(std::string_view text, size_t cursor,
                                                          size_t n,
                                                          const ConvertOptions& opt) const {
  const TextPlan p = plan(text, opt);
  const std::vector<Token>& toks = p.tokens;
  size_t at = SIZE_MAX;
  for (size_t i = 0; i < toks.size(); ++i) {
    if (toks[i].begin > cursor) break;
    if (toks[i].kind == TokenKind::kFranco && cursor <= toks[i].end) at = i;
  }
  if (at == SIZE_MAX || n == 0) return {};
  const std::string& word = toks[at].word;
  std::vector<std::string> out;
  if (personal_) out = personal_->picks(normalize_franco(word));
  if (out.size() >= n) {
    out.resize(n);
    return out;
  }
  ConvertOptions own = opt;
  if (p.profile[at] >= 0) own.dialect = static_cast<Dialect>(p.profile[at] + 1);
  RankOptions ro;
  ro.dialect = &dialect_;
  ro.profile = opt.profiles ? p.profile[at] : -1;
  std::vector<Scored> list = decode_word(*model_, word, n, ro);
  if (list.empty() || context_.empty() || !opt.context) return candidates(word, n, own);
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
    if (!add_to_run(probe, t, raw, p.profile[first - 1], fixed_reading(text, toks, first - 1)))
      break;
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
    if (!add_to_run(run, t, raw, p.profile[i], fixed_reading(text, toks, i))) break;
  }
  std::vector<float> score = spelling_scores_at(context_, params_.lm_weight, run.words, slot);
  std::vector<size_t> order(list.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t x, size_t y) { return score[x] > score[y]; });
  for (size_t i : order) {
    if (out.size() >= n) break;
    std::string a = arabic_to_utf8(list[i].arabic);
    if (opt.maghrebi_letters && ro.profile == profile_of(Dialect::kMaghrebi))
      a = with_maghrebi_letters(word, std::move(a));
    if (std::find(out.begin(), out.end(), a) == out.end()) out.push_back(std::move(a));
  }
  return out;
}

std::optional<WordAt> Converter::word_at(std::string_view text, size_t cursor,
                                         const ConvertOptions& opt) const {
  for (const Token& t : tokens(text, opt)) {
    if (t.begin > cursor) break;
    // The end is inclusive, so a cursor just behind a word still finds it: a word spanning 0 to 5
    // matches cursor 5.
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
