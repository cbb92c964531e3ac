/*
 * Checks franco_spellings on a handful of common words, each passed through cp into converter
 * bytes. One test covers repeatability, distinctness and scarce vowels, the other the usual
 * letters for particular sounds and the article.
 */
#include "tools/words-train/franco_spelling.h"

#include <gtest/gtest.h>

#include "words/arabic.h"

namespace lomvar::words::train {
namespace {

std::string cp(const char* utf8) { return *arabic_from_utf8(utf8); }

bool contains(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

TEST(FrancoSpelling, DistinctDeterministicAndMostlyVowelPoor) {
  auto a = franco_spellings(cp("مدرسة"), 6), b = franco_spellings(cp("مدرسة"), 6);
  EXPECT_EQ(a, b);
  ASSERT_GE(a.size(), 4u);
  for (size_t i = 0; i < a.size(); ++i)
    for (size_t j = 0; j < i; ++j) EXPECT_NE(a[i], a[j]);
  // Across many words a good share of spellings writes no short vowel between consonants.
  const char* words[] = {"كتب", "مدرسة", "شغل", "قلب", "صبح", "فلوس", "ضحك", "بنت"};
  int vowel_free = 0, total = 0;
  for (const char* w : words)
    for (auto& s : franco_spellings(cp(w), 5)) {
      ++total;
      // The last character is dropped first because a final vowel can stand for an ending such as
      // ة: "mdrsa" leaves "mdrs", which counts as vowel-free.
      std::string core = s.substr(0, s.size() - 1);
      vowel_free += core.find_first_of("aeiou") == std::string::npos;
    }
  // Multiplying avoids integer division: eight words with five spellings each give 40, which needs
  // 8 vowel-free ones.
  EXPECT_GE(vowel_free * 5, total);  // at least a fifth
}

TEST(FrancoSpelling, UsesTheCommonConventions) {
  auto all = [](const char* w) { return franco_spellings(cp(w), 20); };
  auto q = all("قلب");
  EXPECT_TRUE(contains(q, "2alb") || contains(q, "2lb"));
  auto sh = all("شباك");
  bool sheen = false;
  for (auto& s : sh) sheen = sheen || s.rfind("sh", 0) == 0 || s.rfind("ch", 0) == 0 || s[0] == '$';
  EXPECT_TRUE(sheen);
  for (auto& s : all("البيت"))
    EXPECT_TRUE(s.rfind("el", 0) == 0 || s.rfind("al", 0) == 0 || s.rfind("il", 0) == 0 ||
                s[0] == 'l')
        << s;
  for (auto& s : all("عربي")) EXPECT_EQ(s[0], '3') << s;
}

}  // namespace
}  // namespace lomvar::words::train
