// Vowels as evidence: what a Franco word writes for its vowels against the long vowels (ا و ي)
// of a candidate spelling. A written long vowel (aa, ee, oo, ou) with no such letter, or a
// candidate's long vowel where nothing is written, lowers the candidate by weights chosen on the
// development words.
#pragma once

#include <string_view>

namespace lomvar::words {

struct ContextParams;

// The three counts the weights multiply, summed over the vowels a, i (e, i) and u (o, u).
struct VowelEvidence {
  int long_missing = 0;  // written long vowels with no matching letter
  int missing[3] = {};   // written a, i, u (long ones included) with no matching letter
  int unwritten = 0;     // long vowel letters with no written vowel
};

// `franco` normalised, `arabic` converter bytes. The first and last letters of both are left out
// (a word's first vowel is written with its alef or hamza whatever its length, and a last one is
// as often ة, ه or ى).
VowelEvidence vowel_evidence(std::string_view franco, std::string_view arabic);

// The score the evidence adds (log10 units, 0 or below).
float vowel_score(const VowelEvidence& e, const ContextParams& p);

}  // namespace lomvar::words
