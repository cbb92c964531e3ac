// The line search: a Viterbi search over the spellings of each word of a run of words, scored
// by each spelling's own score and the word n-gram, so that the spellings of a line are chosen
// together.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "words/context_model.h"

namespace lomvar::words {

// One word of a run: its spellings' n-gram ids and own scores (log10 units, best first).
struct LineWord {
  std::vector<uint32_t> ids;
  std::vector<float> scores;
};

// The index of the chosen spelling of every word of the run (start and end marks around it).
std::vector<size_t> best_spellings(const ContextModel& model, float lm_weight,
                                   const std::vector<LineWord>& run);

// The score of the best path through each spelling of word `at` (higher is better; only the
// order means anything).
std::vector<float> spelling_scores_at(const ContextModel& model, float lm_weight,
                                      const std::vector<LineWord>& run, size_t at);

}  // namespace lomvar::words
