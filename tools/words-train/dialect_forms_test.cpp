/*
 * Checks the generated forms for stems of several kinds, working in UTF-8 on both sides so the
 * cases stay readable. Each case lists forms that must be present; additional forms do not fail
 * the test.
 */
#include "tools/words-train/dialect_forms.h"

#include <gtest/gtest.h>

#include "words/arabic.h"

namespace lomvar::words::train {
namespace {

// The stem must be convertible, since the result of arabic_from_utf8 is dereferenced without a
// test.
std::vector<std::string> forms(const char* stem, Pos pos) {
  std::vector<std::string> out;
  for (auto& f : dialect_forms(*arabic_from_utf8(stem), pos))
    out.push_back(arabic_to_utf8(f.arabic));
  return out;
}

TEST(DialectForms, FromEachKindOfStem) {
  struct Case {
    const char* stem;
    Pos pos;
    std::vector<const char*> expected;
  } cases[] = {
      {"يكتب",
       Pos::kImperfect,
       {"بيكتب", "بتكتب", "هيكتب", "حيكتب", "بنكتب", "باكتب", "مبيكتبش", "بيكتبوا", "تكتبي",
        "بيكتبها"}},
      {"كتب", Pos::kPerfect, {"كتبت", "كتبنا", "كتبوا", "ماكتبش", "كتبها", "كتبلي"}},
      {"حكى", Pos::kPerfect, {"حكيت", "حكينا", "حكوا"}},
      {"مدرسة", Pos::kNoun, {"المدرسة", "مدرستي", "مدرستها", "بالمدرسة", "للمدرسة", "ومدرسة"}},
      {"بيت", Pos::kNoun, {"البيت", "بيتي", "بيتك", "بيتنا", "والبيت"}},
  };
  for (auto& c : cases) {
    auto got = forms(c.stem, c.pos);
    for (const char* e : c.expected)
      EXPECT_NE(std::find(got.begin(), got.end(), e), got.end()) << c.stem << " -> " << e;
    // The stem must be absent even though the imperfect rules rebuild it on the way.
    EXPECT_EQ(std::find(got.begin(), got.end(), c.stem), got.end()) << "the stem itself";
  }
  // Names take no affixes, so the list is empty.
  EXPECT_TRUE(forms("احمد", Pos::kName).empty());
}

}  // namespace
}  // namespace lomvar::words::train
