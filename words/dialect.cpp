/*
 * Guesses which regional profile a text is written in, from evidence gathered word by word.
 * DialectTables::load checks the size of the model's regional sections and points into them
 * without copying, so the ModelFile must outlive the tables. The two evidence functions then add
 * log10 scores per profile to a DialectEvidence, and choose_profile turns the sums into shares and
 * answers with a profile or -1. Without regional tables no evidence is added and the answer is -1.
 */
#include "words/dialect.h"

#include <marisa/agent.h>

#include <algorithm>
#include <cmath>

namespace lomvar::words {

namespace {

// Indexed by the value of Dialect, so the order must follow the enum, with one entry more than
// kProfileCount for "auto".
constexpr const char* kNames[] = {"auto", "egyptian", "levantine", "gulf", "iraqi", "maghrebi"};

// A region's letter model is sharper than the truth: its log10 per letter counts this much.
constexpr float kLetterWeight = 0.35f;
// A word the pairs of some regions write, and not of this one.
constexpr float kNotWrittenHere = -0.6f;
// A French word, for the Maghreb.
constexpr float kFrenchForMaghreb = 0.6f;
// The share of the evidence the best profile needs.
constexpr float kClearShare = 0.65f;

int lookup(const marisa::Trie& trie, std::string_view key) {
  if (trie.num_keys() == 0) return -1;
  marisa::Agent agent;
  agent.set_query(key.data(), key.size());
  if (!trie.lookup(agent)) return -1;
  return static_cast<int>(agent.key().id());
}

}  // namespace

std::optional<Dialect> parse_dialect(std::string_view name) {
  for (int i = 0; i <= kProfileCount; ++i)
    if (name == kNames[i]) return static_cast<Dialect>(i);
  return std::nullopt;
}

const char* dialect_name(Dialect d) { return kNames[static_cast<int>(d)]; }

int profile_of_region(std::string_view r) {
  if (r == "egyptian") return profile_of(Dialect::kEgyptian);
  if (r == "levantine" || r == "jordanian" || r == "palestinian" || r == "syrian" ||
      r == "lebanese")
    return profile_of(Dialect::kLevantine);
  if (r == "gulf") return profile_of(Dialect::kGulf);
  if (r == "iraqi") return profile_of(Dialect::kIraqi);
  if (r == "maghrebi" || r == "moroccan" || r == "algerian" || r == "tunisian")
    return profile_of(Dialect::kMaghrebi);
  return -1;
}

// Classes run from 1 to 37; 0 is left free for the edge of a word. Both cases of a letter share a
// class: 'c' and 'C' give 3, '7' gives 27 + 5 = 32, while '0' and '1' fall into 37.
int letter_class(char c) {
  if (c >= 'a' && c <= 'z') return 1 + (c - 'a');
  if (c >= 'A' && c <= 'Z') return 1 + (c - 'A');
  if (c >= '2' && c <= '9') return 27 + (c - '2');
  if (c == '\'') return 35;
  if (c == '$') return 36;
  return 37;
}

bool DialectTables::load(const ModelFile& m, std::string* error) {
  *this = DialectTables{};
  auto fail = [&](const char* what) {
    *error = "the word model " + m.path() + " has a damaged " + what;
    return false;
  };
  std::string_view li = m.section(kLatinInfoSection), gw = m.section(kProfileGraphonesSection),
                   lr = m.section(kProfileLexiconSection), sr = m.section(kProfileSpellingsSection),
                   lt = m.section(kProfileLettersSection);
  if (!li.empty()) {
    // One byte per key, because the trie's key id is the index into the table.
    if (li.size() != m.english.num_keys()) return fail("table of Latin words");
    latin_info = reinterpret_cast<const uint8_t*>(li.data());
  }
  // The four regional sections come together or not at all: a model with none still loads, just
  // without profiles.
  if (gw.empty() && lr.empty() && sr.empty() && lt.empty()) return true;
  if (gw.size() != size_t{kProfileCount} * m.graphone_count * sizeof(float))
    return fail("table of regional readings");
  if (lr.size() != m.lexicon.num_keys()) return fail("table of regional words");
  if (sr.size() != m.spellings.num_keys()) return fail("table of regional spellings");
  if (lt.size() != sizeof(LetterTable)) return fail("table of regional letters");
  graphone_weights = reinterpret_cast<const float*>(gw.data());
  lexicon_regions = reinterpret_cast<const uint8_t*>(lr.data());
  spelling_regions = reinterpret_cast<const uint8_t*>(sr.data());
  letters = reinterpret_cast<const LetterTable*>(lt.data());
  graphone_count = m.graphone_count;
  // These weights are added to the beam search's scores, where a NaN would defeat every threshold
  // comparison and the sort order.
  for (size_t i = 0; i < size_t{kProfileCount} * graphone_count; ++i)
    if (!std::isfinite(graphone_weights[i])) return fail("table of regional readings");
  return true;
}

void DialectEvidence::add(const DialectEvidence& other, float weight) {
  for (int p = 0; p < kProfileCount; ++p) score[p] += weight * other.score[p];
  words += weight * other.words;
}

void add_word_evidence(const ModelFile& m, const DialectTables& t, std::string_view w,
                       DialectEvidence& e) {
  if (!t.has_profiles() || w.empty()) return;
  for (int p = 0; p < kProfileCount; ++p) {
    if (!t.has_data(p)) continue;
    float s = 0;
    // Class 0 opens and closes the word: "ab" sums next[p][0][1], next[p][1][2] and next[p][2][0].
    int prev = 0;
    for (char c : w) {
      int cur = letter_class(c);
      s += t.letters->next[p][prev][cur];
      prev = cur;
    }
    s += t.letters->next[p][prev][0];
    e.score[p] += kLetterWeight * s;
  }
  std::string lower(w);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  // Bit p is set when profile p writes the spelling: a mask of 5 spares profiles 0 and 2 and costs
  // the others 0.6. A mask of 0 says nothing about regions, so nobody pays.
  if (int id = lookup(m.spellings, lower); id >= 0 && t.spelling_regions[id] != 0)
    for (int p = 0; p < kProfileCount; ++p)
      if (!(t.spelling_regions[id] >> p & 1)) e.score[p] += kNotWrittenHere;
  e.words += 1;
}

void add_latin_evidence(const ModelFile& m, const DialectTables& t, std::string_view w,
                        DialectEvidence& e) {
  if (!t.latin_info || !t.has_profiles()) return;
  int id = lookup(m.english, w);
  if (id < 0) return;
  uint8_t info = t.latin_info[id];
  // A word on both lists tells nothing about the region and adds no evidence.
  if ((info & kFrenchListWord) && !(info & kEnglishListWord)) {
    e.score[profile_of(Dialect::kMaghrebi)] += kFrenchForMaghreb;
    e.words += 1;
  }
}

int choose_profile(const DialectTables& t, const DialectEvidence& e) {
  if (!t.has_profiles() || e.words <= 0) return -1;
  // Scores are taken relative to the best one before the power of ten: a long text's sum of, say,
  // -400 would otherwise underflow to zero for every profile.
  float top = -1e30f;
  for (int p = 0; p < kProfileCount; ++p)
    if (t.has_data(p)) top = std::max(top, e.score[p]);
  double sum = 0, best = 0;
  int best_p = -1;
  for (int p = 0; p < kProfileCount; ++p) {
    if (!t.has_data(p)) continue;
    double share = std::pow(10.0, static_cast<double>(e.score[p] - top));
    sum += share;
    if (share > best) {
      best = share;
      best_p = p;
    }
  }
  // With two profiles, a lead of 0.3 gives 1 / (1 + 0.50) = 0.67 and is accepted; a lead of 0.2
  // gives 1 / (1 + 0.63) = 0.61 and yields -1.
  return sum > 0 && best / sum >= kClearShare ? best_p : -1;
}

}  // namespace lomvar::words
