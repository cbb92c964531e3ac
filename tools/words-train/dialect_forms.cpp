/*
 * Builds inflected forms of a stem by gluing affixes to it in a one-byte Arabic encoding, where
 * one byte is one letter. dialect_forms picks a set of rules by part of speech; each set hands its
 * candidates to a Forms collector, whose list is moved out at the end. The rules follow patterns
 * and do not check that a form is in use, so every form carries a rarity. Stems must arrive in the
 * same encoding as the affixes, or comparisons and letter tests fail.
 */
#include "tools/words-train/dialect_forms.h"

#include <algorithm>

#include "words/arabic.h"

namespace lomvar::words::train {

namespace {

// Arabic affixes in converter bytes.
const std::string kArticle = "\xC7\xE1";  // ال
const std::string kSh = "\xD4";           // ش
const std::string kWa = "\xE6";           // و
const std::string kWaa = "\xE6\xC7";      // وا

class Forms {
 public:
  explicit Forms(std::string_view stem) : stem_(stem) {}
  // Ignores the stem itself and anything over 16 letters, so the rules may produce both freely.
  void add(std::string w, int rarity) {
    if (w == stem_ || w.size() > 16) return;
    for (auto& f : out_)
      if (f.arabic == w) {
        // A form reached by two rules keeps the lower rarity, whichever came first. From كتب, the
        // form كتبت is added with 1 and later with 2, and stays at 1.
        f.extra_rarity = std::min(f.extra_rarity, rarity);
        return;
      }
    out_.push_back({std::move(w), rarity});
  }
  std::vector<Form> take() { return std::move(out_); }

 private:
  std::string stem_;
  std::vector<Form> out_;
};

// The stem with final ة written ت, as before an attached pronoun.
std::string construct(std::string_view n) {
  std::string s(n);
  if (!s.empty() && s.back() == ar::kTehMarbuta) s.back() = ar::kTeh;
  return s;
}

void noun_forms(std::string_view n, Forms& f) {
  std::string s(n);
  // The length test keeps a word made of just these two letters from counting as one with an
  // article.
  bool has_article = s.size() > 2 && s.compare(0, 2, kArticle) == 0;
  if (!has_article) {
    f.add(kArticle + s, 1);
    f.add("\xE6" + kArticle + s, 2);  // وال
    f.add("\xC8" + kArticle + s, 2);  // بال
    f.add("\xDD" + kArticle + s, 2);  // فال
    // After the preposition ل the article loses its alef, so this is two lams and not ل plus
    // kArticle.
    f.add("\xE1\xE1" + s, 2);         // لل
  }
  f.add("\xE6" + s, 2);  // و
  f.add("\xC8" + s, 2);  // ب
  f.add("\xE1" + s, 2);  // ل
  // A noun that already has the article takes neither attached pronouns nor the endings below.
  if (has_article) return;
  std::string c = construct(s);
  static const char* kPronouns[] = {"\xED",     "\xDF",     "\xE5",    "\xE5\xC7",
                                    "\xE4\xC7", "\xDF\xE3", "\xE5\xE3"};
  // The second byte tells the length: one-letter pronouns get rarity 1, two-letter ones 2. They
  // attach to the construct form, so مدرسة gives مدرستي.
  for (const char* p : kPronouns) f.add(c + p, p[1] ? 2 : 1);  // ي ك ه ها نا كم هم
  char last = s.back();
  if (last != ar::kTehMarbuta && last != ar::kAlef && last != ar::kAlefMaksura) {
    f.add(s + ar::kTehMarbuta, 2);
    f.add(s + "\xED\xE4", 2);  // ين
    f.add(s + "\xC7\xCA", 2);  // ات
    f.add(kArticle + s + ar::kTehMarbuta, 2);
  } else if (last == ar::kTehMarbuta) {
    // The final ة is replaced, not followed, by the plural ending.
    f.add(s.substr(0, s.size() - 1) + "\xC7\xCA", 2);  // ات
  }
}

void perfect_forms(std::string_view v, Forms& f) {
  std::string s(v);
  std::string before_consonant = s, before_vowel = s;
  // A weak final letter turns into ي before a consonant ending and drops before a vowel: حكى gives
  // حكيت but حكوا. Other stems use the same text for both.
  if (s.back() == ar::kAlefMaksura || s.back() == ar::kAlef) {
    before_consonant = s.substr(0, s.size() - 1) + ar::kYeh;
    before_vowel = s.substr(0, s.size() - 1);
  }
  const std::string& bc = before_consonant;
  f.add(bc + ar::kTeh, 1);        // ت
  f.add(bc + "\xE4\xC7", 1);      // نا
  f.add(before_vowel + kWaa, 1);  // وا
  f.add(bc + "\xCA\xED", 2);      // تي
  f.add(bc + "\xCA\xE6\xC7", 2);  // توا
  f.add(s + ar::kTeh, 2);
  f.add("\xE3" + s + kSh, 1);                    // م...ش
  f.add("\xE3\xC7" + s + kSh, 1);                // ما...ش
  f.add("\xE3" + bc + "\xCA\xD4", 2);            // م...تش
  f.add("\xE3" + before_vowel + "\xE6\xD4", 2);  // م...وش
  static const char* kObjects[] = {"\xE5",     "\xE5\xC7", "\xE5\xE3", "\xE4\xED",
                                   "\xE1\xED", "\xE1\xDF", "\xE1\xE5"};
  for (const char* p : kObjects) f.add(s + p, 2);  // ه ها هم ني لي لك له
  f.add(bc + "\xCA\xE5\xC7", 2);                   // تها
  f.add(bc + "\xCA\xE5", 2);                       // ته
  f.add(kWa + s, 2);
}

void imperfect_forms(std::string_view v, Forms& f) {
  std::string s(v);
  // The rules replace the leading ي, so a stem without it, or with fewer than two letters after
  // it, yields nothing.
  if (s.size() < 3 || s[0] != ar::kYeh) return;
  std::string stem = s.substr(1);
  std::string plural_stem = stem;
  // The final ى or ي gives way to the endings وا and ي, so يحكي gives يحكوا.
  if (plural_stem.back() == ar::kAlefMaksura || plural_stem.back() == ar::kYeh)
    plural_stem.pop_back();
  static const char* kPersons[] = {"\xED", "\xCA", "\xE4", "\xC7"};  // ي ت ن ا
  static const char* kTenses[] = {"", "\xC8", "\xE5", "\xCD"};       // (none) ب ه ح
  // Crosses each tense prefix with each person letter. No tense with ي rebuilds the stem itself,
  // which Forms drops.
  for (const char* t : kTenses) {
    for (const char* p : kPersons) {
      std::string form = std::string(t) + p + stem;
      if (*t == '\xC8' && *p == '\xC7') form = "\xC8\xC7" + stem;  // باكتب
      f.add(form, *t ? 1 : 2);
    }
    f.add(std::string(t) + "\xED" + plural_stem + kWaa, *t ? 1 : 2);  // يكتبوا
    f.add(std::string(t) + "\xCA" + plural_stem + kWaa, 2);           // تكتبوا
    f.add(std::string(t) + "\xCA" + plural_stem + ar::kYeh, 2);       // تكتبي
  }
  f.add("\xC8\xED" + stem, 1);  // بي
  // Negation: م + (ب) + person + stem + ش.
  for (const char* p : {"\xED", "\xCA", "\xE4"}) {
    f.add("\xE3\xC8" + std::string(p) + stem + kSh, 1);
    f.add("\xE3" + std::string(p) + stem + kSh, 2);
    f.add("\xE3\xC7\xC8" + std::string(p) + stem + kSh, 2);
  }
  f.add("\xE3\xC8\xED" + plural_stem + "\xE6\xD4", 2);  // مبيكتبوش
  static const char* kObjects[] = {"\xE5", "\xE5\xC7", "\xE4\xED", "\xE1\xED", "\xE1\xDF", "\xDF"};
  for (const char* o : kObjects) {
    f.add("\xC8\xED" + stem + o, 2);
    f.add(s + o, 2);
  }
  f.add(kWa + s, 2);
}

void particle_forms(std::string_view p, Forms& f) {
  std::string s(p);
  f.add(kWa + s, 2);
  f.add("\xDD" + s, 2);  // ف
}

}  // namespace

// On failure pos is left untouched, so callers must look at the result first.
bool parse_pos(std::string_view t, Pos& pos) {
  if (t == "n")
    pos = Pos::kNoun;
  else if (t == "vp")
    pos = Pos::kPerfect;
  else if (t == "vi")
    pos = Pos::kImperfect;
  else if (t == "p")
    pos = Pos::kParticle;
  else if (t == "name")
    pos = Pos::kName;
  else
    return false;
  return true;
}

std::vector<Form> dialect_forms(std::string_view stem, Pos pos) {
  Forms f(stem);
  // The rules read the last letter without checking for an empty string, so this test must come
  // before the switch.
  if (stem.size() < 2) return {};
  switch (pos) {
    case Pos::kNoun:
      noun_forms(stem, f);
      break;
    case Pos::kPerfect:
      perfect_forms(stem, f);
      break;
    case Pos::kImperfect:
      imperfect_forms(stem, f);
      break;
    case Pos::kParticle:
      particle_forms(stem, f);
      break;
    case Pos::kName:
      break;
  }
  return f.take();
}

}  // namespace lomvar::words::train
