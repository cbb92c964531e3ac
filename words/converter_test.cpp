#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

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
      {"l exam", "ل exam"},                      // a lone l before a Latin word is the preposition
      {"el exam", "ال exam"},                    // el stays the article
      {"lol :D ok thx <3", "lol :D ok thx <3"},  // chat abbreviations and emoticons stay
  };
  for (auto& c : cases) EXPECT_EQ(conv_->convert(c.franco), c.arabic) << c.franco;
  // The emphatic capital decides between readings: S is ص, s may be س.
  auto marked = conv_->candidates("3aSfour", 1);
  ASSERT_FALSE(marked.empty());
  EXPECT_EQ(marked[0], "عصفور");
  // c before a vowel is no article either ("ci" alone is French and stays).
  EXPECT_EQ(conv_->candidates("ci", 1), std::vector<std::string>{"سي"});
}

TEST_F(ConverterTest, LatinWordsGoWithTheirLine) {
  struct Case {
    const char* text;
    const char* arabic;
  } cases[] = {
      // French words stay as English ones do, and no article or preposition joins them.
      {"l bureau 3al travail fel maison", "ل bureau عال travail فال maison"},
      {"je suis la ce soir", "je suis la ce soir"},
      {"c'est la vie", "c'est la vie"},
      // A word that is Latin and Franco goes with the line.
      {"ana ra7 el bar el weekend?", "انا راح البر ال weekend?"},
      {"the bar is open", "the bar is open"},
      {"ana msh fahem the lesson", "انا مش فاهم the lesson"},
  };
  for (auto& c : cases) EXPECT_EQ(conv_->convert(c.text), c.arabic) << c.text;
}

TEST_F(ConverterTest, ProfilesReadByRegionAndAutomaticInfersThem) {
  ConvertOptions egypt, levant, off;
  egypt.dialect = Dialect::kEgyptian;
  levant.dialect = Dialect::kLevantine;
  off.profiles = false;
  // 8 is غ in Egypt, ق in the Levant and the Gulf.
  EXPECT_EQ(conv_->convert("8arib", egypt), "غريب");
  EXPECT_EQ(conv_->convert("8arib", levant), "قريب");
  EXPECT_EQ(conv_->candidates("8arib", 1, egypt), std::vector<std::string>{"غريب"});
  EXPECT_EQ(conv_->candidates("8arib", 1, levant), std::vector<std::string>{"قريب"});
  // A fixed profile holds for every line; with profiles off nothing regional counts.
  EXPECT_EQ(conv_->convert("8arib\n8arib", egypt), "غريب\nغريب");
  EXPECT_EQ(conv_->dialect_of("wach rak labas khouya", off), Dialect::kAuto);

  struct Case {
    const char* line;
    Dialect dialect;
  } cases[] = {
      {"ana 3ayez a3raf eh elly 7asal", Dialect::kEgyptian},
      {"kifak sho 3am ta3mel", Dialect::kLevantine},
      {"wesh tsawi el 7een", Dialect::kGulf},
      {"wach rak labas khouya", Dialect::kMaghrebi},
      {"bonjour ça va, ana labas", Dialect::kMaghrebi},  // French points to the Maghreb
      {"8arib", Dialect::kAuto},                         // one word says too little
  };
  for (auto& c : cases)
    EXPECT_STREQ(dialect_name(conv_->dialect_of(c.line)), dialect_name(c.dialect)) << c.line;
  EXPECT_EQ(conv_->dialect_of("8arib", egypt), Dialect::kEgyptian);
  // Maghrebi ch is ش: in a Maghrebi line ma3lich is معليش (alone it may be the Gulf's ماعليج).
  ConvertOptions maghreb;
  maghreb.dialect = Dialect::kMaghrebi;
  // (Writers spell it with or without the alef after م.)
  for (const std::string& a :
       {conv_->convert("ma3lich", maghreb), conv_->convert("ma3lich khouya")})
    EXPECT_TRUE(a.rfind("معليش", 0) == 0 || a.rfind("ماعليش", 0) == 0) << a;
  // A text converted in parts carries its evidence from one part to the next.
  DialectEvidence before;
  ConvertOptions stream;
  stream.text_before = &before;
  conv_->convert("kifak sho 3am ta3mel\nshu badak t3mel hala2", stream);
  EXPECT_GT(before.words, 0.0f);
  EXPECT_EQ(conv_->convert("8arib", stream), "قريب");
  // Automatic: the same word reads by the line it stands in.
  std::string both = conv_->convert("ana 3ayez a3raf 8arib\nkifak sho 3am ta3mel 8arib");
  EXPECT_EQ(both.substr(both.find('\n') + 1).find("قريب") != std::string::npos, true) << both;
  EXPECT_NE(both.substr(0, both.find('\n')).find("غريب"), std::string::npos) << both;
}

TEST_F(ConverterTest, MaghrebiLettersOnlyWhereAskedAndTheMaghrebiProfileReads) {
  ConvertOptions maghreb, letters, egypt_letters;
  maghreb.dialect = letters.dialect = Dialect::kMaghrebi;
  letters.maghrebi_letters = true;
  egypt_letters.dialect = Dialect::kEgyptian;
  egypt_letters.maghrebi_letters = true;
  EXPECT_EQ(conv_->convert("ngoul", maghreb), "نقول");
  EXPECT_EQ(conv_->convert("ngoul", letters), "نڨول");
  EXPECT_EQ(conv_->convert("lvi7", letters), "لڤيح");
  EXPECT_EQ(conv_->convert("ngoul", egypt_letters), "نقول");
  // g beside another letter that gives ق: which ق came from the g is not known, so none changes.
  EXPECT_EQ(conv_->convert("galbi9", letters).find("ڨ"), std::string::npos);
  auto c = conv_->candidates("ngoul", 3, letters);
  ASSERT_FALSE(c.empty());
  EXPECT_EQ(c[0], "نڨول");
  EXPECT_FALSE(arabic_from_utf8(c[0]));  // beyond Windows-1256, as the option says
  for (const auto& w : conv_->candidates("ngoul", 5, maghreb))
    EXPECT_TRUE(arabic_from_utf8(w)) << w;
}

TEST(ConverterPicks, ThePicksPointToTheUsersRegion) {
  std::string error;
  auto conv = Converter::load(WORDS_MODEL, &error);
  ASSERT_NE(conv, nullptr) << error;
  EXPECT_EQ(conv->convert("8arib"), "غريب");
  // Someone who picked spellings for Levantine words reads 8 as ق.
  std::string path = (std::filesystem::temp_directory_path() /
                      ("converter_picks_" + std::to_string(getpid()) + ".tsv"))
                         .string();
  std::ofstream(path) << "kifak\tكيفك\t2\nshu\tشو\t1\nbadak\tبدك\t1\nhala2\tهلأ\t1\n"
                         "3am\tعم\t3\nshu\tشو\t1\nb7ebak\tبحبك\t1\n";
  auto lexicon = std::make_shared<PersonalLexicon>();
  ASSERT_TRUE(lexicon->load(path, &error)) << error;
  conv->set_personal_lexicon(lexicon);
  EXPECT_EQ(conv->dialect_of("8arib"), Dialect::kLevantine);
  EXPECT_EQ(conv->convert("8arib"), "قريب");
  conv->set_personal_lexicon(nullptr);
  EXPECT_EQ(conv->convert("8arib"), "غريب");
  std::filesystem::remove(path);
}

TEST(Dialect, NamesAndRegions) {
  for (Dialect d : {Dialect::kAuto, Dialect::kEgyptian, Dialect::kLevantine, Dialect::kGulf,
                    Dialect::kIraqi, Dialect::kMaghrebi})
    EXPECT_EQ(parse_dialect(dialect_name(d)), d);
  EXPECT_FALSE(parse_dialect("Egyptian"));
  EXPECT_FALSE(parse_dialect(""));
  struct Case {
    const char* region;
    Dialect dialect;
  } regions[] = {{"egyptian", Dialect::kEgyptian},
                 {"jordanian", Dialect::kLevantine},
                 {"palestinian", Dialect::kLevantine},
                 {"lebanese", Dialect::kLevantine},
                 {"syrian", Dialect::kLevantine},
                 {"levantine", Dialect::kLevantine},
                 {"gulf", Dialect::kGulf},
                 {"iraqi", Dialect::kIraqi},
                 {"moroccan", Dialect::kMaghrebi},
                 {"algerian", Dialect::kMaghrebi},
                 {"tunisian", Dialect::kMaghrebi},
                 {"maghrebi", Dialect::kMaghrebi}};
  for (auto& r : regions) EXPECT_EQ(profile_of_region(r.region), profile_of(r.dialect)) << r.region;
  EXPECT_EQ(profile_of_region("dialect"), -1);
  // A profile without data of its own reads as none; Iraqi then reads as the Gulf.
  static LetterTable letters{};
  float weights = 0;
  DialectTables t;
  t.letters = &letters;
  t.graphone_weights = &weights;
  const int iraq = profile_of(Dialect::kIraqi), gulf = profile_of(Dialect::kGulf);
  EXPECT_EQ(t.reading_profile(iraq), -1);
  letters.pairs[gulf] = 1;
  EXPECT_EQ(t.reading_profile(iraq), gulf);
  EXPECT_EQ(t.reading_profile(profile_of(Dialect::kMaghrebi)), -1);
  letters.pairs[iraq] = 1;
  EXPECT_EQ(t.reading_profile(iraq), iraq);
  EXPECT_EQ(t.reading_profile(-1), -1);
  EXPECT_EQ(profile_of_region("east"), -1);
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

TEST_F(ConverterTest, BytesThatAreNotUtf8AndLongRunsAreCopied) {
  EXPECT_EQ(conv_->convert("salam \xD8"), "سلام \xD8");
  EXPECT_EQ(conv_->convert("\xD8"), "\xD8");
  EXPECT_EQ(conv_->convert("kaman\xE2\x80"), "كمان\xE2\x80");
  EXPECT_EQ(conv_->convert("\xD8\xB3\xD9"), "\xD8\xB3\xD9");
  std::string run(100000, 'k');
  EXPECT_EQ(conv_->convert("kaman " + run), "كمان " + run);
  EXPECT_FALSE(conv_->word_at("ya \xD8", 4));
  auto w = conv_->word_at("\xD8salam", 3);
  ASSERT_TRUE(w);
  EXPECT_EQ(w->word, "salam");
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
