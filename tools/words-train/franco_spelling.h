// Our Arabic-to-Franco spelling generator: typical Latin spellings of an Arabic word, the way
// chat writers type it, for training pairs made from word lists and generated dialect forms.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lomvar::words::train {

// Up to `count` distinct Franco spellings of `arabic` (converter bytes), chosen by a
// deterministic pseudo-random draw seeded by the word: each spelling follows one regional
// convention (Egyptian, Levantine/Gulf, Maghrebi), writes few short vowels (some spellings
// none), and writes long vowels and the article in their common forms.
std::vector<std::string> franco_spellings(std::string_view arabic, size_t count);

}  // namespace lomvar::words::train
