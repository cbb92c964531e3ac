// The regional profiles' tables of the model file (words/dialect.h), learnt from the written
// pairs, whose region the trainer knows by their file's name.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "tools/words-train/graphone_model.h"

namespace lomvar::words::train {

// True for a Latin chunk whose readings differ by region: one holding a digit letter, a prime or
// $, one of the digraphs ch sh kh gh dj ou th dh, or g q x j k.
bool is_regional_chunk(std::string_view latin);

// The feature of a regional chunk whose reading differs by region: its digraph ("ch" of
// "ich"), else its digit letter with a prime ("3'"), else $ g q x j k; empty for none.
std::string regional_feature(std::string_view latin);

// log10 weight of each graphone under each profile, profile-major: how much more (or less)
// often the profile's written pairs read the graphone's chunk that way than all pairs together
// do, mixed, where the region's pairs use the chunk little, with how often they read the chunk's
// feature as the graphone's letter over all chunks ("ich" as ج is weighed by ch as ج), smoothed
// towards no change where a region has little data, and 0 for chunks whose readings do not
// differ by region.
std::vector<float> regional_graphone_weights(const GraphoneModel& model);

// The key ids of a marisa trie built from `keys` as the model writer builds its tries (the ids
// depend on the set of keys only).
std::unordered_map<std::string, uint32_t> trie_ids(const std::vector<std::string>& keys);

// The letter model of each profile (LetterTable) from the written spellings and their profiles.
std::string regional_letter_table(const std::vector<std::pair<std::string, int>>& spellings);

}  // namespace lomvar::words::train
