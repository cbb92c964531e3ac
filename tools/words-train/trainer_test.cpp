// The trainer on a small data folder of its own: every pairs and lexicon file is read, and the
// regions named by the files' names reach the model's profile tables.
#include "tools/words-train/trainer.h"

#include <gtest/gtest.h>
#include <marisa/agent.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "words/arabic.h"
#include "words/decoder.h"
#include "words/dialect.h"

namespace lomvar::words::train {
namespace {

namespace fs = std::filesystem;

int key_id(const marisa::Trie& trie, const std::string& key) {
  marisa::Agent agent;
  agent.set_query(key.data(), key.size());
  return trie.lookup(agent) ? static_cast<int>(agent.key().id()) : -1;
}

class TrainerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("words_trainer_test_" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "pairs");
    fs::create_directories(dir_ / "lexicon");
    // Egypt writes 8 for غ, the Levant for ق: 8 and two consonants, every pair of consonants
    // but l m (kept for the test), and a few plain words.
    const char* latin = "bdlmnrstkf";
    const char* const arabic[] = {"ب", "د", "ل", "م", "ن", "ر", "س", "ت", "ك", "ف"};
    std::string egypt = "salam\tسلام\nla\tلا\n", levant = "salam\tسلام\n";
    for (int a = 0; a < 10; ++a)
      for (int b = 0; b < 10; ++b) {
        if (latin[a] == 'l' && latin[b] == 'm') continue;
        std::string f = std::string("8") + latin[a] + latin[b] + "\t";
        egypt += f + "غ" + arabic[a] + arabic[b] + "\n";
        levant += f + "ق" + arabic[a] + arabic[b] + "\n";
      }
    write("pairs/egyptian.tsv", egypt);
    write("pairs/levantine.tsv", levant);
    write("pairs/iraqi.tsv", "shlonak\tشلونك\nshaku\tشكو\n");
    write("pairs/other.tsv", "# a file named after no region\nbas\tبس\nnot a pair\n");
    write("lexicon/dialect.tsv", "سلام\t1\tn\nقلب\t2\tn\nبس\t1\tp\n");
    write("lexicon/east.tsv", "شلونك\t2\tp\nقلب\t1\tn\n");
    write("lexicon/maghrebi.tsv", "برشا\t1\tp\nبلاد\t9\tn\n");
    write("english.txt", "la\nbar\nfan\n");
    write("french.txt", "la\nbien\nfemme\nécole\n");
    TrainOptions opt;
    opt.data_dir = dir_.string();
    opt.latin_lists = {(dir_ / "english.txt").string(), (dir_ / "french.txt").string()};
    opt.output = (dir_ / "test.model").string();
    std::string error;
    ASSERT_TRUE(train_model(opt, report_, &error)) << error;
    model_ = ModelFile::open(opt.output, &error);
    ASSERT_NE(model_, nullptr) << error;
    ASSERT_TRUE(tables_.load(*model_, &error)) << error;
  }
  void TearDown() override { fs::remove_all(dir_); }
  void write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name) << text;
  }
  uint8_t regions_of(const std::string& utf8) {
    int id = key_id(model_->lexicon, *arabic_from_utf8(utf8));
    EXPECT_GE(id, 0) << utf8;
    return id < 0 ? 0 : tables_.lexicon_regions[id];
  }
  // The first letter of the best reading of `franco` under a profile.
  std::string first_letter(const std::string& franco, Dialect d) {
    RankOptions o;
    o.dialect = &tables_;
    o.profile = profile_of(d);
    auto c = decode_word(*model_, franco, 1, o);
    return c.empty() ? "" : arabic_to_utf8(c[0].arabic.substr(0, 1));
  }
  fs::path dir_;
  TrainReport report_;
  std::unique_ptr<ModelFile> model_;
  DialectTables tables_;
};

TEST_F(TrainerTest, ReadsEveryPairsAndLexiconFile) {
  EXPECT_EQ(report_.written_pairs, 99u + 2 + 99 + 1 + 2 + 1);
  ASSERT_EQ(report_.warnings.size(), 2u);  // "not a pair", and class 9
  EXPECT_NE(report_.warnings[0].find("other.tsv:3"), std::string::npos) << report_.warnings[0];
  EXPECT_NE(report_.warnings[1].find("maghrebi.tsv:2"), std::string::npos) << report_.warnings[1];
  EXPECT_EQ(lexicon_class(*model_, *arabic_from_utf8("برشا")), 1);   // only in maghrebi.tsv
  EXPECT_EQ(lexicon_class(*model_, *arabic_from_utf8("شلونك")), 2);  // only in east.tsv
  EXPECT_EQ(lexicon_class(*model_, *arabic_from_utf8("قلب")), 1);    // the commoner of two
  EXPECT_EQ(lexicon_class(*model_, *arabic_from_utf8("بلاد")), 0);   // its line was bad
}

TEST_F(TrainerTest, RegionsFromFileNamesReachTheProfiles) {
  const int egypt = profile_of(Dialect::kEgyptian), levant = profile_of(Dialect::kLevantine),
            iraq = profile_of(Dialect::kIraqi), maghreb = profile_of(Dialect::kMaghrebi);
  EXPECT_EQ(tables_.letters->pairs[egypt], 101u);
  EXPECT_EQ(tables_.letters->pairs[levant], 100u);
  EXPECT_EQ(tables_.letters->pairs[iraq], 2u);
  EXPECT_EQ(tables_.letters->pairs[maghreb], 0u);
  EXPECT_EQ(regions_of("غبد"), 1u << egypt);
  EXPECT_EQ(regions_of("سلام"), (1u << egypt) | (1u << levant));
  EXPECT_EQ(regions_of("برشا"), 1u << maghreb);
  EXPECT_EQ(regions_of("شلونك") & (1u << maghreb), 0u);  // east.tsv: every region but the Maghreb
  EXPECT_NE(regions_of("شلونك") & (1u << profile_of(Dialect::kGulf)), 0u);
  EXPECT_EQ(regions_of("بس"), 0u);  // other.tsv names no region
  // 8 reads غ in Egypt and ق in the Levant, in a spelling neither region's pairs hold; with no
  // Maghrebi data the Maghrebi profile reads as no profile does.
  EXPECT_EQ(first_letter("8lm", Dialect::kEgyptian), "غ");
  EXPECT_EQ(first_letter("8lm", Dialect::kLevantine), "ق");
  RankOptions none;
  none.dialect = &tables_;
  auto plain = decode_word(*model_, "8lm", 3, none);
  RankOptions maghrebi = none;
  maghrebi.profile = maghreb;
  auto same = decode_word(*model_, "8lm", 3, maghrebi);
  ASSERT_EQ(plain.size(), same.size());
  for (size_t i = 0; i < plain.size(); ++i) EXPECT_EQ(plain[i].arabic, same[i].arabic);
  int sp = key_id(model_->spellings, "8bd");
  ASSERT_GE(sp, 0);
  EXPECT_EQ(tables_.spelling_regions[sp], (1u << egypt) | (1u << levant));
}

TEST_F(TrainerTest, LatinWordsKnowTheirListsAndFrancoSpellings) {
  auto info = [&](const std::string& w) {
    int id = key_id(model_->english, w);
    EXPECT_GE(id, 0) << w;
    return id < 0 ? 0 : tables_.latin_info[id];
  };
  EXPECT_EQ(info("bar"), kEnglishListWord);
  EXPECT_EQ(info("bien"), kFrenchListWord);
  EXPECT_EQ(info("école"), kFrenchListWord);
  EXPECT_EQ(info("la"), kEnglishListWord | kFrenchListWord | kWrittenFrancoSpelling);
}

}  // namespace
}  // namespace lomvar::words::train
