// Fuzz target: any bytes as a model file. As they are, they must be refused with a message
// naming the file unless they are a model. Sealed again (right checksum and complete mark), the
// checks behind the checksum must refuse whatever a lookup or the search could not rely on, and
// a model that opens must convert without reading outside its tables.
//
// The word tries are the one thing the checks take on trust: they are the trie library's own
// format, and a trie that is damaged inside can crash its lookups, so the checksum is what
// keeps a damaged one out. The tries' bytes are therefore put back as a sound model has them
// (everything else, the section table included, stays as fuzzed).
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "words/arabic.h"
#include "words/decoder.h"
#include "words/model_file.h"
#include "words/model_writer.h"

namespace {

using namespace lomvar::words;

// The trie sections of a small sound model (the one of the seed corpus), by section id.
const std::map<uint32_t, std::string>& sound_tries() {
  static const std::map<uint32_t, std::string> tries = [] {
    ModelContent c;
    c.graphones = {Graphone{},
                   Graphone{},
                   make_graphone("a", "\xC7"),
                   make_graphone("b", "\xC8"),
                   make_graphone("s", "\xD3"),
                   make_graphone("sa", "\xD3")};
    for (int i = 0; i < 6; ++i) c.unigrams.push_back({-1.0f, 0.0f});
    c.lexicon["\xC8\xC7\xD3"] = 2 | kFromDialectList;
    c.lexicon["\xD3\xC7"] = 5 | kFromWordList;
    c.spellings["bas"]["\xC8\xC7\xD3"] = 1;
    c.english = {"the"};
    c.weights.beam = 8;
    ModelWriter w;
    w.add_model(c);
    std::string error;
    auto m = ModelFile::from_bytes(w.finish(), "sound", &error);
    if (!m) std::abort();
    std::map<uint32_t, std::string> out;
    for (Section s : {Section::kLexicon, Section::kSpellings, Section::kEnglish})
      out[static_cast<uint32_t>(s)] = std::string(m->section(s));
    return out;
  }();
  return tries;
}

// Puts the sound tries back into the trie sections; false when a trie section does not have
// their size (the input is then only tried as it is, which the checksum refuses).
bool restore_tries(std::string& bytes) {
  if (bytes.size() < sizeof(ModelHeader)) return false;
  ModelHeader h;
  std::memcpy(&h, bytes.data(), sizeof h);
  if (h.section_count > 64 ||
      sizeof h + uint64_t{h.section_count} * sizeof(SectionEntry) > bytes.size())
    return false;
  for (uint32_t i = 0; i < h.section_count; ++i) {
    SectionEntry e;
    std::memcpy(&e, bytes.data() + sizeof h + i * sizeof e, sizeof e);
    auto it = sound_tries().find(e.id);
    if (it == sound_tries().end()) continue;
    if (e.size != it->second.size() || e.offset > bytes.size() || e.size > bytes.size() - e.offset)
      return false;
    std::memcpy(bytes.data() + e.offset, it->second.data(), it->second.size());
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  std::string error;
  // libFuzzer learns the checksum from the comparison it sees, so even the bytes as they are may
  // pass it: the tries are put back first in both passes.
  const bool sound = restore_tries(bytes);
  for (int sealed = 0; sealed < 2; ++sealed) {
    if (sealed) {
      if (!sound) break;
      seal_model(bytes);
    }
    auto m = ModelFile::from_bytes(bytes, "fuzz.model", &error);
    if (!m) {
      if (error.find("fuzz.model") == std::string::npos) std::abort();
      continue;
    }
    for (const char* w : {"salam", "ab", "bas", "sa", "3ala", "7abibi", "x"})
      for (const Scored& s : decode_word(*m, w, 5))
        for (char c : s.arabic)
          if (!is_arabic_letter(static_cast<unsigned char>(c))) std::abort();
    lexicon_class(*m, "\xC8\xC7\xD3");
    is_english_word(*m, "the");
    for (uint32_t a = 0; a < m->graphone_count && a < 8; ++a)
      for (uint32_t g = 0; g < m->graphone_count && g < 8; ++g)
        if (!std::isfinite(m->score(a, a, g))) std::abort();
  }
  return 0;
}
