/*
 * Turns the graphone use counts of the trained model into per-region log10 weights, and regional
 * Franco spellings into a table of letter transitions. For the weights, a chunk is reduced to one
 * regional feature. Letter counts are pooled over the chunks sharing that feature, and the pooled
 * ratio is then blended with the chunk's own. The counts must come from the final alignments,
 * indexed like the graphones. The trie ids and the letter table are computed independently of
 * this.
 */
#include "tools/words-train/profiles.h"

#include <marisa/keyset.h>
#include <marisa/trie.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>

#include "words/dialect.h"

namespace lomvar::words::train {

namespace {

// Pairs' worth of all-region evidence a region's own counts are mixed with.
constexpr double kPrior = 4.0;
// Bounds in log10 units: a region can make a reading at most 100 times less likely or 10 times
// likelier.
constexpr double kLowest = -2.0, kHighest = 1.0;
// Uses of a chunk by a region's pairs at which its own counts and its feature's weigh the same.
constexpr double kOwnCounts = 10.0;

}  // namespace

// Broader than regional_feature: a lone apostrophe passes here but has no feature, so the caller
// tests both.
bool is_regional_chunk(std::string_view l) {
  for (char c : l)
    if ((c >= '2' && c <= '9') || c == '\'' || c == '$' || c == 'g' || c == 'q' || c == 'x' ||
        c == 'j' || c == 'k')
      return true;
  for (const char* d : {"ch", "sh", "kh", "gh", "dj", "ou", "th", "dh"})
    if (l.find(d) != std::string_view::npos) return true;
  return false;
}

// Digraphs go first, so "kh" gives "kh" and not "k". A digit keeps a following apostrophe: "3'a"
// gives "3'", "3a" gives "3".
std::string regional_feature(std::string_view l) {
  for (const char* d : {"ch", "sh", "kh", "gh", "dj", "ou", "th", "dh"})
    if (l.find(d) != std::string_view::npos) return d;
  for (size_t i = 0; i < l.size(); ++i)
    if (l[i] >= '2' && l[i] <= '9')
      return std::string(l.substr(i, i + 1 < l.size() && l[i + 1] == '\'' ? 2 : 1));
  for (char c : l)
    if (c == '$' || c == 'g' || c == 'q' || c == 'x' || c == 'j' || c == 'k') return {c};
  return {};
}

// The result is indexed profile * G + graphone. Entries stay 0, which is neutral, for the two
// marks, for chunks without a feature, and throughout when the use tables don't match the
// graphones.
std::vector<float> regional_graphone_weights(const GraphoneModel& m) {
  const size_t G = m.graphones.size();
  std::vector<float> out(static_cast<size_t>(kProfileCount) * G, 0.0f);
  if (m.use.size() != G || m.region_use.size() != G) return out;
  auto ratio = [](double here, double here_total, double all, double all_total, double kinds) {
    double p_all = (all + 0.1) / (all_total + 0.1 * kinds);
    // The prior pulls the region towards the overall share. With 12 regional uses, none of them
    // this reading, p_here is 4/16 of p_all, a weight of about -0.6.
    double p_here = (here + kPrior * p_all) / (here_total + kPrior);
    return std::clamp(std::log10(p_here / p_all), kLowest, kHighest);
  };

  // How each region reads a feature (8, 9, ch, ...) as a letter, over every chunk that holds
  // it: the letter of a graphone is the one of its Arabic that the feature gives most often.
  struct Reading {
    double all = 0;
    std::array<double, kProfileCount> here{};
  };
  std::map<std::string, std::map<char, Reading>> by_feature;
  std::vector<std::string> feature(G);
  for (size_t g = 2; g < G; ++g) {
    feature[g] = regional_feature(std::string_view(m.graphones[g].latin, m.graphones[g].latin_len));
    if (feature[g].empty()) continue;
    auto& letters = by_feature[feature[g]];
    for (int k = 0; k < m.graphones[g].arabic_len; ++k)
      letters[m.graphones[g].arabic[k]].all += m.use[g];
    // A chunk that writes no Arabic counts as the reading '\0', the value its entry in `letter`
    // keeps.
    if (m.graphones[g].arabic_len == 0) letters['\0'].all += m.use[g];
  }
  std::vector<char> letter(G, '\0');
  // Needs a second pass, because the choice of letter depends on totals over all graphones. Ties
  // keep the earlier letter.
  for (size_t g = 2; g < G; ++g) {
    if (feature[g].empty()) continue;
    auto& letters = by_feature[feature[g]];
    double best = -1;
    for (int k = 0; k < m.graphones[g].arabic_len; ++k)
      if (letters[m.graphones[g].arabic[k]].all > best) {
        best = letters[m.graphones[g].arabic[k]].all;
        letter[g] = m.graphones[g].arabic[k];
      }
    for (int p = 0; p < kProfileCount; ++p) letters[letter[g]].here[p] += m.region_use[g][p];
  }
  auto feature_weight = [&](size_t g, int p) {
    auto& letters = by_feature[feature[g]];
    double all = 0, here = 0;
    for (auto& [l, r] : letters) {
      all += r.all;
      here += r.here[p];
    }
    // No regional evidence for the feature: stay neutral.
    if (here <= 0) return 0.0;
    const Reading& r = letters[letter[g]];
    return ratio(r.here[p], here, r.all, all, static_cast<double>(letters.size()));
  };

  // Graphones of one chunk are neighbours (sorted by chunk after the two marks). A chunk that a
  // region's pairs use often is weighed by its own counts, a rare one by its feature's.
  for (size_t first = 2; first < G;) {
    size_t end = first;
    auto same = [&](size_t a, size_t b) {
      return m.graphones[a].latin_len == m.graphones[b].latin_len &&
             std::memcmp(m.graphones[a].latin, m.graphones[b].latin, m.graphones[a].latin_len) == 0;
    };
    while (end < G && same(first, end)) ++end;
    std::string_view latin(m.graphones[first].latin, m.graphones[first].latin_len);
    if (is_regional_chunk(latin) && !feature[first].empty()) {
      double all = 0;
      for (size_t g = first; g < end; ++g) all += m.use[g];
      const double n = static_cast<double>(end - first);
      for (int p = 0; p < kProfileCount; ++p) {
        double here = 0;
        for (size_t g = first; g < end; ++g) here += m.region_use[g][static_cast<size_t>(p)];
        const double own = here / (here + kOwnCounts);
        for (size_t g = first; g < end; ++g) {
          double w = feature_weight(g, p);
          // With a single reading the chunk's own ratio is 0 whatever the counts, and would only
          // dilute the feature's weight.
          if (here > 0 && n > 1)
            w = own * ratio(m.region_use[g][static_cast<size_t>(p)], here, m.use[g], all, n) +
                (1 - own) * w;
          out[static_cast<size_t>(p) * G + g] = static_cast<float>(w);
        }
      }
    }
    first = end;
  }
  return out;
}

// The trie assigns the ids, not the input order; build() writes them back into the keyset, so they
// are read only afterwards.
std::unordered_map<std::string, uint32_t> trie_ids(const std::vector<std::string>& keys) {
  marisa::Keyset set;
  for (const auto& k : keys) set.push_back(k.data(), k.size());
  marisa::Trie trie;
  trie.build(set);
  std::unordered_map<std::string, uint32_t> ids;
  for (size_t i = 0; i < set.size(); ++i)
    ids.emplace(std::string(set[i].ptr(), set[i].length()), static_cast<uint32_t>(set[i].id()));
  return ids;
}

// Class 0 stands for both word start and word end, so a two-letter word adds three transitions.
// Spellings without a valid profile are skipped.
std::string regional_letter_table(const std::vector<std::pair<std::string, int>>& spellings) {
  LetterTable t{};
  static double counts[kProfileCount][kLetterClasses][kLetterClasses];
  std::memset(counts, 0, sizeof counts);
  for (const auto& [franco, p] : spellings) {
    if (p < 0 || p >= kProfileCount) continue;
    t.pairs[p]++;
    int prev = 0;
    for (char c : franco) {
      int cur = letter_class(c);
      counts[p][prev][cur] += 1;
      prev = cur;
    }
    counts[p][prev][0] += 1;
  }
  for (int p = 0; p < kProfileCount; ++p)
    for (int a = 0; a < kLetterClasses; ++a) {
      double sum = 0;
      // Adding 0.5 to each count avoids log10(0) and makes a row never seen uniform.
      for (int b = 0; b < kLetterClasses; ++b) sum += counts[p][a][b] + 0.5;
      for (int b = 0; b < kLetterClasses; ++b)
        t.next[p][a][b] = static_cast<float>(std::log10((counts[p][a][b] + 0.5) / sum));
    }
  return std::string(reinterpret_cast<const char*>(&t), sizeof t);
}

}  // namespace lomvar::words::train
