// The step map rows of the translator's main reaction.
#pragma once
#include <string_view>
#include <vector>

namespace lomvar {

// One visual step: the offsets it covers (base line + first .. base line + last) and its
// description as UTF-8.
struct StepRow {
  int first;
  int last;
  const char* description;
};

// The 297 rows, covering offsets 1 to 608 without gaps, in source order.
const std::vector<StepRow>& main_reaction_steps();

// The first offset of the first row whose description begins with `prefix` (UTF-8), or 0.
int first_offset(std::string_view prefix);

}  // namespace lomvar
