/*
 * Maps the word model file into memory read-only and answers n-gram lookups straight from the
 * mapping. open maps the file and hands it over only if check accepts it; check validates the
 * header, the section table and the tables' sizes and cross-references, and sets the typed
 * pointers as it goes. Those pointers and the tries refer to the mapped bytes, so they are valid
 * only while the ModelFile lives. The lookups don't repeat the range checks and expect graphone
 * ids that the model holds.
 */
#include "words/model_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace lomvar::words {

namespace {
// n & (n - 1) clears the lowest set bit: 8 & 7 is 0, but 12 & 11 is 8. Zero is refused because the
// table masks are the size minus one.
bool is_power_of_two(uint64_t n) { return n != 0 && (n & (n - 1)) == 0; }

bool map_trie(marisa::Trie& trie, std::string_view bytes) {
  if (bytes.empty()) return true;
  // The trie reads the mapped bytes in place. Marisa reports bad data by throwing, which becomes a
  // plain failure for check to report.
  try {
    trie.map(bytes.data(), bytes.size());
  } catch (const marisa::Exception&) {
    return false;
  }
  return true;
}
}  // namespace

std::unique_ptr<ModelFile> ModelFile::open(const std::string& path, std::string* error) {
  std::unique_ptr<ModelFile> m(new ModelFile());
  m->path_ = path;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = "cannot open the word model " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  struct stat st {};
  // check reads the header without testing for it, so a file shorter than that must stop here.
  if (fstat(fd, &st) != 0 || st.st_size < static_cast<off_t>(sizeof(ModelHeader))) {
    ::close(fd);
    *error = "the word model " + path + " is not a model file (too short)";
    return nullptr;
  }
  void* p = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
  // Saved at once because close may overwrite errno. The mapping itself outlives the descriptor.
  int mmap_errno = errno;
  ::close(fd);
  if (p == MAP_FAILED) {
    *error = "cannot map the word model " + path + ": " + std::strerror(mmap_errno);
    return nullptr;
  }
  m->base_ = static_cast<const char*>(p);
  m->size_ = static_cast<size_t>(st.st_size);
  // base_ and size_ are already set, so dropping `m` on failure unmaps the file.
  if (!m->check(error)) return nullptr;
  return m;
}

ModelFile::~ModelFile() {
  if (base_) munmap(const_cast<char*>(base_), size_);
}

// Returns an empty view for an absent section, which check's size tests then refuse for the tables
// that can't be empty. It reads the section table as it stands, so check validates that table
// before the first call.
std::string_view ModelFile::section(Section id) const {
  const auto* h = reinterpret_cast<const ModelHeader*>(base_);
  const auto* entries = reinterpret_cast<const SectionEntry*>(base_ + sizeof(ModelHeader));
  for (uint32_t i = 0; i < h->section_count; ++i)
    if (entries[i].id == static_cast<uint32_t>(id))
      return {base_ + entries[i].offset, static_cast<size_t>(entries[i].size)};
  return {};
}

bool ModelFile::check(std::string* error) {
  auto fail = [&](const std::string& what) {
    *error = "the word model " + path_ + " " + what;
    return false;
  };
  const auto* h = reinterpret_cast<const ModelHeader*>(base_);
  if (std::memcmp(h->magic, kModelMagic, sizeof kModelMagic) != 0)
    return fail("is not a model file (wrong magic)");
  if (h->version != kModelVersion)
    return fail("has version " + std::to_string(h->version) + "; this program reads version " +
                std::to_string(kModelVersion) + " (rebuild the model)");
  if (h->file_size != size_) return fail("is truncated or has extra bytes");
  // Computed in 64 bits, so a huge section count can't wrap round and pass the comparison below.
  uint64_t table_end = sizeof(ModelHeader) + uint64_t{h->section_count} * sizeof(SectionEntry);
  if (h->section_count > 64 || table_end > size_) return fail("has a damaged section table");
  const auto* entries = reinterpret_cast<const SectionEntry*>(base_ + sizeof(ModelHeader));
  for (uint32_t i = 0; i < h->section_count; ++i) {
    const SectionEntry& e = entries[i];
    // The size is compared with the space left because offset + size could overflow: in a file of
    // 1,000 bytes, offset 800 with size 300 fails as 300 > 200. The offset is tested first to keep
    // the subtraction from wrapping. Multiples of 8 keep the tables aligned for the typed
    // pointers.
    if (e.offset % 8 != 0 || e.offset < table_end || e.offset > size_ || e.size > size_ - e.offset)
      return fail("has a section outside the file");
  }
  auto sec = [&](Section s) { return section(s); };
  std::string_view g = sec(Section::kGraphones), c = sec(Section::kChunkIndex),
                   u = sec(Section::kUnigrams), n = sec(Section::kNgrams),
                   w = sec(Section::kWeights);
  if (g.size() % sizeof(Graphone) != 0 || g.size() / sizeof(Graphone) < 2 ||
      g.size() / sizeof(Graphone) > kMaxGraphones)
    return fail("has a damaged graphone table");
  graphones = reinterpret_cast<const Graphone*>(g.data());
  graphone_count = static_cast<uint32_t>(g.size() / sizeof(Graphone));
  // There must be one unigram for each graphone, because the scoring indexes both tables by the
  // same id.
  if (u.size() != graphone_count * sizeof(NgramValue)) return fail("has a damaged unigram table");
  unigrams = reinterpret_cast<const NgramValue*>(u.data());
  if (c.size() % sizeof(ChunkSlot) != 0 || !is_power_of_two(c.size() / sizeof(ChunkSlot)))
    return fail("has a damaged chunk index");
  chunks = reinterpret_cast<const ChunkSlot*>(c.data());
  // With 1,024 slots the mask is 1,023, so a masked hash stays inside the table and probing wraps
  // to slot 0.
  chunk_mask = static_cast<uint32_t>(c.size() / sizeof(ChunkSlot) - 1);
  for (uint32_t i = 0; i <= chunk_mask; ++i)
    if (chunks[i].key != 0 &&
        (chunks[i].first > graphone_count || chunks[i].count > graphone_count - chunks[i].first))
      return fail("has a chunk index that points outside the graphone table");
  if (n.size() % sizeof(NgramSlot) != 0 || !is_power_of_two(n.size() / sizeof(NgramSlot)))
    return fail("has a damaged n-gram table");
  ngrams = reinterpret_cast<const NgramSlot*>(n.data());
  ngram_mask = n.size() / sizeof(NgramSlot) - 1;
  if (w.size() != sizeof(RankWeights)) return fail("has no rank weights");
  std::memcpy(&weights, w.data(), sizeof weights);
  // A beam of 0 would make the decoder's prune discard every hypothesis.
  if (weights.beam == 0 || weights.beam > 1024) return fail("has a damaged beam width");

  if (!map_trie(lexicon, sec(Section::kLexicon)) ||
      !map_trie(spellings, sec(Section::kSpellings)) || !map_trie(english, sec(Section::kEnglish)))
    return fail("has a damaged word trie");
  std::string_view li = sec(Section::kLexiconInfo);
  // One info byte for each lexicon key, indexed by the trie's id.
  if (li.size() != lexicon.num_keys()) return fail("has a damaged lexicon table");
  lexicon_info = reinterpret_cast<const uint8_t*>(li.data());
  std::string_view si = sec(Section::kSpellingIndex), st = sec(Section::kSpellingTargets);
  // One entry more than there are keys, so that the targets of key i run from entry i up to entry
  // i + 1, the last key included.
  if (si.size() != (spellings.num_keys() + 1) * sizeof(uint32_t) ||
      st.size() % sizeof(SpellingTarget) != 0)
    return fail("has a damaged spelling table");
  spelling_index = reinterpret_cast<const uint32_t*>(si.data());
  spelling_targets = reinterpret_cast<const SpellingTarget*>(st.data());
  spelling_target_count = static_cast<uint32_t>(st.size() / sizeof(SpellingTarget));
  // The offsets may not decrease or pass the target table, which lets decode_word walk a key's
  // range without further tests.
  for (size_t i = 0; i < spellings.num_keys(); ++i)
    if (spelling_index[i] > spelling_index[i + 1] || spelling_index[i + 1] > spelling_target_count)
      return fail("has a damaged spelling index");
  for (uint32_t i = 0; i < spelling_target_count; ++i)
    if (spelling_targets[i].lexicon_id >= lexicon.num_keys())
      return fail("has a spelling that points outside the lexicon");
  return true;
}

// Probes slot by slot until the key or an empty slot, marked by key 0, turns up; a missing key
// needs at least one empty slot to end the loop.
const NgramValue* ModelFile::find(uint64_t key) const {
  for (uint64_t i = slot_hash(key) & ngram_mask;; i = (i + 1) & ngram_mask) {
    const NgramSlot& s = ngrams[i];
    if (s.key == key) return &s.value;
    if (s.key == 0) return nullptr;
  }
}

// The weight is stored with the bigram (a, b) itself. A history the model doesn't hold costs
// nothing, as 0 is neutral when logarithms are added.
float ModelFile::context_backoff(uint32_t a, uint32_t b) const {
  const NgramValue* ctx = find(ngram_key(2, 0, a, b));
  return ctx ? ctx->backoff : 0.0f;
}

// With a context back-off of -0.3 and a bigram of -1.2 the result is -1.5. Without the bigram, a
// unigram back-off of -0.2 and a unigram of -2.5 give -3.0.
float ModelFile::score(uint32_t a, uint32_t b, uint32_t g) const {
  const NgramValue* t = find(ngram_key(3, a, b, g));
  if (t && t->prob != kNoProb) return t->prob;
  float bo = context_backoff(a, b);
  const NgramValue* bi = find(ngram_key(2, 0, b, g));
  if (bi && bi->prob != kNoProb) return bo + bi->prob;
  return bo + unigrams[b].backoff + unigrams[g].prob;
}

}  // namespace lomvar::words
