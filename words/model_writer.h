// Writing word model files (the format is in words/model_file.h): the trainer uses it, and so
// can a test that needs a model of a few graphones.
//
//   ModelContent c;              // graphones, unigrams, n-grams, lexicon, spellings, weights
//   ModelWriter w;
//   w.add_model(c);
//   w.add(25, bytes);            // an optional section of a later part
//   w.write("words.model", &error);
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "words/model_file.h"

namespace lomvar::words {

// What a model holds, before it is laid out.
struct ModelContent {
  std::vector<Graphone> graphones;                  // ids 0 and 1 the marks, then by Latin chunk
  std::vector<NgramValue> unigrams;                 // one per graphone
  std::unordered_map<uint64_t, NgramValue> ngrams;  // by ngram_key: bigrams, trigrams, contexts
  std::map<std::string, uint8_t> lexicon;  // Arabic word (converter bytes) -> class | source
  std::map<std::string, std::map<std::string, uint32_t>> spellings;  // Franco -> Arabic -> count
  std::vector<std::string> english;  // plainly English words, lower case
  RankWeights weights{};
};

// A graphone of the table: Latin chunk and Arabic chunk (converter bytes).
Graphone make_graphone(std::string_view latin, std::string_view arabic);

// The open hash of Latin chunks for a graphone table sorted as the format wants.
std::vector<ChunkSlot> build_chunk_index(const std::vector<Graphone>& graphones);
// The open hash of n-gram entries, at most 70% full.
std::vector<NgramSlot> build_ngram_table(const std::unordered_map<uint64_t, NgramValue>& entries);

class ModelWriter {
 public:
  // Adds a section (8-byte aligned). `id` is a Section, or an optional id of a later part.
  void add(uint32_t id, const void* data, size_t size);
  void add(Section id, const void* data, size_t size) {
    add(static_cast<uint32_t>(id), data, size);
  }
  void add(uint32_t id, std::string_view bytes) { add(id, bytes.data(), bytes.size()); }
  void add(Section id, std::string_view bytes) { add(id, bytes.data(), bytes.size()); }

  // Adds the sections 1-11 of `content`. Words of the spellings whose Arabic word is not in
  // the lexicon are left out.
  void add_model(const ModelContent& content);

  // The whole file: header (checksum and complete mark set), section table, sections.
  std::string finish() const;

  // Writes finish() into a new file beside `path` (its complete mark written last, then
  // flushed) and renames it over `path`, so that a program that has the old model mapped keeps
  // reading the old one. False with `error` naming the file when it cannot be written.
  bool write(const std::string& path, std::string* error) const;

 private:
  std::string body_;
  std::vector<SectionEntry> entries_;
};

// Sets the checksum and complete mark of a model file's bytes (after an edit).
void seal_model(std::string& file);

}  // namespace lomvar::words
