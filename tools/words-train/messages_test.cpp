#include "tools/words-train/messages.h"

#include <gtest/gtest.h>
#include <marisa/agent.h>

#include "words/arabic.h"
#include "words/context_model.h"
#include "words/model_file.h"

namespace lomvar::words::train {
namespace {

std::string cp(const char* utf8) { return *arabic_from_utf8(utf8); }

TEST(MessagesTest, SplitIsFixedAndAboutOneInTenEach) {
  size_t held = 0, dev = 0;
  for (int i = 0; i < 10000; ++i) {
    MessageSplit s = message_split("msg " + std::to_string(i));
    EXPECT_EQ(s, message_split("msg " + std::to_string(i)));
    held += s == MessageSplit::kHeldOut;
    dev += s == MessageSplit::kDev;
  }
  EXPECT_NEAR(static_cast<double>(held), 1000.0, 150.0);
  EXPECT_NEAR(static_cast<double>(dev), 1000.0, 150.0);
}

TEST(MessagesTest, WordsLineUpWithADetachedArticleJoinedAndNotWhenCountsDiffer) {
  struct Case {
    const char* franco;
    const char* arabic;
    std::vector<std::pair<std::string, std::string>> want;
  } cases[] = {
      {"ana fel bet, w enta?",
       "انا فالبيت، و انت؟",
       {{"ana", cp("انا")}, {"felbet", cp("فالبيت")}, {"w", cp("و")}, {"enta", cp("انت")}}},
      // English kept in Latin on both sides: no pair for it, the others still line up.
      {"3andi meeting bokra 2",
       "عندي meeting بكرة 2",
       {{"3andi", cp("عندي")}, {"bokra", cp("بكرة")}}},
      {"el gaw helw", "الجو حلو", {{"elgaw", cp("الجو")}, {"helw", cp("حلو")}}},
      // Three words against two: nothing is taken.
      {"ana mesh 3aref", "انا مش", {}},
  };
  for (auto& c : cases) {
    Message m{c.franco, c.arabic, "egyptian", MessageSplit::kTraining};
    std::vector<std::pair<std::string, std::string>> got;
    for (auto& a : aligned_words(m)) got.emplace_back(a.franco, a.arabic);
    EXPECT_EQ(got, c.want) << c.franco;
  }
}

TEST(MessagesTest, ArabicRunsBreakAtLatinAndNumbersAndDropPunctuation) {
  auto runs = arabic_runs("ازيك، عامل ايه؟ meeting الساعة 5 بكرة !");
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0], (std::vector<std::string>{cp("ازيك"), cp("عامل"), cp("ايه")}));
  EXPECT_EQ(runs[1], (std::vector<std::string>{cp("الساعة")}));
  EXPECT_EQ(runs[2], (std::vector<std::string>{cp("بكرة")}));
  EXPECT_TRUE(arabic_runs("ok :)").empty());
}

// Every key of a trie.
std::vector<std::string> keys(const marisa::Trie& trie) {
  std::vector<std::string> out;
  if (trie.num_keys() == 0) return out;
  marisa::Agent agent;
  agent.set_query("", 0);
  while (trie.predictive_search(agent)) out.emplace_back(agent.key().ptr(), agent.key().length());
  return out;
}

// The open-vocabulary model of words-eval knows none of the held-out words: neither its lexicon
// (written pairs, dialect list, generated forms, word list), nor its written spellings, nor its
// word n-gram. The closed one still has them in its lexicon.
TEST(HoldOutTest, TheOpenModelHoldsNoHeldOutWordAnywhere) {
  std::string error;
  auto open = ModelFile::open(WORDS_EVAL_MODEL, &error);
  ASSERT_NE(open, nullptr) << error;
  auto lexicon = keys(open->lexicon);
  ASSERT_GT(lexicon.size(), 1000u);
  size_t held = 0;
  for (const auto& w : lexicon) held += is_held_out(w);
  EXPECT_EQ(held, 0u);
  for (uint32_t t = 0; t < open->spelling_target_count; ++t) {
    marisa::Agent agent;
    agent.set_query(open->spelling_targets[t].lexicon_id);
    open->lexicon.reverse_lookup(agent);
    EXPECT_FALSE(is_held_out(std::string_view(agent.key().ptr(), agent.key().length())));
  }
  marisa::Trie context;
  std::string_view cw = open->section(static_cast<Section>(kContextWordsSection));
  if (!cw.empty()) context.map(cw.data(), cw.size());
  for (const auto& w : keys(context)) EXPECT_FALSE(is_held_out(w));

  auto closed = ModelFile::open(WORDS_EVAL_CLOSED_MODEL, &error);
  ASSERT_NE(closed, nullptr) << error;
  held = 0;
  for (const auto& w : keys(closed->lexicon)) held += is_held_out(w);
  EXPECT_GT(held, 1000u);
}

}  // namespace
}  // namespace lomvar::words::train
