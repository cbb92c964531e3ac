/*
 * Makes up Latin spellings of an Arabic word, in one-byte letters, by weighted random choice.
 * franco_spellings seeds one Draw from the word and calls one_spelling until it has enough
 * distinct results. one_spelling fixes a regional style and a vowel rate, then walks the letters,
 * using consonant and short_vowel for the pieces. The choices share one generator, so adding,
 * removing or reordering a draw changes the spellings that follow it.
 */
#include "tools/words-train/franco_spelling.h"

#include <algorithm>
#include <cstdint>

#include "words/arabic.h"

namespace lomvar::words::train {

namespace {

// A small deterministic generator (splitmix64).
struct Draw {
  uint64_t state;
  uint64_t next() {
    uint64_t z = (state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  }
  // Keeps the top 53 bits, which a double holds exactly, and divides by 2 to the 53rd, so the
  // result can be 0 but never 1.
  double unit() { return static_cast<double>(next() >> 11) / 9007199254740992.0; }
  // Picks one of the options by weight.
  template <size_t N>
  const char* pick(const std::pair<const char*, double> (&opts)[N]) {
    // Weights need not add up to anything fixed. For 7 with weight 9 and h with weight 1, a draw
    // of 0.95 gives r = 9.5; taking off 9 leaves 0.5, which falls to h.
    double total = 0;
    for (auto& o : opts) total += o.second;
    double r = unit() * total;
    for (auto& o : opts) {
      if (r < o.second) return o.first;
      r -= o.second;
    }
    // Reached only if rounding leaves r at or just above the last weight.
    return opts[N - 1].first;
  }
};

enum Style { kEgyptian, kLevantine, kMaghrebi };

bool is_long_vowel_letter(char c) {
  return c == ar::kAlef || c == ar::kWaw || c == ar::kYeh || c == ar::kAlefMaksura;
}

// The Latin for one consonant letter in one style.
std::string consonant(char c, Style st, Draw& d) {
  using P = std::pair<const char*, double>;
  // Where char is signed these letters are negative, and without the cast none of the labels would
  // match.
  switch (static_cast<unsigned char>(c)) {
    case 0xC8:
      return "b";
    case 0xCA:
      return "t";
    case 0xCB: {
      P o[] = {{"th", 3}, {"s", 2}, {"t", 2}};
      return d.pick(o);
    }
    case 0xCC:
      if (st == kEgyptian) {
        P o[] = {{"g", 8}, {"j", 2}};
        return d.pick(o);
      } else {
        // The weight of dj depends on the style: 2 of 11, about 18%, for kMaghrebi, and 0.1 of
        // 9.1, about 1%, for kLevantine.
        P o[] = {{"j", 8}, {"g", 1}, {"dj", st == kMaghrebi ? 2.0 : 0.1}};
        return d.pick(o);
      }
    case 0xCD: {
      P o[] = {{"7", 9}, {"h", 1}};
      return d.pick(o);
    }
    case 0xCE:
      if (st == kEgyptian) {
        P o[] = {{"5", 5}, {"kh", 5}};
        return d.pick(o);
      }
      if (st == kLevantine) {
        P o[] = {{"7'", 3}, {"kh", 5}, {"5", 3}};
        return d.pick(o);
      }
      {
        P o[] = {{"kh", 6}, {"x", 3}, {"5", 1}};
        return d.pick(o);
      }
    case 0xCF:
      return "d";
    case 0xD0: {
      P o[] = {{"th", 3}, {"dh", 2}, {"z", 3}, {"d", 2}};
      return d.pick(o);
    }
    case 0xD1:
      return "r";
    case 0xD2:
      return "z";
    case 0xD3:
      return "s";
    case 0xD4:
      if (st == kMaghrebi) {
        P o[] = {{"ch", 7}, {"sh", 3}};
        return d.pick(o);
      }
      if (st == kLevantine) {
        P o[] = {{"sh", 6}, {"ch", 2}, {"$", 2}};
        return d.pick(o);
      }
      {
        P o[] = {{"sh", 9}, {"ch", 1}, {"4", 0.5}};
        return d.pick(o);
      }
    case 0xD5:
      if (st == kEgyptian) {
        P o[] = {{"s", 9}, {"9", 1}};
        return d.pick(o);
      }
      {
        P o[] = {{"9", 5}, {"s", 5}};
        return d.pick(o);
      }
    case 0xD6:
      if (st == kEgyptian) {
        P o[] = {{"d", 9}, {"9'", 1}};
        return d.pick(o);
      }
      {
        P o[] = {{"9'", 4}, {"d", 5}, {"dh", 1}};
        return d.pick(o);
      }
    case 0xD8:
      if (st == kEgyptian) {
        P o[] = {{"t", 8}, {"6", 2}};
        return d.pick(o);
      }
      {
        P o[] = {{"6", 5}, {"t", 5}};
        return d.pick(o);
      }
    case 0xD9: {
      P o[] = {{"z", 5}, {"6'", 2}, {"th", 1}, {"dh", 1}};
      return d.pick(o);
    }
    case 0xDA:
      return "3";
    case 0xDB:
      if (st == kEgyptian) {
        P o[] = {{"gh", 6}, {"8", 3}, {"3'", 1}};
        return d.pick(o);
      }
      {
        P o[] = {{"3'", 4}, {"gh", 5}, {"8", 1}};
        return d.pick(o);
      }
    case 0xDD:
      return "f";
    case 0xDE:
      if (st == kEgyptian) {
        P o[] = {{"2", 6}, {"q", 3}, {"k", 1}};
        return d.pick(o);
      }
      if (st == kLevantine) {
        P o[] = {{"2", 4}, {"q", 3}, {"8", 2}, {"g", 2}};
        return d.pick(o);
      }
      {
        P o[] = {{"9", 4}, {"q", 5}, {"k", 1}};
        return d.pick(o);
      }
    case 0xDF:
      return "k";
    case 0xE1:
      return "l";
    case 0xE3:
      return "m";
    case 0xE4:
      return "n";
    case 0xE5:
      return "h";
    // The empty option drops the letter from the spelling in 3 of 10 draws; one_spelling still
    // treats it as a consonant.
    case 0xC1: {
      P o[] = {{"2", 6}, {"'", 1}, {"", 3}};
      return d.pick(o);
    }
    case 0xC4: {
      P o[] = {{"2", 6}, {"o", 4}};
      return d.pick(o);
    }
    case 0xC6: {
      P o[] = {{"2", 6}, {"e", 2}, {"y", 2}};
      return d.pick(o);
    }
    // A letter without an entry adds nothing to the spelling.
    default:
      return "";
  }
}

// The weights add up to 100, so each reads as a percentage.
const char* short_vowel(Draw& d) {
  std::pair<const char*, double> o[] = {{"a", 45}, {"e", 35}, {"o", 12}, {"i", 6}, {"u", 2}};
  return d.pick(o);
}

std::string one_spelling(std::string_view w, Draw& d) {
  using P = std::pair<const char*, double>;
  double r = d.unit();
  // Half of the spellings are kEgyptian, 35% kLevantine and 15% kMaghrebi. The style holds for the
  // whole word, so its letters do not mix habits.
  Style st = r < 0.5 ? kEgyptian : r < 0.85 ? kLevantine : kMaghrebi;
  // Most writers drop short vowels; about four in ten drop nearly all of them.
  double vr = d.unit();
  // The chance of writing a vowel at each possible place: 0.05 in 40% of spellings, 0.45 in 30%
  // and 0.8 in 30%, about 0.4 on average.
  double vowel_rate = vr < 0.4 ? 0.05 : vr < 0.7 ? 0.45 : 0.8;
  std::string out;
  size_t i = 0;
  // The article, alone or after a one-letter preposition (و ب ف ك ل), is written as spoken.
  auto article_at = [&](size_t at) {
    // Asks for at least two letters after the article, so short words that merely begin with these
    // letters are spelled letter by letter.
    return w.size() > at + 3 && w[at] == ar::kAlef && w[at + 1] == ar::kLam;
  };
  if (article_at(0)) {
    P o[] = {{"el", 6}, {"al", 3}, {"il", 1}, {"l", 1}};
    out += d.pick(o);
    i = 2;
  } else if (article_at(1) &&
             (w[0] == ar::kWaw || w[0] == ar::kBeh || w[0] == ar::kFeh || w[0] == ar::kKaf)) {
    const char* p = w[0] == ar::kWaw ? "w" : w[0] == ar::kBeh ? "b" : w[0] == ar::kFeh ? "f" : "k";
    P o[] = {{"el", 5}, {"il", 2}, {"al", 2}, {"l", 2}};
    out += std::string(p) + d.pick(o);
    // Skips the preposition and both letters of the article: بالبيت starts with b and a spoken
    // article, and the loop goes on at the second ب.
    i = 3;
  } else if (w.size() > 4 && w[0] == ar::kLam && w[1] == ar::kLam) {
    // Here the article has lost its alef, so article_at cannot find it; two leading lams with at
    // least three letters after them are taken for it.
    P o[] = {{"lel", 5}, {"lil", 2}, {"ll", 2}, {"lal", 1}};
    out += d.pick(o);
    i = 2;
  }
  // Starts false even after an article, so no short vowel is put between the article and the next
  // letter.
  bool prev_consonant = false;
  for (; i < w.size(); ++i) {
    char c = w[i];
    // True while nothing has been written, which is not the same as i being 0: after an article it
    // is false from the start.
    bool first = out.empty();
    bool last = i + 1 == w.size();
    std::string piece;
    bool consonantal = false;
    switch (c) {
      case ar::kAlef: {
        if (first) {
          P o[] = {{"a", 6}, {"e", 3}, {"i", 1}};
          piece = d.pick(o);
        } else {
          P o[] = {{"a", 8}, {"aa", 2}};
          piece = d.pick(o);
        }
        break;
      }
      case ar::kAlefHamza: {
        if (first) {
          P o[] = {{"a", 6}, {"2", 2}, {"e", 1}, {"o", 1}};
          piece = d.pick(o);
        } else {
          P o[] = {{"2", 6}, {"a", 3}, {"'", 1}};
          piece = d.pick(o);
        }
        break;
      }
      case ar::kAlefHamzaLow: {
        P o[] = {{"e", 6}, {"i", 3}, {"2", 1}};
        piece = d.pick(o);
        break;
      }
      case ar::kAlefMadda: {
        P o[] = {{"a", 6}, {"2a", 2}, {"aa", 2}};
        piece = d.pick(o);
        break;
      }
      case ar::kTehMarbuta: {
        P o[] = {{"a", 6}, {"ah", 2}, {"e", 2}, {"eh", 1}};
        piece = d.pick(o);
        break;
      }
      case ar::kAlefMaksura: {
        P o[] = {{"a", 6}, {"e", 2}, {"i", 1}, {"y", 1}};
        piece = d.pick(o);
        break;
      }
      case ar::kWaw:
        // The letter is a consonant at the start, before a long vowel letter or after a vowel;
        // otherwise it is a vowel. So ولد starts with w, while in نور it is drawn from the vowel
        // spellings.
        if (first || (i + 1 < w.size() && is_long_vowel_letter(w[i + 1]))) {
          piece = "w";
          consonantal = true;
        } else if (!prev_consonant) {
          piece = "w";
          consonantal = true;
        } else {
          P o[] = {{"o", 5}, {"ou", 2}, {"u", 2}, {"oo", 1}, {"w", 1}};
          piece = d.pick(o);
        }
        break;
      case ar::kYeh:
        // The same test as for و, but a vowel at the end has its own weights, with y likelier
        // there than inside the word.
        if (first || (i + 1 < w.size() && is_long_vowel_letter(w[i + 1])) || !prev_consonant) {
          piece = "y";
          consonantal = true;
        } else if (last) {
          P o[] = {{"i", 5}, {"y", 3}, {"ee", 1}, {"e", 1}};
          piece = d.pick(o);
        } else {
          P o[] = {{"i", 4}, {"e", 3}, {"ee", 2}, {"y", 1}, {"ei", 1}};
          piece = d.pick(o);
        }
        break;
      default:
        piece = consonant(c, st, d);
        consonantal = true;
        // Doubles a consonant in about 4% of cases. The comparison with 'a' leaves out digits, the
        // apostrophe and the dollar sign. The draw comes first in the condition, so it is used up
        // even when the other tests fail.
        if (d.unit() < 0.04 && !first && piece.size() == 1 && piece[0] >= 'a') piece += piece;
    }
    // A short vowel between two consonants, where Arabic writes none.
    if (consonantal && prev_consonant && d.unit() < vowel_rate) out += short_vowel(d);
    // The vowel goes in before the piece, between the two consonants. For كتب with a and then e
    // drawn this gives kateb, and with neither ktb.
    out += piece;
    prev_consonant = consonantal;
  }
  return out;
}

}  // namespace

std::vector<std::string> franco_spellings(std::string_view arabic, size_t count) {
  std::vector<std::string> out;
  Draw d{stable_hash(arabic)};
  // Repeats are thrown away, so the tries are limited to four per wanted spelling: for 10 at most
  // 40. A word with few variants returns fewer than count.
  for (size_t tries = 0; out.size() < count && tries < count * 4; ++tries) {
    std::string s = one_spelling(arabic, d);
    // A word whose letters all give nothing produces an empty string, which is never returned.
    if (!s.empty() && std::find(out.begin(), out.end(), s) == out.end()) out.push_back(s);
  }
  return out;
}

}  // namespace lomvar::words::train
