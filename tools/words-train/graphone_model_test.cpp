#include "tools/words-train/graphone_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numeric>

#include "words/model_file.h"
#include "words/model_writer.h"

namespace lomvar::words::train {
namespace {

constexpr char kAlef = '\xC7', kBeh = '\xC8', kSeen = '\xD3';

GraphoneKey key(const char* latin, const std::string& arabic) {
  return graphone_key(latin, std::strlen(latin), arabic.data(), arabic.size());
}

// One-letter words a, b, s (ا ب س) often, and a few two-letter words whose letters read the
// same: a whole-word chunk could explain those, but the letters explain them better.
std::vector<TrainingPair> letter_pairs() {
  std::vector<TrainingPair> pairs;
  for (int copy = 0; copy < 10; ++copy) {
    pairs.push_back({"a", std::string(1, kAlef), 3.0f});
    pairs.push_back({"b", std::string(1, kBeh), 3.0f});
    pairs.push_back({"s", std::string(1, kSeen), 3.0f});
  }
  pairs.push_back({"ab", {kAlef, kBeh}, 3.0f});
  pairs.push_back({"sa", {kSeen, kAlef}, 3.0f});
  return pairs;
}

TEST(GraphoneTraining, EmEstimatesChunkProbabilities) {
  // Where every pair has one alignment, EM gives the relative frequencies.
  std::vector<TrainingPair> unique = {{"a", std::string(1, kAlef), 3.0f},
                                      {"a", std::string(1, kAlef), 3.0f},
                                      {"a", std::string(1, kAlef), 3.0f},
                                      {"b", std::string(1, kBeh), 3.0f}};
  EmAlignment em = align_by_em(unique, 4, unique.size());
  ASSERT_EQ(em.keys.size(), 2u);
  EXPECT_NEAR(em.prob[em.ids.at(key("a", std::string(1, kAlef)))], 0.75, 1e-9);
  EXPECT_NEAR(em.prob[em.ids.at(key("b", std::string(1, kBeh)))], 0.25, 1e-9);
  // Only the first `em_sample` pairs count.
  EmAlignment first = align_by_em(unique, 4, 1);
  EXPECT_EQ(first.keys.size(), 1u);

  // Where a pair has several, the letters that explain the other pairs win over a whole-word
  // chunk, and more rounds make that clearer.
  auto pairs = letter_pairs();
  em = align_by_em(pairs, 6, pairs.size());
  EXPECT_NEAR(std::accumulate(em.prob.begin(), em.prob.end(), 0.0), 1.0, 1e-9);
  auto p = [](const EmAlignment& e, const char* latin, const std::string& arabic) {
    auto it = e.ids.find(key(latin, arabic));
    return it == e.ids.end() ? 0.0 : e.prob[it->second];
  };
  const std::string alef(1, kAlef), beh(1, kBeh), ab{kAlef, kBeh};
  EXPECT_GT(p(em, "a", alef) * p(em, "b", beh), 10 * p(em, "ab", ab));
  EXPECT_GT(p(em, "a", alef), 10 * p(em, "a", beh));
  EmAlignment one = align_by_em(pairs, 1, pairs.size());
  EXPECT_LT(p(em, "ab", ab) / p(em, "a", alef), p(one, "ab", ab) / p(one, "a", alef));
}

TEST(GraphoneTraining, PruningDropsGraphonesTheAlignmentsHardlyUse) {
  auto pairs = letter_pairs();
  // One pair, weight 1, that only a chunk no other pair has aligns (x -> س).
  pairs.push_back({"x", std::string(1, kSeen), 1.0f});
  EmAlignment em = align_by_em(pairs, 6, pairs.size());
  std::vector<char> used;
  auto aligned = align_and_prune(pairs, em, 12.0, used);
  ASSERT_EQ(aligned.size(), pairs.size());
  const uint32_t x = em.ids.at(key("x", std::string(1, kSeen)));
  const uint32_t a = em.ids.at(key("a", std::string(1, kAlef)));
  const uint32_t b = em.ids.at(key("b", std::string(1, kBeh)));
  EXPECT_FALSE(used[x]);
  EXPECT_TRUE(aligned.back().empty());  // the rare pair is left unaligned
  EXPECT_TRUE(used[a]);
  EXPECT_EQ(aligned[30], (std::vector<uint32_t>{a, b}));  // "ab": letter by letter
  // With no threshold the rare graphone stays.
  auto kept = align_and_prune(pairs, em, 0.0, used);
  EXPECT_TRUE(used[x]);
  EXPECT_EQ(kept.back(), std::vector<uint32_t>{x});
}

TEST(GraphoneTraining, SmoothingGivesEveryHistoryADistribution) {
  // Five ids (the marks and 2, 3, 4); counts of a few words, one trigram seen once (pruned).
  std::unordered_map<uint64_t, double> tri;
  auto word = [&](std::vector<uint32_t> ids, double weight) {
    uint32_t u = kStartMark, v = kStartMark;
    ids.push_back(kEndMark);
    for (uint32_t w : ids) {
      tri[ngram_key(3, u, v, w)] += weight;
      u = v;
      v = w;
    }
  };
  word({2, 3}, 3);
  word({2, 3, 4}, 3);
  word({3, 2}, 3);
  word({4, 2, 3}, 3);
  word({4, 4, 2}, 1);
  SmoothedNgrams sm = smooth_ngrams(tri, 5, 2.0);
  ASSERT_EQ(sm.unigrams.size(), 5u);
  EXPECT_EQ(sm.ngrams.count(ngram_key(3, kStartMark, 4, 4)), 0u);  // counted once: pruned
  ASSERT_EQ(sm.ngrams.count(ngram_key(3, kStartMark, kStartMark, 2)), 1u);

  ModelContent c;
  c.graphones = {Graphone{}, Graphone{}, make_graphone("a", std::string(1, kAlef)),
                 make_graphone("b", std::string(1, kBeh)),
                 make_graphone("s", std::string(1, kSeen))};
  c.unigrams = sm.unigrams;
  c.ngrams = sm.ngrams;
  c.weights.beam = 8;
  ModelWriter w;
  w.add_model(c);
  std::string error;
  auto m = ModelFile::from_bytes(w.finish(), "smoothed", &error);
  ASSERT_TRUE(m) << error;
  for (uint32_t a = 0; a < 5; ++a)
    for (uint32_t b = 0; b < 5; ++b) {
      double sum = 0;
      for (uint32_t g = 0; g < 5; ++g) sum += std::pow(10.0, m->score(a, b, g));
      EXPECT_NEAR(sum, 1.0, 1e-4) << a << " " << b;
    }
  // What was seen more often after a history is likelier after it.
  EXPECT_GT(m->score(kStartMark, kStartMark, 2), m->score(kStartMark, kStartMark, 3));
  EXPECT_GT(m->score(kStartMark, 2, 3), m->score(kStartMark, 2, kEndMark));
}

}  // namespace
}  // namespace lomvar::words::train
