/*
 * Drives the personal lexicon through a real file in a scratch directory, partly on its own and
 * partly behind a Converter loaded from WORDS_MODEL. Most tests follow one path: load a file that
 * need not exist, record picks, then check the ranking in memory and load the same file into a
 * second lexicon to see what was written. The rest make a write or a load fail and check what
 * memory, the file and the error text hold afterwards. Loading comes before recording throughout,
 * since load is what gives the lexicon its path.
 */
#include "words/personal_lexicon.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/files/files.h"
#include "words/words.h"

namespace lomvar::words {
namespace {

namespace fs = std::filesystem;

// The process id in the directory name keeps test programs running at once apart. Tests within one
// process reuse the same path, so SetUp empties it first, which also clears what a crashed run
// with the same id left behind.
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

// Sets an environment variable for the life of the object, then puts back what was there.
class ScopedEnv {
 public:
  // The old value is copied before setenv, which may invalidate the pointer getenv returned. had_
  // keeps "unset" apart from "set to an empty string", so the destructor can restore either. name_
  // is a borrowed pointer and must outlive the object; the callers pass string literals.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv(name, value, 1);
  }
  ~ScopedEnv() {
    if (had_)
      setenv(name_, old_.c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  bool had_;
  std::string old_;
};

TEST_F(PersonalLexiconTest, DefaultPathFollowsXdgDataHome) {
  {
    ScopedEnv xdg("XDG_DATA_HOME", "/x/data");
    EXPECT_EQ(PersonalLexicon::default_path(), "/x/data/lomvar/personal.tsv");
  }
  // An empty XDG_DATA_HOME counts as unset, so the path falls back to .local/share under HOME.
  ScopedEnv xdg("XDG_DATA_HOME", "");
  ScopedEnv home("HOME", "/home/u");
  EXPECT_EQ(PersonalLexicon::default_path(), "/home/u/.local/share/lomvar/personal.tsv");
}

TEST_F(PersonalLexiconTest, PickRanksFirstAndSurvivesARestart) {
  std::string error;
  auto conv = Converter::load(WORDS_MODEL, &error);
  ASSERT_TRUE(conv) << error;
  // SetUp does not create the "lomvar" directory, so the pick can reach the disk only if the
  // lexicon makes the missing parent itself.
  std::string path = (dir_ / "lomvar" / "personal.tsv").string();
  auto lex = std::make_shared<PersonalLexicon>();
  ASSERT_TRUE(lex->load(path, &error)) << error;  // missing file: empty
  conv->set_personal_lexicon(lex);
  auto before = conv->candidates("salam", 5);
  ASSERT_GE(before.size(), 2u);
  // The second candidate is taken because the first would lead the list even if the pick had no
  // effect.
  const std::string pick = before[1];
  // Recorded as "Salam" and looked up as "salam": both must reach the same key.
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
  // The earlier pick came from the file with a count of 1; two records give before[0] a count of
  // 2.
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
  // Both spellings are back at one pick each, so recency decides. Had take_back lowered the count
  // alone, the spelling just recorded would still be the newer one and would lead.
  EXPECT_EQ(lex.picks("salam"), ranked);
  EXPECT_EQ(file(), two_picks);

  ASSERT_TRUE(lex.record("kaman", "كمان", &error));  // a new pick taken back: gone
  ASSERT_TRUE(lex.take_back("kaman", "كمان", &error));
  EXPECT_TRUE(lex.picks("kaman").empty());
  // The entry must vanish from the file entirely; a line left with a count of zero would fail this
  // comparison.
  EXPECT_EQ(file(), two_picks);

  ASSERT_TRUE(lex.forget("SALAM", &error)) << error;
  EXPECT_TRUE(lex.picks("salam").empty());
  PersonalLexicon reread;
  ASSERT_TRUE(reread.load(path, &error));
  EXPECT_TRUE(reread.picks("salam").empty());
  // Forgetting a word that has no picks is a success, not an error.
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
  // Without a pick the English word stays as it is; this is the state that take_back_pick must
  // bring back at the end.
  ASSERT_EQ(conv->convert("meeting"), "meeting");
  const std::vector<std::string> spellings = conv->candidates("meeting", 3);
  ASSERT_FALSE(spellings.empty());
  ASSERT_TRUE(conv->record_pick("meeting", spellings[0], &error)) << error;
  ASSERT_TRUE(conv->record_pick("salam", "Salam", &error)) << error;
  EXPECT_EQ(conv->convert("salam fel meeting?").substr(0, 6), "Salam ");
  // D8 9F is the Arabic question mark in UTF-8. The ASCII one is replaced when the word before it
  // comes out in Arabic.
  EXPECT_NE(conv->convert("salam fel meeting?").find(spellings[0] + "\xD8\x9F"), std::string::npos);
  EXPECT_EQ(conv->convert("salam?"), "Salam?");  // no Arabic question mark after Latin
  ASSERT_TRUE(conv->record_pick("elgaw", "el gaw", &error)) << error;  // the article apart
  // The tokenizer joins a detached article to the Franco word after it, so the text "el gaw"
  // becomes one token with the word "elgaw", and that is the key the pick was stored under.
  EXPECT_EQ(conv->convert("el gaw"), "el gaw");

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
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  std::string before((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

  auto calls = platform::files::default_write_syscalls();
  calls.rename = [](const char*, const char*) {
    errno = EIO;
    return -1;
  };
  // The replaced calls stay in force until the saved ones are put back. The result is therefore
  // held in ok and checked after the restore: an ASSERT in between could leave the test early,
  // with rename still failing for the tests that follow.
  auto saved = platform::files::set_write_syscalls(calls);
  bool ok = lex.record("kaman", "كمان", &error);
  platform::files::set_write_syscalls(saved);
  EXPECT_FALSE(ok);
  EXPECT_NE(error.find(path), std::string::npos) << error;
  EXPECT_EQ(lex.picks("kaman"), std::vector<std::string>{"كمان"});
  // A new stream is needed: the first one is at its end and still holds the file it opened, not
  // whatever the path names now.
  std::ifstream again(path);
  std::string after((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
  EXPECT_EQ(after, before);
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST_F(PersonalLexiconTest, LinesItCannotReadSurviveEveryWrite) {
  std::string path = (dir_ / "p.tsv").string();
  // Each line fails in its own way: a note, no tabs, a Latin spelling that is not the word itself,
  // a count that is no number, a lead byte cut short by the tab, and an empty spelling.
  const std::string odd[] = {"# my own note",     "broken line",   "x\tnot arabic\t1",
                             "salam\tسلام\tmany", "\xD8\tسلام\t1", "kaman\t\t2"};
  std::string text = "salam\tسلام\t2\n";
  for (auto& l : odd) text += l + "\n";
  // The temporary stream closes at the end of this statement, so the text is on disk before load
  // reads it.
  std::ofstream(path) << text;
  PersonalLexicon lex;
  std::string error;
  ASSERT_TRUE(lex.load(path, &error));
  EXPECT_EQ(lex.picks("salam"), std::vector<std::string>{"سلام"});
  EXPECT_TRUE(lex.picks("x").empty());
  ASSERT_TRUE(lex.record("kaman", "كمان", &error)) << error;
  ASSERT_TRUE(lex.forget("salam", &error)) << error;
  std::string after = slurp(path);
  for (auto& l : odd) EXPECT_NE(after.find(l + "\n"), std::string::npos) << l;
  // The count is 1, not 3: the unreadable "kaman" line with its 2 is carried along but adds
  // nothing to the new pick.
  EXPECT_NE(after.find("kaman\tكمان\t1\n"), std::string::npos) << after;
  EXPECT_EQ(after.find("salam\tسلام\t2"), std::string::npos) << after;
}

TEST_F(PersonalLexiconTest, TwoProgramsSeeAndKeepEachOthersPicks) {
  std::string path = (dir_ / "shared.tsv").string(), error;
  PersonalLexicon window, ime;
  ASSERT_TRUE(window.load(path, &error));
  // Both load before the file exists, so each starts empty and can learn of the other's picks only
  // through later writes.
  ASSERT_TRUE(ime.load(path, &error));
  ASSERT_TRUE(window.record("salam", "سلام", &error)) << error;
  ASSERT_TRUE(ime.record("kaman", "كمان", &error)) << error;  // merged with the window's
  ASSERT_TRUE(window.record("salam", "سلام", &error)) << error;
  PersonalLexicon fresh;
  ASSERT_TRUE(fresh.load(path, &error));
  EXPECT_EQ(fresh.picks("salam"), std::vector<std::string>{"سلام"});
  EXPECT_EQ(fresh.picks("kaman"), std::vector<std::string>{"كمان"});
  // The window's two picks add up to 2. Merging with the file must not count its first pick a
  // second time, which would give 3.
  EXPECT_NE(slurp(path).find("salam\tسلام\t2\n"), std::string::npos);
  // The input method notices the window's later pick by itself, without a write of its own.
  ASSERT_TRUE(window.record("tamam", "تمام", &error)) << error;
  ASSERT_TRUE(ime.refresh(&error)) << error;
  EXPECT_EQ(ime.picks("tamam"), std::vector<std::string>{"تمام"});
  ASSERT_TRUE(window.record("ya", "يا", &error)) << error;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The change may be noticed with some delay, so picks is polled every 20 ms. The deadline turns
  // a change that is never noticed into a failed check instead of an endless loop.
  while (ime.picks("ya").empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(ime.picks("ya"), std::vector<std::string>{"يا"});
}

TEST_F(PersonalLexiconTest, RefusesWhatIsNotALexiconAndTellsAFailedWriteOnce) {
  std::string error;
  PersonalLexicon lex;
  // Larger than any user's lexicon: refused, not read.
  std::string big = (dir_ / "big.tsv").string();
  std::ofstream(big) << "salam\tسلام\t1\n";
  // The file still begins with a valid line and is one byte over the limit, so its size alone is
  // the reason to refuse it.
  fs::resize_file(big, PersonalLexicon::kMaxFileBytes + 1);
  EXPECT_FALSE(lex.load(big, &error));
  EXPECT_NE(error.find(big), std::string::npos) << error;
  EXPECT_NE(error.find("10 MB"), std::string::npos) << error;
  // A FIFO is refused at once.
  std::string fifo = (dir_ / "fifo.tsv").string();
  // Opening a FIFO for reading normally blocks until a writer appears, and none does here; a plain
  // open in load would hang the test.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(lex.load(fifo, &error));
  EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
  // Words that are none.
  std::string path = (dir_ / "p.tsv").string();
  ASSERT_TRUE(lex.load(path, &error));
  // Tab separates the fields and a line break ends the entry, so either one inside a word would
  // corrupt the file's format.
  EXPECT_FALSE(lex.record("sa\tlam", "سلام", &error));
  EXPECT_FALSE(lex.record("salam", "hello", &error));  // Latin, and not the word kept as it is
  EXPECT_FALSE(lex.record("salam", "سلام\nx", &error));
  // The refused words must not touch the disk, not even to create an empty file.
  EXPECT_FALSE(fs::exists(path));
  // A read-only file: the first failed pick says so, the next ones are quiet; both count here.
  ASSERT_TRUE(lex.record("salam", "سلام", &error)) << error;
  // The directory stays writable, and a rename over a read-only file would be allowed there, so
  // the refusal has to come from looking at the file's own permissions.
  fs::permissions(path, fs::perms::owner_read | fs::perms::group_read);
  const std::string before = slurp(path);
  EXPECT_FALSE(lex.record("kaman", "كمان", &error));
  EXPECT_NE(error.find("read-only"), std::string::npos) << error;
  EXPECT_NE(error.find(path), std::string::npos) << error;
  EXPECT_FALSE(lex.record("tamam", "تمام", &error));
  // A repeated failure returns false with an empty error, so a caller must go by the return value
  // and not by the text.
  EXPECT_EQ(error, "");
  EXPECT_EQ(lex.picks("kaman"), std::vector<std::string>{"كمان"});
  EXPECT_EQ(lex.picks("tamam"), std::vector<std::string>{"تمام"});
  EXPECT_EQ(slurp(path), before);
  // Writable again: the picks held in memory are written with the next one.
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
  // This one record also has to write "kaman" and "tamam", which so far exist only in memory.
  ASSERT_TRUE(lex.record("ya", "يا", &error)) << error;
  PersonalLexicon fresh;
  ASSERT_TRUE(fresh.load(path, &error));
  for (const char* w : {"salam", "kaman", "tamam", "ya"}) EXPECT_EQ(fresh.picks(w).size(), 1u) << w;
}

}  // namespace
}  // namespace lomvar::words
