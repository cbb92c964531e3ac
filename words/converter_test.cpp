#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "words/arabic.h"
#include "words/vowel_evidence.h"
#include "words/words.h"

namespace lomvar::words {
namespace {

class ConverterTest : public ::testing::Test {
 protected:
  // release() passes ownership to the static pointer, which TearDownTestSuite deletes; after a
  // failed load it is null and the delete does nothing.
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
      {"khalas", "خلاص", "kh digraph", 2},  // Levantine writers mean خلص
      {"5alas", "خلاص", "5 for khah", 2},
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
            "انت فين؟ انا هنا.\nعندي exam بكرا 2 الصبح\n");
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
       "وحد"},                 // é a letter of the word, not a split
      {"h\xC3\xA9na", "هنا"},  // and no lone h left over to become laughter
      {"h", "ه"},              // a lone h is the letter

      {"c3ib", "صعيب"},                          // c before a digit is no article
      {"l exam", "ل exam"},                      // a lone l before a Latin word is the preposition
      {"el exam", "ال exam"},                    // el stays the article
      {"lol :D ok thx <3", "lol :D ok thx <3"},  // chat abbreviations and emoticons stay
  };
  for (auto& c : cases) EXPECT_EQ(conv_->convert(c.franco), c.arabic) << c.franco;
  // hhhh is laughter: ه several times.
  std::string laughter = conv_->convert("hhhh");
  EXPECT_GE(laughter.size(), 6u);
  EXPECT_EQ(laughter.find_first_not_of("\xD9\x87"), std::string::npos) << laughter;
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
      {"ana ra7 el bar el weekend?", "انا رح البر ال weekend?"},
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
  ConvertOptions egypt;
  egypt.dialect = Dialect::kEgyptian;
  EXPECT_EQ(conv->dialect_of("8arib"), Dialect::kAuto);  // one word says too little
  // Someone who picked spellings for Egyptian words reads a lone 8arib as Egyptian writers do.
  std::string path = (std::filesystem::temp_directory_path() /
                      ("converter_picks_" + std::to_string(getpid()) + ".tsv"))
                         .string();
  std::ofstream(path) << "ezayak\tازيك\t2\n3ayez\tعايز\t1\ndelwa2ty\tدلوقتي\t1\n"
                         "keda\tكده\t3\nelly\tاللي\t1\n7aga\tحاجة\t1\n";
  auto lexicon = std::make_shared<PersonalLexicon>();
  ASSERT_TRUE(lexicon->load(path, &error)) << error;
  conv->set_personal_lexicon(lexicon);
  EXPECT_EQ(conv->dialect_of("8arib"), Dialect::kEgyptian);
  EXPECT_EQ(conv->convert("8arib"), conv->convert("8arib", egypt));
  conv->set_personal_lexicon(nullptr);
  EXPECT_EQ(conv->dialect_of("8arib"), Dialect::kAuto);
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
  // Upper case must give the same answer, since candidates normalises the word first.
  EXPECT_EQ(conv_->candidates("SALAM", 1), conv_->candidates("salam", 1));
  EXPECT_TRUE(conv_->candidates("", 5).empty());
  std::string long_word;
  // Ten times five letters is 50 bytes, above the decoder's limit of 40, and no letter repeats
  // often enough for normalisation to shorten it.
  for (int i = 0; i < 10; ++i) long_word += "salam";
  EXPECT_TRUE(conv_->candidates(long_word, 5).empty());
}

TEST_F(ConverterTest, AWrittenVowelIsEvidenceAndAVowelPoorSpellingStillFindsItsWord) {
  struct Case {
    const char* franco;
    const char* arabic;  // must come first
    const char* other;   // a spelling it must beat; when `frequent`, one of a more common word
    bool frequent;
  } cases[] = {
      // The written long vowel wins over a more frequent word without it.
      {"b3eed", "بعيد", "بعد", true},
      {"banaat", "بنات", "بنت", true},
      {"byoot", "بيوت", "بيت", true},
      {"5ood", "خود", "خد", true},
      {"3ameel", "عميل", "عمل", true},
      {"7aal", "حال", "حل", true},
      // Without a written vowel, the word without the long vowel.
      {"bnt", "بنت", "بنات", false},
      {"b3d", "بعد", "بعيد", false},
      {"shft", "شفت", "شوفت", false},
      {"m3lsh", "معلش", "ماعلش", false},
  };
  for (auto& c : cases) {
    auto list = conv_->candidates(c.franco, 10);
    ASSERT_FALSE(list.empty()) << c.franco;
    EXPECT_EQ(list.front(), c.arabic) << c.franco;
    if (c.frequent) {
      EXPECT_LT(lexicon_class(conv_->model(), *arabic_from_utf8(c.other)),
                lexicon_class(conv_->model(), *arabic_from_utf8(c.arabic)))
          << c.other << " is not more common than " << c.arabic;
    }
  }
}

TEST(VowelEvidenceTest, CountsWhatIsWrittenAgainstTheLongVowels) {
  struct Case {
    const char* franco;
    const char* arabic;
    int long_missing, missing_a, missing_i, missing_u, unwritten;
  } cases[] = {
      {"b3eed", "بعيد", 0, 0, 0, 0, 0},
      {"b3eed", "بعد", 1, 0, 1, 0, 0},
      {"b3d", "بعيد", 0, 0, 0, 0, 1},
      {"banaat", "بنت", 1, 2, 0, 0, 0},  // the a after b and the aa, neither written
      {"banaat", "بنات", 0, 1, 0, 0, 0},
      {"shoft", "شفت", 0, 0, 0, 1, 0},
      {"3ayez", "عايز", 0, 0, 0, 0, 1},  // "aye" is one ي; the ا is not written
      {"salam", "سلام", 0, 1, 0, 0, 0},  // two a written, one ا
      {"3ala", "على", 0, 1, 0, 0, 0},    // the last vowel and letter are left out
      {"ana", "انا", 0, 0, 0, 0, 0},     // and the first
  };
  for (auto& c : cases) {
    VowelEvidence e = vowel_evidence(c.franco, *arabic_from_utf8(c.arabic));
    EXPECT_EQ(e.long_missing, c.long_missing) << c.franco << " " << c.arabic;
    EXPECT_EQ(e.missing[0], c.missing_a) << c.franco << " " << c.arabic;
    EXPECT_EQ(e.missing[1], c.missing_i) << c.franco << " " << c.arabic;
    EXPECT_EQ(e.missing[2], c.missing_u) << c.franco << " " << c.arabic;
    EXPECT_EQ(e.unwritten, c.unwritten) << c.franco << " " << c.arabic;
  }
}

TEST_F(ConverterTest, ALineIsReadAsALineAndEndsAtItsBreak) {
  ConvertOptions alone;
  alone.context = false;
  alone.profiles = false;  // the line's Maghrebi profile would choose واش too
  // Algerian "wesh" is واش before "rak"; alone it is the more common وش.
  EXPECT_EQ(conv_->convert("wesh rak khoya"), "واش راك خويا");
  EXPECT_EQ(conv_->convert("wesh rak khoya", alone).substr(0, 4), "وش");
  // A line break, a number or a Latin word ends the run: each side is read as if alone (the
  // profile, which the whole line points to, held fixed).
  ConvertOptions one_profile;
  one_profile.profiles = false;
  for (const char* text : {"wesh\nrak khoya", "wesh 2 rak khoya", "wesh meeting rak"}) {
    std::string got = conv_->convert(text, one_profile);
    std::string each;
    std::string_view t = text;
    size_t cut = t.find_first_of("\n2m");
    each = conv_->convert(std::string(t.substr(0, cut)), one_profile) +
           conv_->convert(std::string(t.substr(cut)), one_profile);
    EXPECT_EQ(got, each) << text;
  }
  // A text cut at the converter's cut points converts piece by piece to the whole: lines, and a
  // line far longer than the context reaches.
  std::string text = "wesh rak khoya\nenta fen ya 3am?\n";
  for (int i = 0; i < 900; ++i) text += (i % 3 ? "ana fel beit " : "wesh rak ");
  text += "\nkhalas";
  auto toks = conv_->tokens(text);
  auto cuts = Converter::cut_points(text, toks);
  EXPECT_GE(cuts.size(), 3u);  // two line breaks and at least one cut in the long line
  std::string pieces;
  size_t begin = 0;
  for (size_t k : cuts) {
    pieces += conv_->convert(text.substr(begin, toks[k].begin - begin));
    begin = toks[k].begin;
  }
  pieces += conv_->convert(text.substr(begin));
  EXPECT_EQ(pieces, conv_->convert(text));
}

TEST_F(ConverterTest, CandidatesInContextReorderTheWordsOwnList) {
  std::string text = "wesh rak khoya";
  // Without the line's profile, so that the word alone and in its line hold the same list.
  ConvertOptions plain;
  plain.profiles = false;
  auto in_context = conv_->candidates_in_context(text, 2, 8, plain);
  auto alone = conv_->candidates("wesh", 8, plain);
  ASSERT_FALSE(in_context.empty());
  EXPECT_EQ(in_context.front(), "واش");
  auto sorted = [](std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  EXPECT_EQ(sorted(in_context), sorted(alone));
  ConvertOptions no_context = plain;
  no_context.context = false;
  EXPECT_EQ(conv_->candidates_in_context(text, 2, 8, no_context), alone);
  EXPECT_TRUE(conv_->candidates_in_context("2024 :)", 2, 8).empty());
  // The first in context is what convert() writes for the word in its line (the window's strip
  // and its Arabic box agree).
  const std::string line = "wesh rak khoya enta fen ya 3am 3amel eh ana fel beit bokra";
  std::vector<std::string> converted;
  {
    std::istringstream in(conv_->convert(line));
    for (std::string w; in >> w;) converted.push_back(w);
  }
  size_t n = 0;
  for (const Token& t : conv_->tokens(line)) {
    if (t.kind != TokenKind::kFranco) continue;
    ASSERT_LT(n, converted.size());
    auto list = conv_->candidates_in_context(line, t.end, 5);
    ASSERT_FALSE(list.empty()) << t.word;
    EXPECT_EQ(list.front(), converted[n++]) << t.word;
  }
  EXPECT_EQ(n, converted.size());
  EXPECT_EQ(conv_->candidates_in_context(text, text.size(), 3),
            conv_->candidates_in_context("ya khoya", 8, 3));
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
  // The token covers bytes 3 to 9 of the text, blank included, while its word has the blank
  // removed.
  auto w = conv_->word_at(text, 4);  // inside "el gaw"
  ASSERT_TRUE(w);
  EXPECT_EQ(w->word, "elgaw");
  EXPECT_EQ(text.substr(w->begin, w->end - w->begin), "el gaw");
  w = conv_->word_at(text, text.size());  // just after the last word
  ASSERT_TRUE(w);
  EXPECT_EQ(w->word, "7elw");
  // The cursor touches a number, and the text has no Franco word to return.
  EXPECT_FALSE(conv_->word_at("2024 :)", 2));
}

}  // namespace
}  // namespace lomvar::words
