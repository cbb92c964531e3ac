#include "words/context_model.h"

#include <gtest/gtest.h>

#include <cmath>

#include "words/decoder.h"
#include "words/line_decoder.h"
#include "words/model_file.h"

namespace lomvar::words {
namespace {

// Words as converter bytes: a few Windows-1256 letters each.
const std::string kAna = "\xC7\xE4\xC7", kEnta = "\xC7\xE4\xCA", kFen = "\xDD\xED\xE4",
                  kHena = "\xE5\xE4\xC7", kBet = "\xC8\xED\xCA";

// A model on the builder's sections, which are kept for the life of the test program (the model
// reads them in place).
void build(const ContextModelBuilder& b, ContextModel& m) {
  static std::vector<std::vector<std::pair<uint32_t, std::string>>> keep;
  keep.push_back(b.build(default_context_params()));
  std::string_view s[4];
  for (auto& [id, bytes] : keep.back()) s[id - kContextWordsSection] = bytes;
  std::string error;
  EXPECT_TRUE(m.load_sections(s[0], s[1], s[2], s[3], &error)) << error;
}

ContextModelBuilder small_corpus() {
  ContextModelBuilder b;
  b.add_run({kEnta, kFen});
  b.add_run({kEnta, kFen});
  b.add_run({kAna, kHena});
  b.add_run({kAna, kFen, kBet});
  b.add_run({kBet, ""});  // a held-out word, counted as unknown
  return b;
}

TEST(ContextModelTest, EveryContextSumsToOneOverWhatCanFollow) {
  ContextModel m;
  build(small_corpus(), m);
  ASSERT_FALSE(m.empty());
  std::vector<uint32_t> contexts = {m.start(), m.id(kEnta), m.id(kFen), m.id(kHena), m.unknown()};
  for (uint32_t prev : contexts) {
    double sum = 0;
    for (uint32_t w = 0; w <= m.unknown(); ++w)
      if (w != m.start()) sum += std::pow(10.0, m.logprob(prev, w));
    EXPECT_NEAR(sum, 1.0, 1e-4) << "context " << prev;
  }
}

TEST(ContextModelTest, SeenPairsBeatTheirBackOffAndUnknownWordsHaveOneId) {
  ContextModel m;
  build(small_corpus(), m);
  EXPECT_EQ(m.id("\xE3\xE3"), m.unknown());
  EXPECT_NE(m.id(kFen), m.unknown());
  // "enta fen" was seen twice, "enta hena" never: the context decides.
  EXPECT_GT(m.logprob(m.id(kEnta), m.id(kFen)), m.logprob(m.id(kEnta), m.id(kHena)) + 0.3);
  // "hena" follows "ana": more likely there than after "enta".
  EXPECT_GT(m.logprob(m.id(kAna), m.id(kHena)), m.logprob(m.id(kEnta), m.id(kHena)));
  // The unknown word was seen after "bet".
  EXPECT_GT(m.logprob(m.id(kBet), m.unknown()), m.logprob(m.id(kAna), m.unknown()));
}

TEST(ContextModelTest, DamagedSectionsAreRefusedAndNoneMeansNoContext) {
  ContextModel m;
  std::string error;
  EXPECT_TRUE(m.load_sections({}, {}, {}, {}, &error));
  EXPECT_TRUE(m.empty());
  auto sections = small_corpus().build(default_context_params());
  std::string w = sections[0].second, u = sections[1].second, g = sections[2].second,
              p = sections[3].second;
  EXPECT_FALSE(m.load_sections(w, u.substr(0, u.size() - 8), g, p, &error));
  EXPECT_NE(error.find("unigram"), std::string::npos) << error;
  EXPECT_FALSE(m.load_sections(w, u, g.substr(0, g.size() - 16), p, &error));
  EXPECT_FALSE(m.load_sections(w, u, g, p.substr(1), &error));
  EXPECT_FALSE(m.load_sections("not a trie", u, g, p, &error));
  EXPECT_TRUE(m.empty());
  EXPECT_TRUE(m.load_sections(w, u, g, p, &error)) << error;
}

TEST(LineDecoderTest, TheContextChoosesBetweenSpellingsTheWordsAloneRankOtherwise) {
  ContextModel m;
  build(small_corpus(), m);
  // Word 1: "enta" (best alone) or "ana"; word 2: "hena" (best alone) or "fen".
  std::vector<LineWord> run = {{{m.id(kEnta), m.id(kAna)}, {0.0f, -0.2f}},
                               {{m.id(kHena), m.id(kFen)}, {0.0f, -0.1f}}};
  EXPECT_EQ(best_spellings(m, 0.0f, run), (std::vector<size_t>{0, 0}));
  // With the n-gram, "enta fen" (seen twice) wins over "enta hena" (never seen).
  EXPECT_EQ(best_spellings(m, 1.0f, run), (std::vector<size_t>{0, 1}));
  // The scores at each word rank its spellings as the best path does.
  for (size_t at = 0; at < run.size(); ++at) {
    auto s = spelling_scores_at(m, 1.0f, run, at);
    ASSERT_EQ(s.size(), 2u);
    size_t best = s[1] > s[0] ? 1 : 0;
    EXPECT_EQ(best, best_spellings(m, 1.0f, run)[at]) << at;
  }
  EXPECT_TRUE(best_spellings(m, 1.0f, {}).empty());
}

}  // namespace
}  // namespace lomvar::words

namespace lomvar::words {
namespace {

// The search skips a graphone whose bound cannot reach the beam: no history may give it more.
TEST(GraphoneBoundsTest, NoHistoryGivesAGraphoneMoreThanItsBound) {
  std::string error;
  auto m = ModelFile::open(WORDS_TEST_MODEL, &error);
  ASSERT_NE(m, nullptr) << error;
  std::string_view b = m->section(static_cast<Section>(kGraphoneBoundsSection));
  ASSERT_EQ(b.size(), m->graphone_count * sizeof(float));
  const float* bounds = reinterpret_cast<const float*>(b.data());
  // Every history the table holds, and some it does not.
  std::vector<std::pair<uint32_t, uint32_t>> histories = {{kStartMark, kStartMark}};
  for (uint64_t i = 0; i <= m->ngram_mask; ++i) {
    uint64_t k = m->ngrams[i].key;
    if (k == 0) continue;
    histories.emplace_back((k >> 42) & (kMaxGraphones - 1), (k >> 21) & (kMaxGraphones - 1));
    histories.emplace_back((k >> 21) & (kMaxGraphones - 1), k & (kMaxGraphones - 1));
  }
  for (uint32_t g = 0; g < m->graphone_count; g += 7) histories.emplace_back(g, g);
  size_t checked = 0;
  for (auto [a, bb] : histories) {
    if (a >= m->graphone_count || bb >= m->graphone_count) continue;
    History h = m->history(a, bb);
    for (uint32_t g = 1; g < m->graphone_count; ++g, ++checked)
      ASSERT_LE(m->prob(h, g), bounds[g] + 1e-5f) << a << " " << bb << " " << g;
  }
  EXPECT_GT(checked, 1000u);
}

}  // namespace
}  // namespace lomvar::words
