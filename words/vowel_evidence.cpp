#include "words/vowel_evidence.h"

#include <algorithm>

#include "words/arabic.h"
#include "words/context_model.h"

namespace lomvar::words {

namespace {

enum Vowel { kA, kI, kU, kNone };

Vowel vowel_of(char c) {
  switch (c) {
    case 'a':
      return kA;
    case 'e':
    case 'i':
      return kI;
    case 'o':
    case 'u':
      return kU;
    default:
      return kNone;
  }
}

}  // namespace

VowelEvidence vowel_evidence(std::string_view f, std::string_view a) {
  int written[3] = {0, 0, 0}, written_long[3] = {0, 0, 0}, letters[3] = {0, 0, 0};
  // Franco: runs of vowels after the first letter and before the last one (a final vowel is as
  // often ة, ه or ى as a long vowel). A y or w joins the run it touches, since the writer's
  // "aye" or "awe" stands for one ي or و.
  auto in_run = [](char c) { return vowel_of(c) != kNone || c == 'y' || c == 'w'; };
  for (size_t i = 1; i + 1 < f.size();) {
    if (!in_run(f[i])) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < f.size() && in_run(f[j])) ++j;
    if (j >= f.size()) break;  // the final run
    std::string_view run = f.substr(i, j - i);
    // A run with o, u or w is u (ou, oo, aw), else one with e, i or y is i (ee, ei, ay), else a
    // (aa); a run of two vowels or more is long. A lone y or w is a consonant.
    size_t vowels = 0;
    for (char c : run) vowels += vowel_of(c) != kNone;
    i = j;
    if (vowels == 0) continue;
    Vowel kind = kA;
    if (run.find_first_of("ouw") != std::string_view::npos)
      kind = kU;
    else if (run.find_first_of("eiy") != std::string_view::npos)
      kind = kI;
    ++written[kind];
    if (vowels >= 2) ++written_long[kind];
  }
  for (size_t i = 1; i + 1 < a.size(); ++i) {
    char c = a[i];
    if (c == ar::kAlef || c == ar::kAlefMadda) ++letters[kA];
    if (c == ar::kYeh) ++letters[kI];
    if (c == ar::kWaw) ++letters[kU];
  }
  VowelEvidence e;
  for (int v = 0; v < 3; ++v) {
    e.long_missing += std::max(0, written_long[v] - letters[v]);
    e.missing[v] = std::max(0, written[v] - letters[v]);
    e.unwritten += std::max(0, letters[v] - written[v]);
  }
  return e;
}

float vowel_score(const VowelEvidence& e, const ContextParams& p) {
  return p.vowel_long_missing * static_cast<float>(e.long_missing) +
         p.vowel_missing[0] * static_cast<float>(e.missing[0]) +
         p.vowel_missing[1] * static_cast<float>(e.missing[1]) +
         p.vowel_missing[2] * static_cast<float>(e.missing[2]) +
         p.vowel_unwritten * static_cast<float>(e.unwritten);
}

}  // namespace lomvar::words
