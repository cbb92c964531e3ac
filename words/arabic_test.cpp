/*
 * Checks that reading Arabic from UTF-8 drops marks and refuses other text, that loose folding
 * equates common spelling variants, and that the held-out share of words stays near its target.
 */
#include "words/arabic.h"

#include <gtest/gtest.h>

namespace lomvar::words {
namespace {

// Dereferences the result unchecked, so pass only text that arabic_from_utf8 accepts; refusals are
// tested on the returned value itself.
std::string cp(const char* utf8) { return *arabic_from_utf8(utf8); }

TEST(Arabic, Utf8RoundTripDropsMarksAndRefusesOtherText) {
  EXPECT_EQ(arabic_to_utf8(cp("سلام")), "سلام");
  EXPECT_EQ(cp("سَلامٌ"), cp("سلام"));    // harakat dropped
  EXPECT_EQ(cp("ســلام"), cp("سلام"));  // tatweel dropped
  EXPECT_FALSE(arabic_from_utf8("salam"));
  EXPECT_FALSE(arabic_from_utf8("س ل"));
  EXPECT_FALSE(arabic_from_utf8("\xFF"));
}

TEST(Arabic, LooseFoldJoinsWhatWritersDisagreeOn) {
  struct Case {
    const char* a;
    const char* b;
  } cases[] = {{"أحمد", "احمد"}, {"إسلام", "اسلام"}, {"آخر", "اخر"},   {"مدرسة", "مدرسه"},
               {"على", "علي"},   {"مسؤول", "مسوول"}, {"رئيس", "رييس"}, {"سماء", "سما"}};
  for (auto& c : cases) EXPECT_EQ(loose_fold(cp(c.a)), loose_fold(cp(c.b))) << c.a;
  EXPECT_NE(loose_fold(cp("سلام")), loose_fold(cp("صلام")));
}

TEST(Arabic, HeldOutSplitIsFixedAndAboutOneInTen) {
  EXPECT_EQ(stable_hash("abc"), stable_hash("abc"));
  EXPECT_EQ(stable_hash(""), 1469598103934665603ull);
  int held = 0;
  for (int i = 0; i < 10000; ++i) held += is_held_out("w" + std::to_string(i));
  // The target is 1,000 of the 10,000 words, with 200 allowed either way.
  EXPECT_GT(held, 800);
  EXPECT_LT(held, 1200);
}

}  // namespace
}  // namespace lomvar::words
