// Regional conventions of Franco writing: which profile (Egyptian, Levantine, Gulf, Iraqi,
// Maghrebi) a text follows, and the model's tables that weigh each reading by region.
//
// The trainer learns, from pairs whose region it knows by their file's name, how often each
// region writes each reading of the digits, primes, digraphs and $ (8 is ق in Jordan and the
// Gulf, غ in Egypt, ه in the Maghreb; 9 is ق in the Maghreb, ص in the Levant and the Gulf ...),
// which words of the lexicon each region's data holds, and how each region's spellings run
// letter by letter. The converter uses a fixed profile or, by default, infers one from each line
// and the text around it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "words/model_file.h"

namespace lomvar::words {

enum class Dialect { kAuto, kEgyptian, kLevantine, kGulf, kIraqi, kMaghrebi };

// Profiles are numbered 0..kProfileCount-1 in the order of Dialect after kAuto; -1 is none (the
// readings of all regions at once).
inline constexpr int kProfileCount = 5;
inline constexpr int profile_of(Dialect d) { return static_cast<int>(d) - 1; }

// "auto", "egyptian", "levantine", "gulf", "iraqi", "maghrebi"; nullopt for anything else.
std::optional<Dialect> parse_dialect(std::string_view name);
const char* dialect_name(Dialect d);

// The profile of a region named by a data file: "egyptian"; "levantine", "jordanian",
// "palestinian", "syrian", "lebanese"; "gulf"; "iraqi"; "maghrebi", "moroccan", "algerian",
// "tunisian". -1 for any other name.
int profile_of_region(std::string_view region);

// Model-file sections of the profiles.
inline constexpr Section kLatinInfoSection =
    static_cast<Section>(30);  // uint8_t per Latin-word key
inline constexpr Section kProfileGraphonesSection =
    static_cast<Section>(31);  // float[profile][graphone]
inline constexpr Section kProfileLexiconSection =
    static_cast<Section>(32);  // uint8_t per lexicon key
inline constexpr Section kProfileSpellingsSection =
    static_cast<Section>(33);  // uint8_t per spelling key
inline constexpr Section kProfileLettersSection = static_cast<Section>(34);  // LetterTable

// What the Latin word lists say of a word of the Latin-word trie.
enum LatinInfo : uint8_t {
  kEnglishListWord = 1,
  kFrenchListWord = 2,
  kWrittenFrancoSpelling = 4,  // also a spelling of our written pairs
};

// Letter classes of the spelling model: 0 the word's edge, 1-26 a-z, 27-34 2-9, 35 ', 36 $,
// 37 anything else.
inline constexpr int kLetterClasses = 38;
int letter_class(char c);

// How each region's written spellings run: pairs seen per profile (0: no data for it), then
// log10 P(next class | class) per profile.
struct LetterTable {
  uint32_t pairs[kProfileCount];
  uint32_t reserved[3];
  float next[kProfileCount][kLetterClasses][kLetterClasses];
};

// The profile sections of a mapped model. A model without them has no profiles (every profile
// reads as none) and no word-list origins.
struct DialectTables {
  const uint8_t* latin_info = nullptr;        // per key of model.english
  const float* graphone_weights = nullptr;    // log10 added per graphone, per profile
  const uint8_t* lexicon_regions = nullptr;   // bit p: profile p's data holds the word
  const uint8_t* spelling_regions = nullptr;  // bit p: profile p's pairs write the spelling
  const LetterTable* letters = nullptr;
  uint32_t graphone_count = 0;
  // How much the profile counts in the ranking (log10 units): the graphone weights are
  // multiplied by `reading_scale`; a word that the profile's region's data hold gains
  // `regional_word`, one that only other regions' data hold gains `other_regions_word`.
  // Chosen with words-eval --profile-weights on the held-out words, closed and open vocabulary.
  float reading_scale = 1.5f;
  float regional_word = 0.2f;
  float other_regions_word = -0.3f;

  // False with `error` (naming the file) when a section is there with a wrong size.
  bool load(const ModelFile& model, std::string* error);
  bool has_profiles() const { return graphone_weights && letters; }
  bool has_data(int profile) const {
    return letters && profile >= 0 && profile < kProfileCount && letters->pairs[profile] > 0;
  }
  // The profile whose tables read for `profile`: itself when its region has data; for Iraqi
  // without data of its own the Gulf's, the nearest conventions; -1 for none.
  int reading_profile(int profile) const {
    if (has_data(profile)) return profile;
    if (profile == profile_of(Dialect::kIraqi) && has_data(profile_of(Dialect::kGulf)))
      return profile_of(Dialect::kGulf);
    return -1;
  }
};

// Evidence for each profile, in log10 units; only differences between profiles mean anything.
struct DialectEvidence {
  std::array<float, kProfileCount> score{};
  float words = 0;  // how many words gave evidence
  void add(const DialectEvidence& other, float weight = 1.0f);
};

// Adds what a Franco word (franco_form) says of its region: its letters under each region's
// spelling model, and which regions' pairs write it.
void add_word_evidence(const ModelFile& model, const DialectTables& tables,
                       std::string_view franco_word, DialectEvidence& evidence);

// Adds what a Latin word says: French words point to the Maghreb.
void add_latin_evidence(const ModelFile& model, const DialectTables& tables,
                        std::string_view latin_word, DialectEvidence& evidence);

// The profile the evidence makes clear (its share of the evidence at least about two in three),
// or -1.
int choose_profile(const DialectTables& tables, const DialectEvidence& evidence);

}  // namespace lomvar::words
