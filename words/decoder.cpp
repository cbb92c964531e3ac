#include "words/decoder.h"

#include <marisa/agent.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "words/arabic.h"
#include "words/dialect.h"
#include "words/vowel_evidence.h"

namespace lomvar::words {

namespace {

// Two output bytes for each input byte of the longest word, 80 in all; search skips an extension
// that would need more.
constexpr size_t kMaxOut = 2 * kMaxFrancoWord;

// A hypothesis holds no copy of its Arabic text: it points to the hypothesis it grew from (at
// input position `from_pos`, index `from_index` there, after that position's prune), and its
// text is read back along those links at the end. Two hypotheses with the same last graphones
// and the same text are one state; the text is compared by its length and a 64-bit hash.
constexpr uint8_t kNoParent = 0xFF;

struct Hyp {
  float score;
  uint32_t a, b;  // the last two graphones (b the latest)
  uint16_t len;   // bytes of Arabic text
  uint8_t from_pos;
  uint8_t reserved;
  uint32_t from_index;
  uint64_t text_hash;
};

uint64_t extend_hash(uint64_t h, const Graphone& g) {
  for (uint8_t i = 0; i < g.arabic_len; ++i)
    h = (h ^ static_cast<uint8_t>(g.arabic[i])) * 0x100000001B3ull;
  return h;
}

bool same_state(const Hyp& x, const Hyp& y) {
  return x.b == y.b && x.a == y.a && x.len == y.len && x.text_hash == y.text_hash;
}

// Keeps the `beam` best distinct hypotheses of one input position, best first.
void prune(std::vector<Hyp>& hyps, size_t beam) {
  auto better = [](const Hyp& x, const Hyp& y) { return x.score > y.score; };
  // Selecting twice the beam first avoids sorting the whole list and leaves room for duplicates.
  // With a beam of 8, 16 hypotheses are compared; fewer than 8 come out if more than 8 of them are
  // duplicates.
  size_t keep = std::min(hyps.size(), 2 * beam);
  if (keep < hyps.size()) {
    std::nth_element(hyps.begin(), hyps.begin() + static_cast<long>(keep), hyps.end(), better);
    hyps.resize(keep);
  }
  std::sort(hyps.begin(), hyps.end(), better);
  size_t w = 0;
  for (size_t r = 0; r < hyps.size() && w < beam; ++r) {
    bool dup = false;
    // The list is sorted by now, so the copy already kept is the one with the higher score.
    for (size_t j = 0; j < w && !dup; ++j) dup = same_state(hyps[j], hyps[r]);
    if (!dup) hyps[w++] = hyps[r];
  }
  hyps.resize(w);
}

// The id returned is also the index into the table that runs beside the trie: lexicon_info for the
// lexicon, spelling_index for the spellings.
int lookup_id(const marisa::Trie& trie, std::string_view key) {
  if (trie.num_keys() == 0) return -1;
  marisa::Agent agent;
  agent.set_query(key.data(), key.size());
  if (!trie.lookup(agent)) return -1;
  return static_cast<int>(agent.key().id());
}

std::string reverse_lookup(const marisa::Trie& trie, size_t id) {
  marisa::Agent agent;
  agent.set_query(id);
  trie.reverse_lookup(agent);
  // The key's bytes belong to the local agent, so they are copied out before it goes.
  return std::string(agent.key().ptr(), agent.key().length());
}

// Hypotheses further than this below the best one at the same input position are dropped.
constexpr float kThreshold = 5.0f;

// A capital inside a mixed-case word marks an emphatic letter: a chunk over it that writes the
// letter gains, one that does not loses.
constexpr float kMarkKept = 1.0f;
constexpr float kMarkMissed = -2.5f;

char emphatic_letter(char capital) {
  switch (capital) {
    case 'T':
      return '\xD8';  // ط
    case 'S':
      return '\xD5';  // ص
    case 'D':
      return '\xD6';  // ض
    case 'H':
      return '\xCD';  // ح
    default:
      return '\xD9';  // ظ
  }
}

// The word the search reads: lower case, v as f and p as b, and a c that is not the ch digraph
// nor the doubled article of "cch" read as s before e, i, y, a digit or a prime ("ci", "c3ib")
// and as k elsewhere ("cas"). `marks` gets a bit for each emphatic capital.
std::string reading_form(std::string_view w, uint64_t& marks) {
  std::string r(w);
  marks = 0;
  for (size_t i = 0; i < r.size(); ++i)
    if (r[i] >= 'A' && r[i] <= 'Z') {
      if (i < 64) marks |= uint64_t{1} << i;
      r[i] = static_cast<char>(r[i] - 'A' + 'a');
    }
  for (size_t i = 0; i < r.size(); ++i) {
    // v and p have no letter of their own in the converter's Arabic: ف and ب.
    if (r[i] == 'v') r[i] = 'f';
    if (r[i] == 'p') r[i] = 'b';
    if (r[i] != 'c') continue;
    char next = i + 1 < r.size() ? r[i + 1] : '\0';
    if (next == 'h' || next == 'c') continue;
    bool soft =
        next == 'e' || next == 'i' || next == 'y' || next == '\'' || (next >= '2' && next <= '9');
    r[i] = soft ? 's' : 'k';
  }
  return r;
}

// The beam search: every final hypothesis with its model score, distinct outputs.
std::vector<Scored> search(const ModelFile& m, std::string_view w, uint64_t marks,
                           std::string_view marked, const float* regional, float reading_scale,
                           size_t beam) {
  const size_t n = w.size();
  thread_local std::vector<std::vector<Hyp>> at;
  thread_local std::vector<float> best_at;
  // Below floor_at, a hypothesis cannot be among the 2 * beam best of its position that prune()
  // keeps: once a position holds 4 * beam, it keeps its 2 * beam best and raises its floor.
  thread_local std::vector<float> floor_at;
  if (at.size() < n + 1) at.resize(n + 1);
  for (size_t i = 0; i <= n; ++i) at[i].clear();
  best_at.assign(n + 1, -1e30f);
  floor_at.assign(n + 1, -1e30f);
  Hyp start{};
  start.a = kStartMark;
  start.b = kStartMark;
  start.from_pos = kNoParent;
  start.text_hash = 0xCBF29CE484222325ull;
  at[0].push_back(start);
  // The distinct histories of a position's hypotheses (many share their last two graphones),
  // and the probabilities of a chunk's graphones after each: computed once, not once a
  // hypothesis, with the table slots they read fetched ahead.
  thread_local std::vector<History> hists;
  thread_local std::vector<uint32_t> hist_of;
  thread_local std::vector<float> probs;
  auto prefetch = [&m](uint64_t key) {
    __builtin_prefetch(&m.ngrams[slot_hash(key) & m.ngram_mask]);
  };
  std::string_view bounds_bytes = m.section(static_cast<Section>(kGraphoneBoundsSection));
  const float* bounds = bounds_bytes.size() == m.graphone_count * sizeof(float)
                            ? reinterpret_cast<const float*>(bounds_bytes.data())
                            : nullptr;
  for (size_t i = 0; i < n; ++i) {
    if (at[i].empty()) continue;
    prune(at[i], beam);
    const std::vector<Hyp>& from = at[i];
    hists.clear();
    hist_of.resize(from.size());
    for (const Hyp& h : from) prefetch(ngram_key(2, 0, h.a, h.b));
    for (size_t r = 0; r < from.size(); ++r) {
      size_t j = 0;
      while (j < hists.size() && !(hists[j].a == from[r].a && hists[j].b == from[r].b)) ++j;
      if (j == hists.size()) hists.push_back(m.history(from[r].a, from[r].b));
      hist_of[r] = static_cast<uint32_t>(j);
    }
    for (size_t k = 1; k <= 3 && i + k <= n; ++k) {
      const ChunkSlot* c = m.find_chunk(pack_chunk(w.data() + i, k));
      if (!c) continue;
      const uint32_t count = c->count;
      std::vector<Hyp>& into = at[i + k];
      float& best = best_at[i + k];
      float& floor = floor_at[i + k];
      // A graphone whose bound keeps even the best hypothesis below the beam is not looked up
      // (the hypotheses are best first, and `best` only rises).
      const float top = from.front().score;
      // A profile's reading weight and an emphatic capital can lift a graphone above its bound.
      const uint64_t over = marks & (((uint64_t{1} << k) - 1) << i);
      const float lift = over ? kMarkKept * static_cast<float>(k) : 0.0f;
      auto hopeless = [&](uint32_t g) {
        const float up = lift + (regional ? std::max(0.0f, reading_scale * regional[g]) : 0.0f);
        return bounds && top + bounds[g] + up < std::max(best - kThreshold, floor);
      };
      probs.resize(hists.size() * count);
      for (const History& h : hists)
        for (uint32_t q = 0; q < count; ++q) {
          if (hopeless(c->first + q)) continue;
          prefetch(ngram_key(3, h.a, h.b, c->first + q));
          prefetch(ngram_key(2, 0, h.b, c->first + q));
        }
      for (size_t j = 0; j < hists.size(); ++j)
        for (uint32_t q = 0; q < count; ++q)
          probs[j * count + q] = hopeless(c->first + q) ? -1e30f : m.prob(hists[j], c->first + q);
      for (size_t r = 0; r < from.size(); ++r) {
        const Hyp& h = from[r];
        const float* p = &probs[hist_of[r] * count];
        for (uint32_t q = 0; q < count; ++q) {
          const uint32_t g = c->first + q;
          const Graphone& gp = m.graphones[g];
          if (h.len + gp.arabic_len > kMaxOut) continue;
          float score = h.score + p[q];
          if (regional) score += reading_scale * regional[g];
          if (over) {
            std::string_view written(gp.arabic, gp.arabic_len);
            for (size_t j = i; j < i + k; ++j)
              if (over >> j & 1)
                score += written.find(emphatic_letter(marked[j])) != std::string_view::npos
                             ? kMarkKept
                             : kMarkMissed;
          }
          if (score < best - kThreshold || score < floor) continue;
          best = std::max(best, score);
          Hyp& x = into.emplace_back();
          x.score = score;
          x.a = h.b;
          x.b = g;
          x.len = static_cast<uint16_t>(h.len + gp.arabic_len);
          x.from_pos = static_cast<uint8_t>(i);
          x.from_index = static_cast<uint32_t>(r);
          x.text_hash = extend_hash(h.text_hash, gp);
          if (into.size() >= 4 * beam) {
            auto better = [](const Hyp& a, const Hyp& b) { return a.score > b.score; };
            std::nth_element(into.begin(), into.begin() + static_cast<long>(2 * beam - 1),
                             into.end(), better);
            into.resize(2 * beam);
            floor = into.back().score;
          }
        }
      }
    }
  }
  std::vector<Scored> out;
  if (at[n].empty()) return out;
  prune(at[n], beam);
  for (const Hyp& h : at[n]) {
    if (h.len == 0) continue;
    float s = h.score + m.score(h.a, h.b, kEndMark);
    // The text, read back along the links.
    char buf[kMaxOut];
    size_t end = h.len;
    for (const Hyp* x = &h; x->from_pos != kNoParent; x = &at[x->from_pos][x->from_index]) {
      const Graphone& gp = m.graphones[x->b];
      end -= gp.arabic_len;
      std::memcpy(buf + end, gp.arabic, gp.arabic_len);
    }
    std::string_view text(buf, h.len);
    auto it =
        std::find_if(out.begin(), out.end(), [&](const Scored& c) { return c.arabic == text; });
    if (it == out.end())
      out.push_back({std::string(text), s});
    else
      it->score = std::max(it->score, s);
  }
  return out;
}

}  // namespace

std::string normalize_franco(std::string_view word) {
  std::string s;
  s.reserve(word.size());
  for (size_t i = 0; i < word.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(word[i]);
    // ’ (E2 80 99) and ′ (E2 80 B2) in UTF-8, and the backtick, are primes.
    if (c == 0xE2 && i + 2 < word.size() && static_cast<unsigned char>(word[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(word[i + 2]) == 0x99 ||
         static_cast<unsigned char>(word[i + 2]) == 0xB2)) {
      s.push_back('\'');
      i += 2;
      continue;
    }
    if (c == '`') c = '\'';
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
    s.push_back(static_cast<char>(c));
  }
  // Runs are counted after lower-casing, so "YyY" becomes "y", while a double letter such as "aa"
  // stays.
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    size_t j = i;
    while (j < s.size() && s[j] == s[i]) ++j;
    out.append(j - i >= 3 ? 1 : j - i, s[i]);
    i = j;
  }
  return out;
}

int lexicon_class(const ModelFile& m, std::string_view arabic) {
  int id = lookup_id(m.lexicon, arabic);
  return id < 0 ? 0 : (m.lexicon_info[id] & 0x0F);
}

bool is_english_word(const ModelFile& m, std::string_view lower_word) {
  return lookup_id(m.english, lower_word) >= 0;
}

std::vector<float> graphone_bounds(const std::vector<NgramValue>& unigrams,
                                   const std::unordered_map<uint64_t, NgramValue>& ngrams) {
  // The most a history's back-off weights can add.
  float unigram_backoff = 0.0f, context_backoff = 0.0f;
  for (const NgramValue& u : unigrams) unigram_backoff = std::max(unigram_backoff, u.backoff);
  for (const auto& [key, v] : ngrams)
    if (key >> 62 == 2) context_backoff = std::max(context_backoff, v.backoff);
  std::vector<float> out(unigrams.size());
  for (size_t g = 0; g < unigrams.size(); ++g)
    out[g] = context_backoff + unigram_backoff + unigrams[g].prob;
  for (const auto& [key, v] : ngrams) {
    if (v.prob == kNoProb) continue;
    const uint64_t g = key & (kMaxGraphones - 1), order = key >> 62;
    if (g >= out.size()) continue;
    out[g] = std::max(out[g], order == 3 ? v.prob : context_backoff + v.prob);
  }
  return out;
}

std::vector<Scored> decode_word(const ModelFile& m, std::string_view w, size_t n,
                                const RankOptions& opt) {
  if (w.empty() || w.size() > kMaxFrancoWord || n == 0) return {};
  uint64_t marks = 0;
  const std::string reading = reading_form(w, marks);
  const int profile = opt.dialect ? opt.dialect->reading_profile(opt.profile) : -1;
  const bool profiled = profile >= 0 && opt.dialect->graphone_count == m.graphone_count;
  const float* regional =
      profiled ? opt.dialect->graphone_weights + size_t(profile) * m.graphone_count : nullptr;
  std::vector<Scored> cands =
      search(m, reading, marks, w, regional, profiled ? opt.dialect->reading_scale : 0.0f,
             opt.beam ? opt.beam : m.weights.beam);
  const RankWeights& rw = opt.weights ? *opt.weights : m.weights;
  const ContextParams vw = opt.vowels ? *opt.vowels : context_params(m);
  const bool vowels = vw.vowel_long_missing != 0 || vw.vowel_missing[0] != 0 ||
                      vw.vowel_missing[1] != 0 || vw.vowel_missing[2] != 0 ||
                      vw.vowel_unwritten != 0;
  float best_model = -30.0f;
  for (const Scored& c : cands) best_model = std::max(best_model, c.score);

  // Words the written pairs give for exactly this spelling join the list even when the beam
  // missed them.
  std::vector<std::pair<uint32_t, uint32_t>> written;  // lexicon id, count
  std::string lower(w);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (int sid = lookup_id(m.spellings, lower); sid >= 0) {
    for (uint32_t t = m.spelling_index[sid]; t < m.spelling_index[sid + 1]; ++t)
      written.emplace_back(m.spelling_targets[t].lexicon_id, m.spelling_targets[t].count);
    for (auto [lex_id, count] : written) {
      std::string arabic = reverse_lookup(m.lexicon, lex_id);
      // Every candidate is letters Windows-1256 holds, whatever the lexicon trie gives back.
      if (arabic.empty() || !std::all_of(arabic.begin(), arabic.end(), [](char ch) {
            return is_arabic_letter(static_cast<unsigned char>(ch));
          }))
        continue;
      if (std::none_of(cands.begin(), cands.end(),
                       [&](const Scored& c) { return c.arabic == arabic; }))
        cands.push_back({arabic, best_model - 3.0f});
    }
  }

  for (Scored& c : cands) {
    int id = lookup_id(m.lexicon, c.arabic);
    if (id >= 0 && opt.hide_from_lexicon && opt.hide_from_lexicon(c.arabic)) id = -1;
    if (id >= 0) {
      for (auto [lex_id, count] : written)
        if (static_cast<int>(lex_id) == id) c.score += rw.written_spelling;
      if (opt.use_lexicon) {
        uint8_t info = m.lexicon_info[id];
        int cls = info & 0x0F;
        c.score += opt.use_frequency ? rw.in_lexicon[cls] : rw.in_lexicon[3];
        if (opt.use_frequency && (info & 0xF0) == kFromGeneratedForm) c.score += rw.generated_form;
        if (opt.use_frequency && (info & 0xF0) == kFromWordList) c.score += rw.word_list;
      }
      if (profiled && opt.dialect->lexicon_regions[id] != 0)
        c.score += (opt.dialect->lexicon_regions[id] >> profile & 1)
                       ? opt.dialect->regional_word
                       : opt.dialect->other_regions_word;
    } else if (opt.use_lexicon) {
      c.score += rw.not_in_lexicon;
    }
    if (vowels) c.score += vowel_score(vowel_evidence(reading, c.arabic), vw);
  }
  auto better = [](const Scored& x, const Scored& y) {
    return x.score != y.score ? x.score > y.score : x.arabic < y.arabic;
  };
  std::sort(cands.begin(), cands.end(), better);

  if (opt.chat_variants) {
    size_t top = std::min(cands.size(), n);
    for (size_t i = 0; i < top; ++i) {
      std::string v = cands[i].arabic;
      if (v.back() == ar::kTehMarbuta)
        v.back() = ar::kHeh;
      else if (v.front() == ar::kAlefHamza || v.front() == ar::kAlefHamzaLow)
        v.front() = ar::kAlef;
      else
        continue;
      if (std::none_of(cands.begin(), cands.end(), [&](const Scored& c) { return c.arabic == v; }))
        cands.push_back({v, cands[i].score + rw.chat_variant});
    }
    std::sort(cands.begin(), cands.end(), better);
  }
  if (cands.size() > n) cands.resize(n);
  return cands;
}

}  // namespace lomvar::words
