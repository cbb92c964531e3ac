/*
 * Pins the converted texts to their exact Windows-1256 form: short ones byte by byte as hex, long
 * ones by length, which equals the character count because the code page has one byte per
 * character. Whichever test runs first triggers the build of all texts, so a literal without a
 * Windows-1256 form ends the test process instead of failing one check.
 */
#include "app/texts.h"

#include <gtest/gtest.h>

#include "app/test_bytes.h"

namespace lomvar {
namespace {

using testing::to_hex;

TEST(Texts, HelpWindowBytes) {
  const HelpWindowTexts& h = texts().help;
  EXPECT_EQ(h.title, "Help Window");
  EXPECT_EQ(to_hex(h.heading), "D4 D1 CD 20 C7 E1 C8 D1 E4 C7 E3 CC");
  EXPECT_EQ(to_hex(h.open_letters), "C7 D6 DB D8 20 E5 E4 C7");
  EXPECT_EQ(to_hex(h.close), "CE D1 E6 CC");
  EXPECT_EQ(h.summary.size(), 108u);
  EXPECT_EQ(h.letters_hint.size(), 43u);
  // "KVEL" stays Latin inside the Arabic caption.
  EXPECT_EQ(h.made_with.substr(h.made_with.size() - 5), " KVEL");
}

TEST(Texts, LetterWindowBytes) {
  const LetterWindowTexts& l = texts().letters;
  EXPECT_EQ(to_hex(l.title),
            "C7 E1 C7 CD D1 DD 20 C7 E1 C7 E4 CC E1 ED D2 ED E5 20 C7 E1 E3 DA D1 C8 C9 20 E3 DA "
            "20 CA D1 CC E3 CA E5 C7 20");
  EXPECT_EQ(l.note.size(), 105u);
  EXPECT_EQ(l.heading.size(), 28u);
  EXPECT_EQ(to_hex(l.close), "CE D1 E6 CC");
}

TEST(Texts, LetterTableInCreationOrder) {
  // Captions are given as hex so that the expectation does not itself depend on the conversion
  // under test: lbl8 starts with 61 20 2C 20 65, which is "a , e".
  struct Row {
    const char* name;
    int x, y;
    const char* hex;  // the caption's bytes
  } expected[] = {
      {"lbl8", 310, 140, "61 20 2C 20 65 20 3D 20 C7 20"},
      {"lbl9", 310, 110, "20 62 20 3D 20 C8 20"},
      {"lbl10", 310, 80, "67 20 3D 20 CC 20"},
      {"lbl13", 310, 50, "37 20 3D 20 CD 20"},
      {"lbl14", 310, 170, "35 20 3D 20 CE"},
      {"lbl15", 10, 50, "64 20 3D 20 CF"},
      {"lbl16", 10, 80, "7A 20 3D 20 D0"},
      {"lbl17", 11, 110, "72 20 3D 20 D1"},
      {"lbl18", 10, 140, "7A 20 3D 20 D2"},
      {"lbl19", 10, 170, "63 20 2C 20 73 3D D3"},
      {"lbl20", 10, 200, "34 20 3D 20 D4"},
      {"lbl21", 11, 230, "39 20 3D 20 D5"},
      {"lbl22", 100, 50, "36 20 3D 20 D8"},
      {"lbl23", 100, 80, "31 3D D9"},
      {"lbl24", 100, 109, "33 20 3D 20 DA"},
      {"lbl25", 101, 141, "38 20 3D 20 DB"},
      {"lbl26", 100, 170, "32 20 3D 20 DE"},
      {"lbl27", 100, 200, "32 20 3D 20 C3"},
      {"lbl28", 101, 229, "66 20 3D 20 DD"},
      {"lbl29", 210, 80, "6C 20 3D 20 E1"},
      {"lbl30", 210, 110, "6D 20 3D 20 E3"},
      {"lbl31", 210, 140, "6E 20 3D 20 E4"},
      {"lbl32", 210, 170, "68 20 3D 20 E5"},
      {"lbl33", 210, 200, "6F 2C 77 20 3D 20 E6"},
      {"lbl34", 212, 230, "79 2C 65 2C 69 20 3D 20 EC"},
      {"lbl35", 210, 50, "6B 20 3D 20 DF"},
      {"lbl38", 310, 200, "51 20 3D 20 DE"},
  };
  const auto& letters = texts().letters.letters;
  // Has to stop the test on a mismatch, since the loop below indexes expected up to
  // letters.size().
  ASSERT_EQ(letters.size(), std::size(expected));
  for (size_t i = 0; i < letters.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(letters[i].name, expected[i].name);
    EXPECT_EQ(letters[i].x, expected[i].x);
    EXPECT_EQ(letters[i].y, expected[i].y);
    EXPECT_EQ(to_hex(letters[i].text), expected[i].hex);
    // Checks both directions: true for these two labels, false for the other 25.
    EXPECT_EQ(letters[i].opaque, letters[i].name == "lbl14" || letters[i].name == "lbl15");
  }
}

TEST(Texts, AboutNamesTheProgramAndVersion) {
  const AboutTexts& a = texts().about;
  EXPECT_EQ(a.name, "Lomvar");
  // texts.h does not supply the macro, so the build has to define it for this test too, with the
  // value texts.cpp gets.
  EXPECT_EQ(a.version, LOMVAR_VERSION);
  EXPECT_FALSE(a.description.empty());
}

}  // namespace
}  // namespace lomvar
