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

// Aligns the pairs by EM (`iterations` rounds, on at most `em_sample` pairs: the first ones,
// which should be the written pairs) and estimates the n-gram over every pair's best alignment.
GraphoneModel train_graphone_model(const std::vector<TrainingPair>& pairs, int iterations,
                                   size_t em_sample);

}  // namespace lomvar::words::train
