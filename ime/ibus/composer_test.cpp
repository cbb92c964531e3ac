// The composer with the real word model, driven key by key as a front-end drives it, against a
// small stand-in for the application's text field.
#include "ime/ibus/composer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace lomvar::ime {
namespace {

namespace fs = std::filesystem;

// The application's side: commits go in, keys the composer passes on are typed as the
// application would type them.
struct Field {
  std::string text;
  int passed = 0;  // keys passed on to the application

  void apply(const Composer::Result& r, const Key& k) {
    text += r.commit;
    if (r.handled || (k.mods & mod::kRelease)) return;
    ++passed;
    if (k.mods & (mod::kControl | mod::kAlt)) return;
    if (k.sym == key::kReturn) text += '\n';
    if (k.sym == key::kSpace) text += ' ';
    if (k.sym == key::kBackSpace && !text.empty()) text.pop_back();
    if (k.sym > 0x20 && k.sym < 0x7f) text += static_cast<char>(k.sym);
  }
};

Key key_of(char c) {
  if (c == ' ') return {key::kSpace, 0};
  if (c == '\n') return {key::kReturn, 0};
  return {static_cast<uint32_t>(static_cast<unsigned char>(c)),
          (c >= 'A' && c <= 'Z') ? mod::kShift : 0u};
}

class ComposerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new fs::path(fs::temp_directory_path() / ("ime_tests_" + std::to_string(getpid())));
    fs::create_directories(*dir_);
    std::string error;
    words_ = WordSource::open(WORDS_MODEL, (*dir_ / "personal.tsv").string(), &error).release();
    ASSERT_NE(words_, nullptr) << error;
  }
  static void TearDownTestSuite() {
    delete words_;
    fs::remove_all(*dir_);
    delete dir_;
  }

  void press(const Key& k) { field_.apply(composer_.key(k), k); }
  void press(uint32_t sym, uint32_t mods = 0) { press(Key{sym, mods}); }
  void type(std::string_view s) {
    for (char c : s) press(key_of(c));
  }
  std::string lexicon() const {
    std::ifstream in(*dir_ / "personal.tsv");
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  static fs::path* dir_;
  static WordSource* words_;
  Composer composer_{words_};
  Field field_;
};

// `got` is `want` but for words that are both among the spellings of one Franco word of `line`
// (alone or after an article): the engine chooses a word knowing the words before it only, the
// converter the whole line.
void expect_same_but_candidates(const std::string& got, const std::string& want,
                                const std::string& line, const WordSource& words) {
  if (got == want) return;
  auto blanks = [](const std::string& s) {
    std::vector<std::string> out;
    std::istringstream in(s);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
  };
  auto bare = [](std::string w) {
    for (std::string p : {"؟", "،", "؛", ".", "?", ",", ";"})
      if (w.size() > p.size() && w.compare(w.size() - p.size(), p.size(), p) == 0)
        w.resize(w.size() - p.size());
    return w;
  };
  const std::vector<std::string> g = blanks(got), w = blanks(want), franco = blanks(line);
  ASSERT_EQ(g.size(), w.size()) << got << " / " << want;
  std::vector<std::vector<std::string>> lists;
  for (size_t i = 0; i < franco.size(); ++i) {
    lists.push_back(words.candidates("", "", bare(franco[i]), Composer::kCandidates));
    if (i + 1 < franco.size())
      lists.push_back(words.candidates("", "", franco[i] + " " + bare(franco[i + 1]), 9));
  }
  for (size_t i = 0; i < g.size(); ++i) {
    if (g[i] == w[i]) continue;
    bool both = false;
    for (const auto& l : lists)
      both = both || (std::find(l.begin(), l.end(), bare(g[i])) != l.end() &&
                      std::find(l.begin(), l.end(), bare(w[i])) != l.end());
    EXPECT_TRUE(both) << "word " << i << " of " << line << ": " << g[i] << " for " << w[i];
  }
}

fs::path* ComposerTest::dir_ = nullptr;
WordSource* ComposerTest::words_ = nullptr;

// Typed key by key, running text commits what the converter makes of the whole line (but for a
// word chosen otherwise among its own spellings): words, the article joined or kept apart,
// English, numbers, links, ? and , after Arabic.
TEST_F(ComposerTest, RunningTextCommitsWhatTheConverterGives) {
  const char* const lines[] = {
      "enta fen? ana hena.",
      "3andi exam bokra 2 el sob7",
      "ezayak ya 7abibi, 3amel eh?",
      "2024 w el exam fel beit",
      "shoft www.example.com wla ahmed@mail.com? #salam ya @ramy",
      "fen ? ya 3am, http://x.org/a?b=1 tamam;",
      "el-gaw 7elw enaharda",
  };
  for (const char* line : lines) {
    field_ = Field();
    composer_.reset();
    type(std::string(line) + "\n");
    expect_same_but_candidates(field_.text, words_->convert(line) + "\n", line, *words_);
    EXPECT_TRUE(composer_.view().preedit.empty());
  }
}

// While a word is typed: its best spelling in the preedit, the converter's spellings in the
// list; Down + Space commits the second and writes the pick to the personal lexicon.
TEST_F(ComposerTest, ListMovesAndAPickOtherThanTheFirstIsRecorded) {
  type("bokra");
  const View v = composer_.view();
  ASSERT_GE(v.candidates.size(), 2u);
  EXPECT_LE(v.candidates.size(), Composer::kCandidates);
  EXPECT_EQ(v.candidates, words_->candidates("", "", "bokra", Composer::kCandidates));
  EXPECT_EQ(v.preedit, v.candidates[0]);
  EXPECT_EQ(v.preedit, words_->convert("bokra"));
  EXPECT_TRUE(field_.text.empty());

  press(key::kDown);
  EXPECT_EQ(composer_.view().cursor, 1u);
  EXPECT_EQ(composer_.view().preedit, v.candidates[1]);
  press(key::kUp);
  press(key::kUp);  // wraps to the last
  EXPECT_EQ(composer_.view().cursor, v.candidates.size() - 1);
  press(key::kTab);
  press(key::kTab);
  press(key::kSpace);
  EXPECT_EQ(field_.text, v.candidates[1] + " ");
  EXPECT_NE(lexicon().find("bokra\t" + v.candidates[1] + "\t"), std::string::npos) << lexicon();
  // The pick leads from now on.
  type("bokra");
  EXPECT_EQ(composer_.view().preedit, v.candidates[1]);
  press(key::kEscape);

  // The first spelling is no pick to remember; Alt+3 picks the third, without a blank.
  field_ = Field();
  type("tamam");
  const std::vector<std::string> tamam = composer_.view().candidates;
  ASSERT_GE(tamam.size(), 3u);
  press(key::kSpace);
  EXPECT_EQ(lexicon().find("tamam\t"), std::string::npos);
  type("tamam");
  press('3', mod::kAlt);
  EXPECT_EQ(field_.text, tamam[0] + " " + tamam[2]);
  EXPECT_NE(lexicon().find("tamam\t" + tamam[2] + "\t"), std::string::npos);
}

TEST_F(ComposerTest, EditingKeys) {
  type("salamm");
  press(key::kBackSpace);
  press(key::kSpace);
  EXPECT_EQ(field_.text, "سلام ");

  field_ = Field();
  type("ahlan");
  press(key::kEscape);
  EXPECT_TRUE(composer_.view().preedit.empty());
  EXPECT_TRUE(field_.text.empty());
  press(key::kEscape);  // nothing typed: the application's
  press(key::kBackSpace);
  EXPECT_EQ(field_.passed, 2);

  // Shift+Space keeps the Latin; Backspace over the last letter ends the word.
  type("ya");
  press(key::kSpace, mod::kShift);
  EXPECT_EQ(field_.text, "ya ");
  type("x");
  press(key::kBackSpace);
  EXPECT_TRUE(composer_.view().preedit.empty());
  EXPECT_TRUE(composer_.view().candidates.empty());

  // Another key set for the Latin: Shift+Space is then a Space like any other.
  field_ = Field();
  composer_.set_latin_key(Key{'l', mod::kControl});
  type("ya");
  press('l', mod::kControl);
  EXPECT_EQ(field_.text, "ya");
  type("ya");
  press(key::kSpace, mod::kShift);
  EXPECT_EQ(field_.text, "ya" + words_->convert("ya") + " ");
  press('l', mod::kControl);  // nothing typed: the application's
  EXPECT_EQ(field_.passed, 1);

  // Page keys reach the ends of the list.
  type("bokra");
  press(key::kPageDown);
  EXPECT_EQ(composer_.view().cursor, composer_.view().candidates.size() - 1);
  press(key::kPageUp);
  EXPECT_EQ(composer_.view().cursor, 0u);
}

// Held down, a key makes no endless preedit: past the limit what is typed is committed.
TEST_F(ComposerTest, AVeryLongWordIsCommittedInPieces) {
  std::string typed;
  while (typed.size() < 3 * Composer::kPendingLimit + 2) typed += "ab";
  type(typed);
  // Too long for a Franco word: each piece stays as typed.
  EXPECT_EQ(field_.text, typed.substr(0, 3 * Composer::kPendingLimit));
  EXPECT_EQ(composer_.view().preedit, words_->convert("ab"));
  press(key::kSpace, mod::kShift);
  EXPECT_EQ(field_.text, typed + " ");
}

// The region's conventions: inferred from the Franco typed before the word on its line, or
// fixed by the user's setting.
TEST_F(ComposerTest, ConventionsOfTheLineOrTheSetting) {
  // Word sources of their own: the picks of other tests would count as evidence of a region.
  std::string error;
  auto inferred = WordSource::open(WORDS_MODEL, (*dir_ / "inferred.tsv").string(), &error);
  auto fixed = WordSource::open(WORDS_MODEL, (*dir_ / "fixed.tsv").string(), &error);
  ASSERT_TRUE(inferred && fixed) << error;
  auto last_word = [](const std::string& s) { return s.substr(s.rfind(' ') + 1); };
  const std::string in_line = last_word(inferred->convert("wach rak 9abah"));
  const std::string alone = inferred->convert("9abah");
  if (in_line == alone) GTEST_SKIP() << "the model reads 9abah alike alone and in its line";
  auto type_into = [](Composer& c, const std::string& s) {
    for (char ch : s) c.key(key_of(ch));
  };
  Composer composer(inferred.get());
  type_into(composer, "wach rak 9abah");
  EXPECT_EQ(composer.view().preedit, in_line) << "alone: " << alone;
  composer.key(Key{key::kEscape, 0});
  composer.key(Key{key::kReturn, 0});  // a new line: no evidence left
  type_into(composer, "9abah");
  EXPECT_EQ(composer.view().preedit, alone);

  EXPECT_FALSE(fixed->set_convention("klingon"));
  ASSERT_TRUE(fixed->set_convention("egyptian"));
  Composer egyptian(fixed.get());
  type_into(egyptian, "wach rak 9abah");
  EXPECT_EQ(egyptian.view().preedit, last_word(fixed->convert("wach rak 9abah")));
  EXPECT_NE(egyptian.view().preedit, in_line);
}

TEST_F(ComposerTest, ArticleWaitsForTheNextWord) {
  type("el");
  press(key::kSpace);
  EXPECT_TRUE(field_.text.empty());
  EXPECT_EQ(composer_.view().preedit, words_->convert("el "));
  type("sob7");
  EXPECT_EQ(composer_.view().preedit, "الصبح");
  press(key::kSpace);
  EXPECT_EQ(field_.text, "الصبح ");

  // Before an English word the article stays apart; Backspace takes back the blank.
  field_ = Field();
  type("el exam ");
  EXPECT_EQ(field_.text, words_->convert("el exam "));
  type("3al");
  press(key::kSpace);
  press(key::kBackSpace);
  EXPECT_EQ(composer_.view().preedit, words_->convert("3al"));
}

// English words, numbers and links are kept as typed; an English word's list leads with it.
TEST_F(ComposerTest, LatinAndDigitsStayAsTyped) {
  type("2024");
  EXPECT_EQ(composer_.view().preedit, "2024");
  EXPECT_TRUE(composer_.view().candidates.empty());
  press(key::kSpace);
  EXPECT_EQ(field_.text, "2024 ");

  type("exam");
  ASSERT_FALSE(composer_.view().candidates.empty());
  EXPECT_EQ(composer_.view().candidates[0], "exam");
  EXPECT_EQ(composer_.view().preedit, "exam");
  press(key::kSpace);
  EXPECT_EQ(field_.text, "2024 exam ");

  field_ = Field();
  type("www.x.com/a");
  EXPECT_EQ(composer_.view().preedit, "www.x.com/a");
  EXPECT_TRUE(composer_.view().candidates.empty());
  press(key::kReturn);
  EXPECT_EQ(field_.text, "www.x.com/a\n");
}

// Keys the composer does not use reach the application, after the word is committed; Shift,
// releases and a plain digit never commit.
TEST_F(ComposerTest, ShortcutsAndOtherKeysGoToTheApplication) {
  press('c', mod::kControl);
  EXPECT_EQ(field_.passed, 1);
  EXPECT_TRUE(field_.text.empty());
  press('1', mod::kAlt);  // no list: Alt+1 is the application's
  EXPECT_EQ(field_.passed, 2);
  press('?');
  EXPECT_EQ(field_.text, "?");

  field_ = Field();
  type("an");
  press(0xffe1);                                                 // Shift_L
  EXPECT_FALSE(composer_.key(Key{'a', mod::kRelease}).handled);  // a release
  press('2');                                                    // a letter, not a pick
  EXPECT_EQ(field_.passed, 1);
  EXPECT_TRUE(field_.text.empty());
  press('v', mod::kControl);
  EXPECT_EQ(field_.text, words_->convert("an2"));
  EXPECT_EQ(field_.passed, 2);

  field_ = Field();
  type("enta");
  press(key::kLeft);
  EXPECT_EQ(field_.text, "انت");
  EXPECT_EQ(field_.passed, 1);
}

TEST_F(ComposerTest, LatinModeAndNoModelPassEveryKey) {
  composer_.set_latin(true);
  type("enta fen?");
  EXPECT_EQ(field_.text, "enta fen?");
  EXPECT_EQ(field_.passed, 9);

  Composer off(nullptr);
  for (char c : std::string("3ala tool")) {
    Composer::Result r = off.key(key_of(c));
    EXPECT_FALSE(r.handled);
    EXPECT_TRUE(r.commit.empty());
  }
  EXPECT_FALSE(off.key(Key{key::kDown, 0}).handled);
  EXPECT_FALSE(off.pick(0).handled);
}

}  // namespace
}  // namespace lomvar::ime
