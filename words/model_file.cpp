/*
 * Loads a word model from a mapped file or from a copy of bytes, checks its structure, and answers
 * n-gram and chunk lookups from it in place. Both ways of loading set the base and size first,
 * then run check(), which validates the section table before check_tables() interprets the
 * sections and fills the table pointers. The lookups index those tables without further bounds
 * checks, so they depend on that validation having passed. A model that fails is destroyed and the
 * caller gets null and a message.
 */
#include "words/model_file.h"

#include <fcntl.h>
#include <marisa/keyset.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xxhash.h>

#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "words/arabic.h"

namespace lomvar::words {

namespace {

// Zero needs its own test, since 0 & (0 - 1) is 0 too; the hash tables use their slot count minus
// one as a mask, which works only for powers of two.
bool is_power_of_two(uint64_t n) { return n != 0 && (n & (n - 1)) == 0; }

// Maps a trie section; a file without the section gets an empty trie, so that every query of
// the trie (even its key count) is one it answers.
bool map_trie(marisa::Trie& trie, std::string_view bytes) {
  // marisa reports trouble by throwing; it is turned into false here so that the caller can name
  // the file. A mapped trie refers to `bytes` in place, so that memory must stay valid as long as
  // the trie is used.
  try {
    if (bytes.empty()) {
      marisa::Keyset none;
      trie.build(none);
    } else {
      trie.map(bytes.data(), bytes.size());
    }
  } catch (const marisa::Exception&) {
    return false;
  }
  return true;
}

// A byte of a Latin chunk: what normalize_franco leaves of a Franco word.
bool is_chunk_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '\'' || c == '$';
}

// A log10 probability: finite and at most 1 (a little above 0 is rounding).
bool is_log_prob(float p) { return std::isfinite(p) && p <= 1e-3f && p > -100.0f; }
// Backoffs and rank weights may have either sign, so just the size is limited.
bool is_weight(float w) { return std::isfinite(w) && std::fabs(w) < 100.0f; }

// Keeps the pairwise overlap test in check() small: 64 sections make at most 2016 pairs.
constexpr uint32_t kMaxSections = 64;

}  // namespace

// Hashes the file as if its checksum and complete fields were zero: a checksum cannot cover
// itself, and leaving out the mark lets it be set without changing the sum. The header is patched
// in a local copy, so the file's bytes are not touched. Input shorter than a header gives 0.
uint64_t model_checksum(std::string_view file) {
  ModelHeader h{};
  if (file.size() < sizeof h) return 0;
  std::memcpy(&h, file.data(), sizeof h);
  h.checksum = 0;
  h.complete = 0;
  XXH3_state_t* st = XXH3_createState();
  XXH3_64bits_reset(st);
  XXH3_64bits_update(st, &h, sizeof h);
  XXH3_64bits_update(st, file.data() + sizeof h, file.size() - sizeof h);
  uint64_t sum = XXH3_64bits_digest(st);
  XXH3_freeState(st);
  return sum;
}

std::unique_ptr<ModelFile> ModelFile::open(const std::string& path, std::string* error) {
  std::unique_ptr<ModelFile> m(new ModelFile());
  m->path_ = path;
  // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    *error = "cannot open the word model " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    // Saved first, because close() may overwrite errno before the message is built.
    int e = errno;
    ::close(fd);
    *error = "cannot read the word model " + path + ": " + std::strerror(e);
    return nullptr;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    *error = "the word model " + path + " is not a regular file";
    return nullptr;
  }
  // check() copies a whole header without looking at the size, so shorter files must stop here;
  // this also keeps an empty file from reaching mmap, which refuses length 0.
  if (st.st_size < static_cast<off_t>(sizeof(ModelHeader))) {
    ::close(fd);
    *error = "the word model " + path + " is not a model file (too short)";
    return nullptr;
  }
  // The mapping outlives the descriptor, so the descriptor is closed right after, whether or not
  // mmap succeeded.
  void* p = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
  int mmap_errno = errno;
  ::close(fd);
  if (p == MAP_FAILED) {
    *error = "cannot map the word model " + path + ": " + std::strerror(mmap_errno);
    return nullptr;
  }
  m->base_ = static_cast<const char*>(p);
  m->size_ = static_cast<size_t>(st.st_size);
  // Set only once the mapping exists, and before check(): if the check fails, destroying `m` then
  // unmaps the file.
  m->mapped_ = true;
  if (!m->check(true, error)) return nullptr;
  return m;
}

// Works on a private copy, so `bytes` may go away afterwards; `name` serves as the path in
// messages. With `verify_checksum` false, both the complete mark and the checksum are skipped, but
// the structural checks still run.
std::unique_ptr<ModelFile> ModelFile::from_bytes(std::string_view bytes, const std::string& name,
                                                 std::string* error, bool verify_checksum) {
  std::unique_ptr<ModelFile> m(new ModelFile());
  m->path_ = name;
  if (bytes.size() < sizeof(ModelHeader)) {
    *error = "the word model " + name + " is not a model file (too short)";
    return nullptr;
  }
  // Held in 8-byte words, so that the tables are aligned as in a mapping.
  m->owned_.reset(new uint64_t[(bytes.size() + 7) / 8]);
  // The word count is rounded up to hold the last bytes: 100 bytes take (100 + 7) / 8 = 13 words,
  // or 104 bytes.
  std::memcpy(m->owned_.get(), bytes.data(), bytes.size());
  m->base_ = reinterpret_cast<const char*>(m->owned_.get());
  m->size_ = bytes.size();
  if (!m->check(verify_checksum, error)) return nullptr;
  return m;
}

ModelFile::~ModelFile() {
  // Copied bytes belong to owned_; just a mapping has to be released by hand.
  if (mapped_) munmap(const_cast<char*>(base_), size_);
}

// Scans the section table on each call. The view points into the model's memory and is valid as
// long as the ModelFile. An absent section and one of size 0 both come back empty, and the entries
// are used unchecked, so the table must have been validated first.
std::string_view ModelFile::section(uint32_t id) const {
  ModelHeader h;
  std::memcpy(&h, base_, sizeof h);
  const auto* entries = reinterpret_cast<const SectionEntry*>(base_ + sizeof(ModelHeader));
  for (uint32_t i = 0; i < h.section_count; ++i)
    if (entries[i].id == id)
      return {base_ + entries[i].offset, static_cast<size_t>(entries[i].size)};
  return {};
}

bool ModelFile::check(bool verify_checksum, std::string* error) {
  auto fail = [&](const std::string& what) {
    *error = "the word model " + path_ + " " + what;
    return false;
  };
  ModelHeader h;
  std::memcpy(&h, base_, sizeof h);
  if (std::memcmp(h.magic, kModelMagic, sizeof kModelMagic) != 0)
    return fail("is not a model file (wrong magic)");
  // Tested before the size and checksum, so a model of another version is reported as such and not
  // as damaged.
  if (h.version != kModelVersion)
    return fail("has version " + std::to_string(h.version) + "; this program reads version " +
                std::to_string(kModelVersion) + " (rebuild the model)");
  if (h.file_size != size_)
    return fail("is truncated or has extra bytes (" + std::to_string(size_) + " bytes, " +
                std::to_string(h.file_size) + " expected)");
  if (verify_checksum) {
    if (h.complete != kCompleteMark) return fail("was not written completely");
    if (model_checksum({base_, size_}) != h.checksum)
      return fail("is damaged (its checksum does not match)");
  }
  // Widened to 64 bits before multiplying, so a huge count cannot wrap round to a small table end.
  // The entries are read only after this bound holds.
  uint64_t table_end = sizeof(ModelHeader) + uint64_t{h.section_count} * sizeof(SectionEntry);
  if (h.section_count > kMaxSections || table_end > size_)
    return fail("has a damaged section table");
  const auto* entries = reinterpret_cast<const SectionEntry*>(base_ + sizeof(ModelHeader));
  for (uint32_t i = 0; i < h.section_count; ++i) {
    const SectionEntry& e = entries[i];
    // The offset is compared with the file size first, so the subtraction cannot go below zero;
    // adding offset and size instead could wrap and pass. Offsets are multiples of 8 because the
    // tables are read in place through typed pointers.
    if (e.offset % 8 != 0 || e.offset < table_end || e.offset > size_ || e.size > size_ - e.offset)
      return fail("has a section outside the file");
    for (uint32_t j = 0; j < i; ++j) {
      const SectionEntry& o = entries[j];
      if (o.id == e.id) return fail("has section " + std::to_string(e.id) + " twice");
      // Ranges are half open, so sections at 64..96 and 96..128 may touch. Both entries have
      // passed the bounds test by now, so these sums cannot wrap. Empty sections occupy nothing
      // and may share an offset.
      if (e.size > 0 && o.size > 0 && e.offset < o.offset + o.size && o.offset < e.offset + e.size)
        return fail("has sections " + std::to_string(o.id) + " and " + std::to_string(e.id) +
                    " that overlap");
    }
  }
  // Without these five nothing can be scored. The tries and their side tables may be absent, which
  // later reads as an empty lexicon, no spellings and no Latin words.
  for (Section s : {Section::kGraphones, Section::kChunkIndex, Section::kUnigrams, Section::kNgrams,
                    Section::kWeights})
    if (section(s).empty())
      return fail("has no section " + std::to_string(static_cast<uint32_t>(s)));
  return check_tables(error);
}

// Sets the table pointers as it goes, and the order matters: graphone_count bounds the ids in the
// chunk index and n-grams, and the tries' key counts give the expected sizes of their side tables.
// After a failure some pointers are already set, so the object must be discarded.
bool ModelFile::check_tables(std::string* error) {
  auto fail = [&](const std::string& what) {
    *error = "the word model " + path_ + " " + what;
    return false;
  };
  std::string_view g = section(Section::kGraphones), c = section(Section::kChunkIndex),
                   u = section(Section::kUnigrams), n = section(Section::kNgrams),
                   w = section(Section::kWeights);

  // Graphones: the two marks, then chunks of 1-3 Franco bytes to 0-2 Arabic letters, sorted by
  // Latin chunk.
  if (g.size() % sizeof(Graphone) != 0 || g.size() / sizeof(Graphone) < 2 ||
      g.size() / sizeof(Graphone) > kMaxGraphones)
    return fail("has a damaged graphone table");
  graphones = reinterpret_cast<const Graphone*>(g.data());
  graphone_count = static_cast<uint32_t>(g.size() / sizeof(Graphone));
  for (uint32_t i = 0; i < graphone_count; ++i) {
    const Graphone& x = graphones[i];
    bool mark = i == kStartMark || i == kEndMark;
    // The lengths are limited before the loops below use them to index the chunk's letters.
    bool ok = mark ? x.latin_len == 0 && x.arabic_len == 0
                   : x.latin_len >= 1 && x.latin_len <= 3 && x.arabic_len <= 2;
    for (size_t k = 0; ok && k < x.latin_len; ++k) ok = is_chunk_byte(x.latin[k]);
    for (size_t k = 0; ok && k < x.arabic_len; ++k)
      ok = is_arabic_letter(static_cast<unsigned char>(x.arabic[k]));
    // Starts at the second real graphone, since the marks have no chunk. Equal neighbours are
    // allowed: several readings of one chunk stand together as a run, which a chunk slot names by
    // its first index and count.
    if (ok && i > 2)
      ok = pack_chunk(graphones[i - 1].latin, graphones[i - 1].latin_len) <=
           pack_chunk(x.latin, x.latin_len);
    if (!ok) return fail("has a damaged graphone " + std::to_string(i));
  }

  // One entry per graphone, which lets history() and prob() index this table directly with any
  // known graphone id.
  if (u.size() != graphone_count * sizeof(NgramValue)) return fail("has a damaged unigram table");
  unigrams = reinterpret_cast<const NgramValue*>(u.data());
  for (uint32_t i = 0; i < graphone_count; ++i)
    if (!is_log_prob(unigrams[i].prob) || !is_weight(unigrams[i].backoff))
      return fail("has a damaged unigram " + std::to_string(i));

  // The chunk index: an open hash with at least one free slot, every entry found where a lookup
  // looks for it, naming a run of graphones of its own chunk.
  if (c.size() % sizeof(ChunkSlot) != 0 || !is_power_of_two(c.size() / sizeof(ChunkSlot)) ||
      c.size() / sizeof(ChunkSlot) > (uint64_t{1} << 31))
    return fail("has a damaged chunk index");
  chunks = reinterpret_cast<const ChunkSlot*>(c.data());
  chunk_mask = static_cast<uint32_t>(c.size() / sizeof(ChunkSlot) - 1);
  bool chunk_free = false;
  // The limit of 2^31 slots above also makes this loop end: with 2^32 slots the mask would be the
  // largest uint32_t and `i` could never exceed it.
  for (uint32_t i = 0; i <= chunk_mask; ++i) {
    const ChunkSlot& s = chunks[i];
    if (s.key == 0) {
      chunk_free = true;
      continue;
    }
    // `first` is checked before the subtraction so that it cannot wrap. With 6 graphones, a run
    // from 4 may have a count of 2 but not 3.
    if (s.first < 2 || s.first > graphone_count || s.count == 0 ||
        s.count > graphone_count - s.first)
      return fail("has a chunk index that points outside the graphone table");
    for (uint32_t k = s.first; k < s.first + s.count; ++k)
      if (pack_chunk(graphones[k].latin, graphones[k].latin_len) != s.key)
        return fail("has a chunk index that does not match its graphones");
  }
  if (!chunk_free) return fail("has a full chunk index");
  // Needs the whole table in place, hence a second pass. It finds entries cut off from their home
  // slot by a free one, and also duplicate keys, because the lookup stops at the first copy and
  // the other slot then fails the comparison.
  for (uint32_t i = 0; i <= chunk_mask; ++i)
    if (chunks[i].key != 0 && find_chunk(chunks[i].key) != &chunks[i])
      return fail("has a chunk index entry where no lookup finds it");

  // The n-gram table: bigrams and trigrams of known graphones, and at least one free slot.
  if (n.size() % sizeof(NgramSlot) != 0 || !is_power_of_two(n.size() / sizeof(NgramSlot)))
    return fail("has a damaged n-gram table");
  ngrams = reinterpret_cast<const NgramSlot*>(n.data());
  ngram_mask = n.size() / sizeof(NgramSlot) - 1;
  bool ngram_free = false;
  for (uint64_t i = 0; i <= ngram_mask; ++i) {
    const NgramSlot& s = ngrams[i];
    if (s.key == 0) {
      ngram_free = true;
      continue;
    }
    // The key holds the order in its top two bits and three ids below. For the trigram 5, 7, 9 the
    // lower part is 5 << 42 | 7 << 21 | 9, which gives back a = 5, b = 7, x = 9. A bigram must
    // have a = 0, as the lookups build their keys that way.
    uint64_t order = s.key >> 62;
    // The order's bits sit above the first id's (which has 20 bits of its own).
    uint64_t ids = s.key & ((uint64_t{1} << 62) - 1);
    uint64_t a = ids >> 42, b = (ids >> 21) & (kMaxGraphones - 1), x = ids & (kMaxGraphones - 1);
    bool ok = (order == 3 || (order == 2 && a == 0)) && a < graphone_count && b < graphone_count &&
              x < graphone_count;
    // kNoProb is accepted for an entry that serves only through its backoff; prob() passes over it
    // to the next shorter n-gram.
    ok = ok && (s.value.prob == kNoProb || is_log_prob(s.value.prob)) && is_weight(s.value.backoff);
    if (!ok) return fail("has a damaged n-gram entry at slot " + std::to_string(i));
  }
  if (!ngram_free) return fail("has a full n-gram table");

  if (w.size() != sizeof(RankWeights)) return fail("has no rank weights");
  std::memcpy(&weights, w.data(), sizeof weights);
  if (weights.beam == 0 || weights.beam > 1024) return fail("has a damaged beam width");
  // Starts at 1 because lexicon classes run from 1 to 7; the lexicon check below refuses class 0.
  for (size_t i = 1; i < 8; ++i)
    if (!is_weight(weights.in_lexicon[i])) return fail("has damaged rank weights");
  for (float x : {weights.generated_form, weights.word_list, weights.written_spelling,
                  weights.chat_variant, weights.not_in_lexicon})
    if (!is_weight(x)) return fail("has damaged rank weights");

  if (!map_trie(lexicon, section(Section::kLexicon)) ||
      !map_trie(spellings, section(Section::kSpellings)) ||
      !map_trie(english, section(Section::kEnglish)))
    return fail("has a damaged word trie");
  std::string_view li = section(Section::kLexiconInfo);
  if (li.size() != lexicon.num_keys()) return fail("has a damaged lexicon table");
  lexicon_info = reinterpret_cast<const uint8_t*>(li.data());
  // The class is in the low four bits and the upper bits are left unchecked: 0x12 is class 2 and
  // passes, 0x18 is class 8 and fails.
  for (size_t i = 0; i < li.size(); ++i)
    if ((lexicon_info[i] & 0x0F) < 1 || (lexicon_info[i] & 0x0F) > 7)
      return fail("has a lexicon word of class " + std::to_string(lexicon_info[i] & 0x0F) +
                  " (1 to 7 expected)");

  // The index has one entry more than there are spellings, so that key i owns the targets from
  // index[i] up to index[i + 1]. An index of 0, 2, 3 gives key 0 targets 0 and 1, and key 1 target
  // 2. It may be missing only when there are no spellings.
  std::string_view si = section(Section::kSpellingIndex), st = section(Section::kSpellingTargets);
  if (st.size() % sizeof(SpellingTarget) != 0 || st.size() / sizeof(SpellingTarget) > UINT32_MAX ||
      (si.size() != (spellings.num_keys() + 1) * sizeof(uint32_t) &&
       !(si.empty() && spellings.num_keys() == 0)))
    return fail("has a damaged spelling table");
  spelling_targets = reinterpret_cast<const SpellingTarget*>(st.data());
  spelling_target_count = static_cast<uint32_t>(st.size() / sizeof(SpellingTarget));
  if (!si.empty()) {
    spelling_index = reinterpret_cast<const uint32_t*>(si.data());
    // Starting at 0, ending at the target count and never falling in between together keep each
    // key's range inside the target table.
    if (spelling_index[0] != 0 || spelling_index[spellings.num_keys()] != spelling_target_count)
      return fail("has a damaged spelling index");
    for (size_t i = 0; i < spellings.num_keys(); ++i)
      if (spelling_index[i] > spelling_index[i + 1]) return fail("has a damaged spelling index");
  }
  for (uint32_t i = 0; i < spelling_target_count; ++i)
    if (spelling_targets[i].lexicon_id >= lexicon.num_keys())
      return fail("has a spelling that points outside the lexicon");
  return true;
}

// Linear probing from the key's hash, wrapping at the end: with 8 slots and a start at 7, it tries
// 7, 0, 1 and so on. A free slot ends the search, since an entry stored past it could not be
// reached. The key must not be 0, which would match a free slot; the order bits in the n-gram keys
// ensure that.
const NgramValue* ModelFile::find(uint64_t key) const {
  uint64_t i = slot_hash(key) & ngram_mask;
  for (uint64_t probes = 0; probes <= ngram_mask; ++probes, i = (i + 1) & ngram_mask) {
    const NgramSlot& s = ngrams[i];
    if (s.key == key) return &s.value;
    if (s.key == 0) return nullptr;
  }
  return nullptr;
}

// Probes as find() does, and here too a key of 0 would wrongly match a free slot.
const ChunkSlot* ModelFile::find_chunk(uint32_t key) const {
  uint32_t i = static_cast<uint32_t>(slot_hash(key)) & chunk_mask;
  for (uint64_t probes = 0; probes <= chunk_mask; ++probes, i = (i + 1) & chunk_mask) {
    const ChunkSlot& s = chunks[i];
    if (s.key == key) return &s;
    if (s.key == 0) return nullptr;
  }
  return nullptr;
}

// Collects the backoffs of a context once, so that scoring many graphones after it need not look
// them up again. Both ids must be below graphone_count. An unseen bigram costs no backoff: 0 in
// logarithms is a factor of 1.
History ModelFile::history(uint32_t a, uint32_t b) const {
  const NgramValue* ctx = find(ngram_key(2, 0, a, b));
  float bo3 = ctx ? ctx->backoff : 0.0f;
  return {a, b, bo3, bo3 + unigrams[b].backoff};
}

// Uses the longest n-gram that has a probability and adds the backoffs of the contexts given up.
// If the pair's backoff is -0.5 and b's own is -0.25, a bigram of -1 scores -1.5, and a bare
// unigram of -2 scores -0.75 - 2 = -2.75.
float ModelFile::prob(const History& h, uint32_t g) const {
  if (const NgramValue* t = find(ngram_key(3, h.a, h.b, g)); t && t->prob != kNoProb)
    return t->prob;
  if (const NgramValue* bi = find(ngram_key(2, 0, h.b, g)); bi && bi->prob != kNoProb)
    return h.trigram_backoff + bi->prob;
  return h.bigram_backoff + unigrams[g].prob;
}

}  // namespace lomvar::words
