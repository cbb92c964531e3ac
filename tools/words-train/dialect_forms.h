// Dialect forms generated from the lexicon's stems by our own rules, because no word list holds
// them: present b-/bi-, future ha-/7a-, negation ma...sh, attached pronouns, feminine and plural
// endings, the article and the prefixes w-, b-, l-, f-.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lomvar::words::train {

// Part of speech of a lexicon entry.
enum class Pos { kNoun, kPerfect, kImperfect, kParticle, kName };

// Parses "n", "vp", "vi", "p" or "name"; false for anything else.
bool parse_pos(std::string_view text, Pos& pos);

struct Form {
  std::string arabic;  // converter bytes
  int extra_rarity;    // classes to add to the stem's class (1 for common forms, 2 for others)
};

// The forms of one stem (converter bytes), the stem itself excluded, distinct.
std::vector<Form> dialect_forms(std::string_view stem, Pos pos);

}  // namespace lomvar::words::train
