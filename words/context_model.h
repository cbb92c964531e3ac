// The word n-gram over Arabic chat words that ranks a word's spellings by the words around it:
// an interpolated Kneser-Ney bigram, stored in the model file as a back-off model (sections
// 20-23), and the weights of the line search and of the vowel evidence beside it.
//
// Words are converter bytes (one Windows-1256 byte a letter). A line is read as runs of words
// between a start and an end mark; a word outside the vocabulary is one "unknown" word.
#pragma once

#include <marisa/trie.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lomvar::words {

class ModelFile;

// Section ids of the word n-gram in the model file.
inline constexpr uint32_t kContextWordsSection = 20;     // marisa trie of the vocabulary
inline constexpr uint32_t kContextUnigramsSection = 21;  // ContextUnigram[vocabulary + 3]
inline constexpr uint32_t kContextBigramsSection = 22;   // ContextBigram[power of two]
inline constexpr uint32_t kContextParamsSection = 23;    // ContextParams

struct ContextUnigram {
  float prob;     // log10 p(w) (the start mark: never predicted, -99)
  float backoff;  // log10 of the mass a context gives to the unigram
};

// Key: (prev + 1) << 32 | (word + 1); 0 is an empty slot.
struct ContextBigram {
  uint64_t key;
  float prob;  // log10 p(word | prev), interpolated
  uint32_t reserved;
};

// Weights chosen on the development split; log10 units.
struct ContextParams {
  uint32_t vocabulary;  // words of the trie; ids vocabulary, +1, +2 are start, end, unknown
  uint32_t candidates;  // spellings of each word the line search weighs (1: no context)
  float lm_weight;      // weight of the n-gram against the word's own score
  float max_gap;        // spellings further than this below a word's best are not weighed
  // Vowel evidence: a written long vowel (aa ee ii oo ou uu) with no matching letter, a written
  // a, i (e, i) or u (o, u) with none, and a long vowel letter with no written vowel.
  float vowel_long_missing;
  float vowel_missing[3];
  float vowel_unwritten;
  // Added to the n-gram's log10 probability of a spelling outside its vocabulary: the unknown
  // word stands for many words, and a word the messages never had may still be the right one.
  float unknown_bonus;
  float reserved[6];
};

class ContextModel {
 public:
  // Reads the sections of `model`. A model without them has no context (empty() is true);
  // false with `error` when they are there but damaged.
  bool load(const ModelFile& model, std::string* error);
  // The same from the sections' bytes (all empty: no context); `error` is the message's end,
  // after the file's name.
  bool load_sections(std::string_view words, std::string_view unigrams, std::string_view bigrams,
                     std::string_view params, std::string* error);

  bool empty() const { return unigrams_ == nullptr; }
  const ContextParams& params() const { return params_; }

  uint32_t start() const { return params_.vocabulary; }
  uint32_t end() const { return params_.vocabulary + 1; }
  uint32_t unknown() const { return params_.vocabulary + 2; }
  // The id of a word, unknown() when it is not in the vocabulary.
  uint32_t id(std::string_view word) const;
  // log10 p(word | prev); ids as id() gives them, or start() for prev.
  float logprob(uint32_t prev, uint32_t word) const;

 private:
  marisa::Trie words_;
  const ContextUnigram* unigrams_ = nullptr;
  const ContextBigram* bigrams_ = nullptr;
  uint64_t bigram_mask_ = 0;
  ContextParams params_{};
};

// Counts runs of words and writes the sections of a ContextModel.
class ContextModelBuilder {
 public:
  // One run of words (converter bytes); an empty string stands for a word to be counted as
  // unknown (a held-out word).
  void add_run(const std::vector<std::string>& words);
  size_t runs() const { return runs_; }
  size_t tokens() const { return tokens_; }

  // The sections (id, bytes), with `params` as the weights; params.vocabulary is set here.
  // Words counted fewer than `min_count` times are the unknown word.
  std::vector<std::pair<uint32_t, std::string>> build(ContextParams params,
                                                      uint32_t min_count = 1) const;

 private:
  std::map<std::string, uint32_t> unigram_counts_;
  std::map<std::pair<std::string, std::string>, uint32_t> bigram_counts_;  // "" is a mark
  size_t runs_ = 0, tokens_ = 0;
};

// Default weights when none were chosen (no context, no vowel evidence).
ContextParams default_context_params();

// The weights a model holds; default_context_params() when it has none or they are damaged.
ContextParams context_params(const ModelFile& model);

}  // namespace lomvar::words
