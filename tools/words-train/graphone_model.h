// Training the joint-sequence model: EM alignment of Franco spellings to Arabic words in chunks
// (1-3 Latin bytes to 0-2 Arabic letters), then an order-3 Kneser-Ney n-gram over the aligned
// chunk pairs.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "words/model_file.h"

namespace lomvar::words::train {

struct TrainingPair {
  std::string franco;  // normalised Franco
  std::string arabic;  // converter bytes
  float weight;        // written pairs count more than generated ones
  int region = -1;     // the regional profile of a written pair (words/dialect.h), -1: none
};

// A graphone before ids are fixed: Latin chunk key (pack_chunk) << 24 | Arabic length << 16 |
// Arabic bytes.
using GraphoneKey = uint64_t;
GraphoneKey graphone_key(const char* latin, size_t latin_len, const char* arabic,
                         size_t arabic_len);

// The trained tables, ready to be written.
struct GraphoneModel {
  std::vector<Graphone> graphones;  // ids 0 and 1 are the marks, then sorted by Latin chunk
  std::vector<NgramValue> unigrams;
  std::unordered_map<uint64_t, NgramValue> ngrams;  // by ngram_key
  size_t aligned_pairs = 0;
  size_t unaligned_pairs = 0;
  size_t bigram_count = 0, trigram_count = 0;
  // How much the best alignments use each graphone: all pairs (weighted), and the written
  // pairs of each regional profile.
  std::vector<double> use;
  std::vector<std::array<double, 5>> region_use;
};

// The EM step: every graphone the pairs' alignment lattices hold, with its probability after
// `iterations` rounds of expectation-maximisation over the first `em_sample` pairs (the written
// ones should come first). The probabilities sum to 1.
struct EmAlignment {
  std::vector<GraphoneKey> keys;                  // by EM id
  std::unordered_map<GraphoneKey, uint32_t> ids;  // key -> EM id
  std::vector<double> prob;                       // by EM id
};
EmAlignment align_by_em(const std::vector<TrainingPair>& pairs, int iterations, size_t em_sample);

// The pruning step: the best alignment (EM ids) of every pair under `em`, then again without
// the graphones those alignments give less than `min_use` weight (they are mostly alignment
// noise). `used` marks the EM ids the final alignments use; an empty alignment: none found.
std::vector<std::vector<uint32_t>> align_and_prune(const std::vector<TrainingPair>& pairs,
                                                   const EmAlignment& em, double min_use,
                                                   std::vector<char>& used);

// The smoothing step: an interpolated Kneser-Ney trigram (absolute discount 0.7) over weighted
// trigram counts (ngram_key(3, u, v, w); <s> <s> g1 .. gk </s> per word), in the back-off form
// the model file holds. Trigrams counted less than `min_trigram_count` are left to the bigram
// below them. After every history the probabilities over the `graphone_count` ids sum to 1.
struct SmoothedNgrams {
  std::vector<NgramValue> unigrams;
  std::unordered_map<uint64_t, NgramValue> ngrams;
  size_t bigram_count = 0, trigram_count = 0;
};
SmoothedNgrams smooth_ngrams(const std::unordered_map<uint64_t, double>& trigram_counts,
                             size_t graphone_count, double min_trigram_count);

// Aligns the pairs by EM (`iterations` rounds, on at most `em_sample` pairs: the first ones,
// which should be the written pairs) and estimates the n-gram over every pair's best alignment.
GraphoneModel train_graphone_model(const std::vector<TrainingPair>& pairs, int iterations,
                                   size_t em_sample);

}  // namespace lomvar::words::train
