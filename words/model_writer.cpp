/*
 * Lays out a word model as one run of bytes and puts it on disk. add_model turns the content into
 * flat arrays, two open hash tables and three marisa tries; add appends each to body_ and notes
 * its place in entries_. finish puts the header and section table in front without changing the
 * writer, so all sections must be added before it is called. write takes those bytes and swaps
 * them in through a temporary file, leaving the old file in place if a step up to the rename
 * fails.
 */
#include "words/model_writer.h"

#include <fcntl.h>
#include <marisa/iostream.h>
#include <marisa/keyset.h>
#include <marisa/trie.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>

namespace lomvar::words {

namespace {

// The result is at least 16, even for n = 0; 17 gives 32. A power of two lets the tables use size
// - 1 as a mask instead of a modulo.
size_t power_of_two_at_least(size_t n) {
  size_t p = 16;
  while (p < n) p <<= 1;
  return p;
}

// Building also stores each key's id in `keys`, so callers may read the ids only after this call.
std::string trie_bytes(marisa::Keyset& keys, marisa::Trie& trie) {
  trie.build(keys);
  std::ostringstream out;
  marisa::write(out, trie);
  return out.str();
}

// A write may take only part of the bytes, so the loop moves on by what was taken and repeats a
// call interrupted by a signal.
bool write_all(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

}  // namespace

// Longer chunks are cut to 3 Latin and 2 Arabic bytes; unused bytes stay zero.
Graphone make_graphone(std::string_view latin, std::string_view arabic) {
  Graphone g{};
  g.latin_len = static_cast<uint8_t>(std::min<size_t>(latin.size(), 3));
  std::memcpy(g.latin, latin.data(), g.latin_len);
  g.arabic_len = static_cast<uint8_t>(std::min<size_t>(arabic.size(), 2));
  std::memcpy(g.arabic, arabic.data(), g.arabic_len);
  return g;
}

// Each chunk maps to one run of ids, which is why equal chunks must be adjacent in the table. If
// ids 2 and 3 share a chunk and 4 has another, the runs are (2, 2) and (4, 1).
std::vector<ChunkSlot> build_chunk_index(const std::vector<Graphone>& graphones) {
  std::map<uint32_t, std::pair<uint32_t, uint32_t>> ranges;  // chunk -> first id, count
  for (uint32_t id = 2; id < graphones.size(); ++id) {
    const Graphone& g = graphones[id];
    // emplace leaves an existing entry alone, so the first id stays that of the run's start.
    auto [it, fresh] = ranges.emplace(pack_chunk(g.latin, g.latin_len), std::make_pair(id, 0u));
    it->second.second++;
  }
  // At most half the slots are filled, so probing always meets an empty one; key 0 marks a slot as
  // empty.
  std::vector<ChunkSlot> index(power_of_two_at_least(2 * ranges.size()), ChunkSlot{});
  uint32_t mask = static_cast<uint32_t>(index.size() - 1);
  for (auto& [c, r] : ranges) {
    uint32_t i = static_cast<uint32_t>(slot_hash(c)) & mask;
    while (index[i].key != 0) i = (i + 1) & mask;
    index[i] = {c, r.first, r.second, 0};
  }
  return index;
}

std::vector<NgramSlot> build_ngram_table(const std::unordered_map<uint64_t, NgramValue>& entries) {
  // 11 entries give 110 / 7 + 1 = 16 slots; 12 give 18, rounded up to 32. The spare slots end
  // every probe.
  std::vector<NgramSlot> table(power_of_two_at_least(entries.size() * 10 / 7 + 1), NgramSlot{});
  uint64_t mask = table.size() - 1;
  for (auto& [k, v] : entries) {
    uint64_t i = slot_hash(k) & mask;
    while (table[i].key != 0) i = (i + 1) & mask;
    table[i] = {k, v};
  }
  return table;
}

void ModelWriter::add(uint32_t id, const void* data, size_t size) {
  while (body_.size() % 8) body_.push_back('\0');
  // The offset counts from the start of body_ and is taken after the padding: a body of 13 bytes
  // is padded to 16 first. finish shifts it later.
  entries_.push_back({id, 0, body_.size(), size});
  body_.append(static_cast<const char*>(data), size);
}

void ModelWriter::add_model(const ModelContent& c) {
  std::vector<ChunkSlot> chunks = build_chunk_index(c.graphones);
  std::vector<NgramSlot> ngrams = build_ngram_table(c.ngrams);

  marisa::Keyset lex_keys;
  for (auto& [w, info] : c.lexicon) lex_keys.push_back(w.data(), w.size());
  marisa::Trie lex_trie;
  std::string lex_bytes = trie_bytes(lex_keys, lex_trie);
  // Indexed by trie id, not by the order of the map, so a word found in the trie leads straight to
  // its byte.
  std::vector<uint8_t> lex_info(lex_trie.num_keys());
  std::unordered_map<std::string, uint32_t> lex_id;
  for (size_t i = 0; i < lex_keys.size(); ++i) {
    std::string w(lex_keys[i].ptr(), lex_keys[i].length());
    lex_info[lex_keys[i].id()] = c.lexicon.at(w);
    lex_id[w] = static_cast<uint32_t>(lex_keys[i].id());
  }

  marisa::Keyset sp_keys;
  for (auto& [f, targets] : c.spellings) sp_keys.push_back(f.data(), f.size());
  marisa::Trie sp_trie;
  std::string sp_bytes = trie_bytes(sp_keys, sp_trie);
  std::vector<std::vector<SpellingTarget>> by_id(sp_trie.num_keys());
  for (size_t i = 0; i < sp_keys.size(); ++i) {
    std::string f(sp_keys[i].ptr(), sp_keys[i].length());
    for (auto& [a, count] : c.spellings.at(f)) {
      auto it = lex_id.find(a);
      // A spelling that loses all its targets here keeps its key in the trie, with an empty list.
      if (it != lex_id.end()) by_id[sp_keys[i].id()].push_back({it->second, count});
    }
  }
  // Running totals with a leading 0: the targets of id i lie from sp_index[i] up to sp_index[i +
  // 1]. Lists of 2, 0 and 1 targets give 0, 2, 2, 3.
  std::vector<uint32_t> sp_index{0};
  std::vector<SpellingTarget> sp_targets;
  for (auto& t : by_id) {
    sp_targets.insert(sp_targets.end(), t.begin(), t.end());
    sp_index.push_back(static_cast<uint32_t>(sp_targets.size()));
  }

  marisa::Keyset en_keys;
  for (auto& w : c.english) en_keys.push_back(w.data(), w.size());
  marisa::Trie en_trie;
  std::string en_bytes = trie_bytes(en_keys, en_trie);

  add(Section::kGraphones, c.graphones.data(), c.graphones.size() * sizeof(Graphone));
  add(Section::kChunkIndex, chunks.data(), chunks.size() * sizeof(ChunkSlot));
  add(Section::kUnigrams, c.unigrams.data(), c.unigrams.size() * sizeof(NgramValue));
  add(Section::kNgrams, ngrams.data(), ngrams.size() * sizeof(NgramSlot));
  add(Section::kLexicon, lex_bytes);
  add(Section::kLexiconInfo, lex_info.data(), lex_info.size());
  add(Section::kSpellings, sp_bytes);
  add(Section::kSpellingIndex, sp_index.data(), sp_index.size() * sizeof(uint32_t));
  add(Section::kSpellingTargets, sp_targets.data(), sp_targets.size() * sizeof(SpellingTarget));
  add(Section::kEnglish, en_bytes);
  add(Section::kWeights, &c.weights, sizeof c.weights);
}

std::string ModelWriter::finish() const {
  size_t head = sizeof(ModelHeader) + entries_.size() * sizeof(SectionEntry);
  // Rounding up to a multiple of 8 keeps the alignment add gave the sections once the head is in
  // front of them.
  head = (head + 7) / 8 * 8;
  std::vector<SectionEntry> entries = entries_;
  for (auto& e : entries) e.offset += head;
  ModelHeader h{};
  std::memcpy(h.magic, kModelMagic, sizeof h.magic);
  h.version = kModelVersion;
  h.section_count = static_cast<uint32_t>(entries.size());
  h.file_size = head + body_.size();
  std::string out(reinterpret_cast<const char*>(&h), sizeof h);
  out.append(reinterpret_cast<const char*>(entries.data()), entries.size() * sizeof(SectionEntry));
  out.resize(head, '\0');
  out += body_;
  // Sealing comes last because the checksum is computed from the assembled bytes.
  seal_model(out);
  return out;
}

void seal_model(std::string& file) {
  // Bytes too short to hold a header are left as they are.
  if (file.size() < sizeof(ModelHeader)) return;
  ModelHeader h;
  std::memcpy(&h, file.data(), sizeof h);
  h.checksum = model_checksum(file);
  h.complete = kCompleteMark;
  std::memcpy(file.data(), &h, sizeof h);
}

bool ModelWriter::write(const std::string& path, std::string* error) const {
  std::string bytes = finish();
  // The file is written whole with its complete mark cleared, flushed, then marked complete:
  // a reader can never take a file cut short by a crash or a full disk for a model.
  ModelHeader h;
  std::memcpy(&h, bytes.data(), sizeof h);
  const uint32_t mark = h.complete;
  h.complete = 0;
  std::memcpy(bytes.data(), &h, sizeof h);

  // The temporary file shares the folder of `path` because rename cannot cross file systems.
  // mkostemp fills in the X's in place, so tmp then holds the real name.
  std::string tmp = path + ".new-XXXXXX";
  int fd = mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) {
    *error = "cannot create a new file beside " + path + ": " + std::strerror(errno);
    return false;
  }
  // Stays null while all goes well; the chain stops at the first failing step. mkostemp creates
  // the file for its owner alone, hence the fchmod before the rename.
  const char* what = nullptr;
  if (!write_all(fd, bytes.data(), bytes.size()))
    what = "cannot write";
  else if (::fsync(fd) != 0)
    what = "cannot flush";
  else if (::pwrite(fd, &mark, sizeof mark, offsetof(ModelHeader, complete)) !=
           static_cast<ssize_t>(sizeof mark))
    what = "cannot write";
  else if (::fsync(fd) != 0 || ::fchmod(fd, 0644) != 0)
    what = "cannot flush";
  // Saved now, since close and unlink may overwrite errno before the message is built.
  int err = errno;
  // The file is closed in every case, but an earlier failure keeps its own message.
  if (::close(fd) != 0 && !what) {
    what = "cannot close";
    err = errno;
  }
  if (!what && ::rename(tmp.c_str(), path.c_str()) != 0) {
    what = "cannot replace";
    err = errno;
  }
  if (what) {
    ::unlink(tmp.c_str());
    *error = std::string(what) + " the word model " + path + ": " + std::strerror(err);
    return false;
  }
  // Flushing the folder makes the rename itself last through a crash. The new file is already in
  // place, so a failure here does not change the result. A bare file name has no parent path,
  // hence ".".
  std::string dir = std::filesystem::path(path).parent_path().string();
  int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

}  // namespace lomvar::words
