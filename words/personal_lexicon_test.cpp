#include "words/personal_lexicon.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/files/files.h"
#include "words/words.h"

namespace lomvar::words {
namespace {

namespace fs = std::filesystem;

class PersonalLexiconTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("words_personal_" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(PersonalLexiconTest, DefaultPathFollowsXdgDataHome) {
  std::string saved = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
  setenv("XDG_DATA_HOME", "/x/data", 1);
  EXPECT_EQ(PersonalLexicon::default_path(), "/x/data/lomvar/personal.tsv");
  setenv("XDG_DATA_HOME", "", 1);
  setenv("HOME", "/home/u", 1);
  EXPECT_EQ(PersonalLexicon::default_path(), "/home/u/.local/share/lomvar/personal.tsv");
  if (saved.empty())
    unsetenv("XDG_DATA_HOME");
  else
    setenv("XDG_DATA_HOME", saved.c_str(), 1);
}

TEST_F(PersonalLexiconTest, PickRanksFirstAndSurvivesARestart) {
  std::string error;
  auto conv = Converter::load(WORDS_MODEL, &error);
  ASSERT_TRUE(conv) << error;
  std::string path = (dir_ / "lomvar" / "personal.tsv").string();
  auto lex = std::make_shared<PersonalLexicon>();
  ASSERT_TRUE(lex->load(path, &error)) << error;  // missing file: empty
  conv->set_personal_lexicon(lex);
  auto before = conv->candidates("salam", 5);
  ASSERT_GE(before.size(), 2u);
  const std::string pick = before[1];
  ASSERT_TRUE(conv->record_pick("Salam", pick, &error)) << error;
  EXPECT_EQ(conv->candidates("salam", 5).front(), pick);
  EXPECT_EQ(conv->candidates("salam", 5).size(), 5u);
  EXPECT_EQ(conv->convert("salam ya"), pick + " " + conv->candidates("ya", 1).front());

  // A new process's view: a fresh lexicon and converter read the file.
  auto conv2 = Converter::load(WORDS_MODEL, &error);
  auto lex2 = std::make_shared<PersonalLexicon>();
  ASSERT_TRUE(lex2->load(path, &error)) << error;
  conv2->set_personal_lexicon(lex2);
  EXPECT_EQ(conv2->candidates("salam", 3).front(), pick);
  EXPECT_EQ(lex2->picks("salam"), std::vector<std::string>{pick});

  // The most often picked comes first.
  ASSERT_TRUE(lex2->record("salam", before[0], &error));
  ASSERT_TRUE(lex2->record("salam", before[0], &error));
  EXPECT_EQ(lex2->picks("salam").front(), before[0]);
}

// Taking a pick back leaves the ranking and the file as they were before it; forgetting a word
// removes its picks from both.
TEST_F(PersonalLexiconTest, TakeBackAndForgetRestoreTheRankingAndTheFile) {
  std::string error, path = (dir_ / "personal.tsv").string();
  PersonalLexicon lex;
  ASSERT_TRUE(lex.load(path, &error));
  ASSERT_TRUE(lex.record("salam", "سلام", &error)) << error;
  ASSERT_TRUE(lex.record("salam", "سلم", &error)) << error;  // same count, more recent: first
  const auto file = [&] {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  const std::string two_picks = file();
  const std::vector<std::string> ranked = lex.picks("salam");
  ASSERT_EQ(ranked, (std::vector<std::string>{"سلم", "سلام"}));

  ASSERT_TRUE(lex.record("Salam", "سلام", &error));  // a second pick of the older one
  EXPECT_EQ(lex.picks("salam").front(), "سلام");
  ASSERT_TRUE(lex.take_back("Salam", "سلام", &error)) << error;
  EXPECT_EQ(lex.picks("salam"), ranked);
  EXPECT_EQ(file(), two_picks);

  ASSERT_TRUE(lex.record("kaman", "كمان", &error));  // a new pick taken back: gone
  ASSERT_TRUE(lex.take_back("kaman", "كمان", &error));
  EXPECT_TRUE(lex.picks("kaman").empty());
  EXPECT_EQ(file(), two_picks);

  ASSERT_TRUE(lex.forget("SALAM", &error)) << error;
  EXPECT_TRUE(lex.picks("salam").empty());
  PersonalLexicon reread;
  ASSERT_TRUE(reread.load(path, &error));
  EXPECT_TRUE(reread.picks("salam").empty());
  EXPECT_TRUE(lex.forget("never picked", &error));
}

// A word kept in Latin letters and an English word given an Arabic spelling convert as picked,
// also after a restart.
TEST_F(PersonalLexiconTest, LatinAndEnglishPicksConvertAsPicked) {
  std::string error, path = (dir_ / "personal.tsv").string();
  auto conv = Converter::load(WORDS_MODEL, &error);
  ASSERT_TRUE(conv) << error;
  auto lex = std::make_shared<PersonalLexicon>();
  ASSERT_TRUE(lex->load(path, &error));
  conv->set_personal_lexicon(lex);
  ASSERT_EQ(conv->convert("meeting"), "meeting");
  const std::vector<std::string> spellings = conv->candidates("meeting", 3);
  ASSERT_FALSE(spellings.empty());
  ASSERT_TRUE(conv->record_pick("meeting", spellings[0], &error)) << error;
  ASSERT_TRUE(conv->record_pick("salam", "Salam", &error)) << error;
  EXPECT_EQ(conv->convert("salam fel meeting?").substr(0, 6), "Salam ");
  EXPECT_NE(conv->convert("salam fel meeting?").find(spellings[0] + "\xD8\x9F"), std::string::npos);
  EXPECT_EQ(conv->convert("salam?"), "Salam?");  // no Arabic question mark after Latin

  auto lex2 = std::make_shared<PersonalLexicon>();
  ASSERT_TRUE(lex2->load(path, &error));
  EXPECT_EQ(lex2->picks("salam"), std::vector<std::string>{"Salam"});
  EXPECT_EQ(lex2->picks("meeting"), std::vector<std::string>{spellings[0]});
  ASSERT_TRUE(conv->take_back_pick("meeting", spellings[0], &error));
  EXPECT_EQ(conv->convert("meeting"), "meeting");
  ASSERT_TRUE(conv->forget_picks("salam", &error));
  EXPECT_NE(conv->convert("salam"), "Salam");
}

TEST_F(PersonalLexiconTest, FailedWriteKeepsThePickAndTheOldFile) {
  std::string error, path = (dir_ / "personal.tsv").string();
  PersonalLexicon lex;
  ASSERT_TRUE(lex.load(path, &error));
  ASSERT_TRUE(lex.record("salam", "سلام", &error)) << error;
  std::ifstream in(path);
  std::string before((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

  auto calls = platform::files::default_write_syscalls();
  calls.rename = [](const char*, const char*) {
    errno = EIO;
    return -1;
  };
  auto saved = platform::files::set_write_syscalls(calls);
  bool ok = lex.record("kaman", "كمان", &error);
  platform::files::set_write_syscalls(saved);
  EXPECT_FALSE(ok);
  EXPECT_NE(error.find(path), std::string::npos) << error;
  EXPECT_EQ(lex.picks("kaman"), std::vector<std::string>{"كمان"});
  std::ifstream again(path);
  std::string after((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
  EXPECT_EQ(after, before);
}

TEST_F(PersonalLexiconTest, SkipsBadLines) {
  std::string path = (dir_ / "p.tsv").string();
  std::ofstream(path) << "# comment\nsalam\tسلام\t2\nbroken line\nx\tnot arabic\t1\n";
  PersonalLexicon lex;
  std::string error;
  ASSERT_TRUE(lex.load(path, &error));
  EXPECT_EQ(lex.picks("salam"), std::vector<std::string>{"سلام"});
  EXPECT_TRUE(lex.picks("x").empty());
}

}  // namespace
}  // namespace lomvar::words
