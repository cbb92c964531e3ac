#include "tools/words-train/profiles.h"

#include <marisa/keyset.h>
#include <marisa/trie.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "words/dialect.h"

namespace lomvar::words::train {

namespace {

// Pairs' worth of all-region evidence a region's own counts are mixed with.
constexpr double kPrior = 4.0;
constexpr double kLowest = -2.0, kHighest = 1.0;

}  // namespace

bool is_regional_chunk(std::string_view l) {
  for (char c : l)
    if ((c >= '2' && c <= '9') || c == '\'' || c == '$' || c == 'g' || c == 'q' || c == 'x' ||
        c == 'j' || c == 'k')
      return true;
  for (const char* d : {"ch", "sh", "kh", "gh", "dj", "ou", "th", "dh"})
    if (l.find(d) != std::string_view::npos) return true;
  return false;
}

std::vector<float> regional_graphone_weights(const GraphoneModel& m) {
  const size_t G = m.graphones.size();
  std::vector<float> out(static_cast<size_t>(kProfileCount) * G, 0.0f);
  if (m.use.size() != G || m.region_use.size() != G) return out;
  // Graphones of one chunk are neighbours (sorted by chunk after the two marks).
  for (size_t first = 2; first < G;) {
    size_t end = first;
    auto same = [&](size_t a, size_t b) {
      return m.graphones[a].latin_len == m.graphones[b].latin_len &&
             std::memcmp(m.graphones[a].latin, m.graphones[b].latin, m.graphones[a].latin_len) == 0;
    };
    while (end < G && same(first, end)) ++end;
    std::string_view latin(m.graphones[first].latin, m.graphones[first].latin_len);
    if (end - first > 1 && is_regional_chunk(latin)) {
      double all = 0;
      for (size_t g = first; g < end; ++g) all += m.use[g];
      const double n = static_cast<double>(end - first);
      for (int p = 0; p < kProfileCount; ++p) {
        double here = 0;
        for (size_t g = first; g < end; ++g) here += m.region_use[g][static_cast<size_t>(p)];
        if (here <= 0) continue;
        for (size_t g = first; g < end; ++g) {
          double p_all = (m.use[g] + 0.1) / (all + 0.1 * n);
          double p_here =
              (m.region_use[g][static_cast<size_t>(p)] + kPrior * p_all) / (here + kPrior);
          double w = std::clamp(std::log10(p_here / p_all), kLowest, kHighest);
          out[static_cast<size_t>(p) * G + g] = static_cast<float>(w);
        }
      }
    }
    first = end;
  }
  return out;
}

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
      for (int b = 0; b < kLetterClasses; ++b) sum += counts[p][a][b] + 0.5;
      for (int b = 0; b < kLetterClasses; ++b)
        t.next[p][a][b] = static_cast<float>(std::log10((counts[p][a][b] + 0.5) / sum));
    }
  return std::string(reinterpret_cast<const char*>(&t), sizeof t);
}

}  // namespace lomvar::words::train
