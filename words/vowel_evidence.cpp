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
  int w_count = 0, y_count = 0;
  // Franco: vowel runs after the first letter and before the last one (a final vowel is as
  // often ة, ه or ى as a long vowel).
  for (size_t i = 1; i + 1 < f.size();) {
    Vowel v = vowel_of(f[i]);
    if (v == kNone) {
      w_count += f[i] == 'w';
      y_count += f[i] == 'y';
      ++i;
      continue;
    }
    size_t j = i;
    while (j < f.size() && vowel_of(f[j]) != kNone) ++j;
    if (j >= f.size()) break;  // the final vowel run
    std::string_view run = f.substr(i, j - i);
    // A run with o or u is u (ou, oo), else one with e or i is i (ee, ei, ai), else a (aa); a
    // run of two or more letters is long.
    Vowel kind = v;
    if (run.find_first_of("ou") != std::string_view::npos)
      kind = kU;
    else if (run.find_first_of("ei") != std::string_view::npos)
      kind = kI;
    ++written[kind];
    if (run.size() >= 2) ++written_long[kind];
    i = j;
  }
  if (f.size() > 1) {
    w_count += f.back() == 'w';
    y_count += f.back() == 'y';
  }
  for (size_t i = 1; i + 1 < a.size(); ++i) {
    char c = a[i];
    if (c == ar::kAlef || c == ar::kAlefMadda) ++letters[kA];
    if (c == ar::kYeh) ++letters[kI];
    if (c == ar::kWaw) ++letters[kU];
  }
  letters[kU] = std::max(0, letters[kU] - w_count);
  letters[kI] = std::max(0, letters[kI] - y_count);
  VowelEvidence e;
  for (int v = 0; v < 3; ++v) {
    e.long_missing += std::max(0, written_long[v] - letters[v]);
    e.missing += std::max(0, written[v] - letters[v]);
    e.unwritten += std::max(0, letters[v] - written[v]);
  }
  return e;
}

float vowel_score(const VowelEvidence& e, const ContextParams& p) {
  return p.vowel_long_missing * static_cast<float>(e.long_missing) +
         p.vowel_missing * static_cast<float>(e.missing) +
         p.vowel_unwritten * static_cast<float>(e.unwritten);
}

}  // namespace lomvar::words
