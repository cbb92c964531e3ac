// The word model file: a small versioned header followed by little-endian tables, written by
// ModelWriter (words/model_writer.h) and memory-mapped by the converter, so that loading costs
// one mmap, one checksum pass and a check of every table, and no parsing.
//
// Layout: Header, then `section_count` SectionEntry records, then the sections, each starting on
// an 8-byte boundary. A graphone is a pair (Latin chunk of 1-3 bytes, Arabic chunk of 0-2
// letters); ids 0 and 1 are the word's start and end marks.
//
// A model is never rewritten in place: the writer makes a new file beside the old one and
// renames it over, because a program that has the old file mapped would be killed (SIGBUS) when
// the pages it maps are cut or rewritten under it.
#pragma once

#include <marisa/trie.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace lomvar::words {

inline constexpr char kModelMagic[8] = {'L', 'M', 'V', 'W', 'O', 'R', 'D', 'S'};
inline constexpr uint32_t kModelVersion = 2;
inline constexpr uint32_t kCompleteMark = 0x454E4F44;  // "DONE", written last
inline constexpr uint32_t kStartMark = 0;              // graphone id before the first chunk
inline constexpr uint32_t kEndMark = 1;                // graphone id after the last chunk

struct ModelHeader {
  char magic[8];
  uint32_t version;
  uint32_t section_count;
  uint64_t file_size;
  uint64_t checksum;  // XXH3-64 of the whole file, this field and `complete` read as zeros
  uint32_t complete;  // kCompleteMark once every other byte is written
  uint32_t reserved;
};

// The checksum a model file's header must record (see ModelHeader::checksum).
uint64_t model_checksum(std::string_view file);

enum class Section : uint32_t {
  kGraphones = 1,        // Graphone[count], sorted by Latin chunk after the two marks
  kChunkIndex = 2,       // ChunkSlot[power of two]: Latin chunk -> range of graphone ids
  kUnigrams = 3,         // NgramValue[graphone count]
  kNgrams = 4,           // NgramSlot[power of two]: bigrams, trigrams and their contexts
  kLexicon = 5,          // marisa trie of Arabic words
  kLexiconInfo = 6,      // uint8_t per lexicon key id: LexiconClass
  kSpellings = 7,        // marisa trie of written Franco spellings
  kSpellingIndex = 8,    // uint32_t[spelling count + 1]: first SpellingTarget of each spelling
  kSpellingTargets = 9,  // SpellingTarget[]
  kEnglish = 10,         // marisa trie of plainly English words (lower case)
  kWeights = 11,         // RankWeights
  // Ids 1-19 belong to the sections above; later parts add optional sections of their own
  // (20-29: sentence context, 30-39: regional conventions). The reader ignores ids it does not
  // know, so that an older program reads a newer model's tables it understands.
};

struct SectionEntry {
  uint32_t id;
  uint32_t reserved;
  uint64_t offset;
  uint64_t size;
};

struct Graphone {
  char latin[3];
  uint8_t latin_len;
  char arabic[2];
  uint8_t arabic_len;
  uint8_t reserved;
};

// A Latin chunk packed as len << 24 | b0 << 16 | b1 << 8 | b2; 0 marks an empty slot.
inline uint32_t pack_chunk(const char* p, size_t len) {
  uint32_t k = static_cast<uint32_t>(len) << 24;
  for (size_t i = 0; i < len; ++i)
    k |= static_cast<uint32_t>(static_cast<uint8_t>(p[i])) << (16 - 8 * i);
  return k;
}

struct ChunkSlot {
  uint32_t key;
  uint32_t first;
  uint32_t count;
  uint32_t reserved;
};

// Log10 probability and back-off weight. `prob` is kNoProb for a context that was never seen as
// an n-gram of its own.
struct NgramValue {
  float prob;
  float backoff;
};
inline constexpr float kNoProb = 1.0f;

// Key: order << 62 | a << 42 | b << 21 | c (21-bit graphone ids; a bigram (x, y) is
// ngram_key(2, 0, x, y) and also holds the back-off of the context (x, y)); 0 is an empty slot.
struct NgramSlot {
  uint64_t key;
  NgramValue value;
};
inline constexpr uint32_t kMaxGraphones = 1u << 21;
inline uint64_t ngram_key(uint64_t order, uint64_t a, uint64_t b, uint64_t c) {
  return order << 62 | a << 42 | b << 21 | c;
}
inline uint64_t slot_hash(uint64_t k) {
  k ^= k >> 33;
  k *= 0xff51afd7ed558ccdull;
  k ^= k >> 33;
  return k;
}

// Lexicon entry: frequency class 1 (most common) .. 5 (rare) in the low nibble, source above.
enum LexiconSource : uint8_t {
  kFromDialectList = 0x10,    // written in our dialect lexicon
  kFromGeneratedForm = 0x20,  // a dialect form generated from a stem of the lexicon
  kFromWordList = 0x30,       // the standard-Arabic word list
};

struct SpellingTarget {
  uint32_t lexicon_id;  // Arabic word, as a key id of the lexicon trie
  uint32_t count;       // how often the written pairs give this spelling for it
};

// Rank weights, in log10 units added to the model's score.
struct RankWeights {
  float in_lexicon[8];     // by frequency class 1..7 (index 0 unused)
  float generated_form;    // added for a generated dialect form
  float word_list;         // added for a word found only in the standard word list
  float written_spelling;  // the input is a written spelling of this word
  float chat_variant;      // ه for final ة, bare ا for أ/إ: below the standard form
  float not_in_lexicon;    // added for a word the lexicon does not hold
  uint32_t beam;           // hypotheses kept per input position
  uint32_t reserved;
};

// A history of the n-gram: the last two graphones (b the latest) and the back-off weights that
// depend on them alone, so that a search works them out once per hypothesis.
struct History {
  uint32_t a, b;
  float trigram_backoff;  // added when (a, b, g) is not in the table
  float bigram_backoff;   // added instead when (b, g) is not there either
};

// A mapped model file. Loading checks the header, the checksum and every table the converter
// relies on (bounds, classes, lengths, letters, hash-table fill, index order), so that a model
// that opens cannot make a lookup read outside it or loop.
class ModelFile {
 public:
  // Maps and checks the file; on failure returns nullptr and sets `error` to a message naming
  // the file and what is wrong with it. Only a regular file is opened (a FIFO or a device is
  // refused at once, without blocking).
  static std::unique_ptr<ModelFile> open(const std::string& path, std::string* error);
  // The same for the bytes of a model held in memory; `name` stands for the file in messages.
  // `verify_checksum` false skips the checksum and complete mark only (for testing the other
  // checks on edited bytes).
  static std::unique_ptr<ModelFile> from_bytes(std::string_view bytes, const std::string& name,
                                               std::string* error, bool verify_checksum = true);
  ~ModelFile();
  ModelFile(const ModelFile&) = delete;
  ModelFile& operator=(const ModelFile&) = delete;

  // The bytes of a section; empty when the file has none. Any id may be asked for, including
  // optional ones this reader does not check.
  std::string_view section(uint32_t id) const;
  std::string_view section(Section id) const { return section(static_cast<uint32_t>(id)); }
  const std::string& path() const { return path_; }

  const Graphone* graphones = nullptr;
  uint32_t graphone_count = 0;
  const ChunkSlot* chunks = nullptr;
  uint32_t chunk_mask = 0;
  const NgramValue* unigrams = nullptr;
  const NgramSlot* ngrams = nullptr;
  uint64_t ngram_mask = 0;
  marisa::Trie lexicon;
  const uint8_t* lexicon_info = nullptr;
  marisa::Trie spellings;
  const uint32_t* spelling_index = nullptr;
  const SpellingTarget* spelling_targets = nullptr;
  uint32_t spelling_target_count = 0;
  marisa::Trie english;
  RankWeights weights{};

  // The back-off arithmetic, in one place for the scorer and the search: the log10
  // probability of graphone `g` after `h` is the trigram's when (a, b, g) is in the table, else
  // the trigram back-off plus the bigram's when (b, g) is, else the bigram back-off plus g's
  // unigram probability.
  History history(uint32_t a, uint32_t b) const;
  float prob(const History& h, uint32_t g) const;
  // prob(history(a, b), g).
  float score(uint32_t a, uint32_t b, uint32_t g) const { return prob(history(a, b), g); }

  // The n-gram entry of `key` (ngram_key), nullptr when there is none; at most one pass over
  // the table.
  const NgramValue* find(uint64_t key) const;
  // The chunk index entry of a packed Latin chunk, nullptr when there is none.
  const ChunkSlot* find_chunk(uint32_t key) const;

 private:
  ModelFile() = default;
  bool check(bool verify_checksum, std::string* error);
  bool check_tables(std::string* error);
  std::string path_;
  const char* base_ = nullptr;
  size_t size_ = 0;
  bool mapped_ = false;  // base_ is a mapping (else owned_ holds the bytes)
  std::unique_ptr<uint64_t[]> owned_;
};

}  // namespace lomvar::words
