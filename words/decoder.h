// The candidate generator and ranker: a beam search over the graphone n-gram of the model file,
// then a rerank by the Arabic lexicon (frequency classes) and the written spellings.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "words/context_model.h"
#include "words/model_file.h"

namespace lomvar::words {
struct DialectTables;
}

namespace lomvar::words {

// A candidate spelling: Arabic as the converter's bytes, and its score (log10 units; higher is
// better; only the order means anything).
struct Scored {
  std::string arabic;
  float score;
};

// What the ranker may use. The defaults are what the converter ships with; the others exist to
// measure each part's share (model alone, + lexicon, + frequency).
struct RankOptions {
  bool use_lexicon = true;    // reward words of the lexicon
  bool use_frequency = true;  // reward them by frequency class (else one flat reward)
  bool chat_variants = true;  // add ه for final ة and bare ا for أ/إ, ranked below
  // When set, the lexicon answers "not known" for the words it accepts (for measuring open
  // vocabulary).
  std::function<bool(std::string_view)> hide_from_lexicon;
  // Hypotheses kept per input position; 0: the model's own beam (best for long lists).
  size_t beam = 0;
  // Rank weights to use instead of the model's own (for choosing them).
  const RankWeights* weights = nullptr;
  // The regional profile to read by (profile_of(Dialect)), -1 for none; needs `dialect`.
  const DialectTables* dialect = nullptr;
  int profile = -1;
  // Vowel-evidence weights instead of the model's own (for choosing them).
  const ContextParams* vowels = nullptr;
};

// Longest Franco word (bytes, after normalize_franco) the decoder takes; longer ones have no
// candidates.
inline constexpr size_t kMaxFrancoWord = 40;

// Lower case, every prime form (’ ′ `) as ', and a letter repeated three times or more for
// emphasis ("heyyyy") kept once. Input is ASCII apart from the primes.
std::string normalize_franco(std::string_view word);

// The `n` best Arabic spellings of one normalised Franco word (normalize_franco or franco_form:
// capitals T S D H Z in it mark emphatic letters), best first, distinct. Empty
// when the word is empty, too long, or holds a character no chunk of the model covers.
// Thread-safe: reads the mapped model only.
std::vector<Scored> decode_word(const ModelFile& model, std::string_view franco, size_t n,
                                const RankOptions& options = {});

// Model section of the search's bounds: float per graphone, the highest log10 probability it
// has after any history (trigram, bigram or back-off), so that the search skips a graphone that
// cannot reach the beam without looking it up. Optional: without it every graphone is looked up.
inline constexpr uint32_t kGraphoneBoundsSection = 24;

// The bounds of that section, from the unigram table and the n-gram entries (keyed by ngram_key,
// contexts' back-off weights in their bigram entries).
std::vector<float> graphone_bounds(const std::vector<NgramValue>& unigrams,
                                   const std::unordered_map<uint64_t, NgramValue>& ngrams);

// Frequency class (1..7) of an Arabic word in the lexicon, 0 when it is not there.
int lexicon_class(const ModelFile& model, std::string_view arabic);

// True when the lower-case word is in the model's list of plainly English words.
bool is_english_word(const ModelFile& model, std::string_view lower_word);

}  // namespace lomvar::words
