#include <gtest/gtest.h>

#include "words/arabic.h"
#include "words/words.h"

namespace lomvar::words {
namespace {

class ConverterTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    conv_ = Converter::load(WORDS_MODEL, &error).release();
    ASSERT_NE(conv_, nullptr) << error;
  }
  static void TearDownTestSuite() { delete conv_; }
  static Converter* conv_;
};
Converter* ConverterTest::conv_ = nullptr;

TEST_F(ConverterTest, BestSpellingOfTypicalWords) {
  // `rank` 1: the best spelling; larger: among the first `rank` (where Franco has two readings).
  struct Case {
    const char* franco;
    const char* arabic;
    const char* what;
    size_t rank = 1;
  } cases[] = {
      {"salam", "سلام", "short vowel dropped"},
      {"3alekom", "عليكم", "3 for ain"},
      {"kaman", "كمان", "plain"},
      {"tamam", "تمام", "plain"},
      {"shokran", "شكرا", "sh digraph, final a as alef"},
      {"chokran", "شكرا", "ch for sheen"},
      {"$okran", "شكرا", "$ for sheen"},
      {"7abibi", "حبيبي", "7 for hah"},
      {"khalas", "خلاص", "kh digraph"},
      {"5alas", "خلاص", "5 for khah"},
      {"7'alas", "خلاص", "7' for khah", 3},
      {"3'ali", "غالي", "3' for ghain"},
      {"8ali", "غالي", "8 for ghain"},
      {"2albi", "قلبي", "2 for qaf"},
      {"galbi", "قلبي", "g for qaf"},
      {"madrasa", "مدرسة", "taa marbuta"},
      {"sa3a", "ساعة", "taa marbuta after ain"},
      {"m3lsh", "معلش", "vowels dropped"},
      {"elbeit", "البيت", "article joined"},
  };
  for (auto& c : cases) {
    auto cands = conv_->candidates(c.franco, c.rank);
    EXPECT_NE(std::find(cands.begin(), cands.end(), c.arabic), cands.end())
        << c.franco << " (" << c.what << ") gives " << (cands.empty() ? "nothing" : cands.front());
  }
}

TEST_F(ConverterTest, RunningTextKeepsLinesNumbersEnglishAndConvertsPunctuation) {
  EXPECT_EQ(conv_->convert("enta fen? ana hena.\n3andi exam bokra 2 el sob7\n"),
            "انت فين؟ انا هنا.\nعندي exam بكرة 2 الصبح\n");
  EXPECT_EQ(conv_->convert("salam, el gaw?"), "سلام، الجو؟");
  EXPECT_EQ(conv_->convert("el meeting"), "ال meeting");
  ConvertOptions plain;
  plain.arabic_punctuation = false;
  EXPECT_EQ(conv_->convert("salam, kaman?", plain), "سلام, كمان?");
  EXPECT_EQ(conv_->convert("2024 :) \r\n"), "2024 :) \r\n");
  EXPECT_EQ(conv_->convert(""), "");
}

TEST_F(ConverterTest, ReadsFrancoWritersCapitalsApostrophesAccentsAndC) {
  struct Case {
    const char* franco;
    const char* arabic;
  } cases[] = {
      {"3aSfour", "عصفور"},  // inner capital S for ص, with a digit letter
      {"l'wa2t", "الوقت"},   // the article before an apostrophe
      {"w\xC3\xA9"
       "7ed",
       "وحد"},                                   // é a letter of the word, not a split
      {"h\xC3\xA9na", "هنا"},                    // and no lone h left over to become laughter
      {"h", "ه"},                                // a lone h is the letter
      {"hhhh", "هههه"},                          // laughter
      {"c3ib", "صعيب"},                          // c before a digit is no article
      {"ci", "سي"},                              // nor before a vowel
      {"l exam", "ل exam"},                      // a lone l before a Latin word is the preposition
      {"el exam", "ال exam"},                    // el stays the article
      {"lol :D ok thx <3", "lol :D ok thx <3"},  // chat abbreviations and emoticons stay
  };
  for (auto& c : cases) EXPECT_EQ(conv_->convert(c.franco), c.arabic) << c.franco;
  // The emphatic capital decides between readings: S is ص, s may be س.
  auto marked = conv_->candidates("3aSfour", 1);
  ASSERT_FALSE(marked.empty());
  EXPECT_EQ(marked[0], "عصفور");
}

TEST_F(ConverterTest, CandidatesAreDistinctBestFirstAndFitWindows1256) {
  auto c = conv_->candidates("salam", 10);
  ASSERT_GE(c.size(), 3u);
  EXPECT_LE(c.size(), 10u);
  for (size_t i = 0; i < c.size(); ++i) {
    EXPECT_TRUE(arabic_from_utf8(c[i])) << c[i];
    for (size_t j = 0; j < i; ++j) EXPECT_NE(c[i], c[j]);
  }
  EXPECT_EQ(conv_->candidates("SALAM", 1), conv_->candidates("salam", 1));
  EXPECT_TRUE(conv_->candidates("", 5).empty());
  std::string long_word;
  for (int i = 0; i < 10; ++i) long_word += "salam";
  EXPECT_TRUE(conv_->candidates(long_word, 5).empty());
}

TEST_F(ConverterTest, WordAtCursor) {
  std::string text = "ya el gaw 7elw";
  auto w = conv_->word_at(text, 4);  // inside "el gaw"
  ASSERT_TRUE(w);
  EXPECT_EQ(w->word, "elgaw");
  EXPECT_EQ(text.substr(w->begin, w->end - w->begin), "el gaw");
  w = conv_->word_at(text, text.size());  // just after the last word
  ASSERT_TRUE(w);
  EXPECT_EQ(w->word, "7elw");
  EXPECT_FALSE(conv_->word_at("2024 :)", 2));
}

}  // namespace
}  // namespace lomvar::words
