#include "words/model_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "words/arabic.h"
#include "words/decoder.h"
#include "words/model_writer.h"

namespace lomvar::words {
namespace {

namespace fs = std::filesystem;

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A hand-made model of five graphones: the marks, a -> ا, b -> ب, s -> س. Its n-gram is a proper
// back-off model, so that the probabilities after every history sum to 1:
//   unigrams P1 = {<s> .05, </s> .25, a .30, b .20, s .20};
//   after a: P(b|a) = .5, P(</s>|a) = .3, the rest (.2) backs off to P1 over {<s>, a, s};
//   after (b, a): P(s|b a) = .6, the rest (.4) backs off to P(.|a) over everything but s.
constexpr uint32_t kA = 2, kB = 3, kS = 4;
constexpr double kP1[] = {0.05, 0.25, 0.30, 0.20, 0.20};
const double kBackoffA = 0.2 / (kP1[0] + kP1[kA] + kP1[kS]);
const double kBackoffBA = 0.4 / (1 - kBackoffA * kP1[kS]);

ModelContent tiny_model() {
  ModelContent c;
  c.graphones = {Graphone{}, Graphone{}, make_graphone("a", "\xC7"), make_graphone("b", "\xC8"),
                 make_graphone("s", "\xD3")};
  for (double p : kP1) c.unigrams.push_back({static_cast<float>(std::log10(p)), 0.0f});
  c.unigrams[kA].backoff = static_cast<float>(std::log10(kBackoffA));
  c.ngrams[ngram_key(2, 0, kA, kB)] = {static_cast<float>(std::log10(0.5)), 0.0f};
  c.ngrams[ngram_key(2, 0, kA, kEndMark)] = {static_cast<float>(std::log10(0.3)), 0.0f};
  c.ngrams[ngram_key(2, 0, kB, kA)] = {kNoProb, static_cast<float>(std::log10(kBackoffBA))};
  c.ngrams[ngram_key(3, kB, kA, kS)] = {static_cast<float>(std::log10(0.6)), 0.0f};
  c.lexicon["\xC8\xC7\xD3"] = 2 | kFromDialectList;  // باس
  c.spellings["bas"]["\xC8\xC7\xD3"] = 1;
  c.english = {"the"};
  c.weights.beam = 8;
  return c;
}

std::string model_bytes(const ModelContent& c) {
  ModelWriter w;
  w.add_model(c);
  return w.finish();
}

class ModelFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("words_model_test_" + std::to_string(getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string write(const std::string& name, const std::string& bytes) {
    std::string p = (dir_ / name).string();
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
    return p;
  }
  // Opens `bytes` as a file; the error when refused, "" when it opens.
  std::string refusal(const std::string& name, const std::string& bytes) {
    std::string path = write(name, bytes), error;
    auto m = ModelFile::open(path, &error);
    return m ? "" : error;
  }
  fs::path dir_;
};

TEST_F(ModelFileTest, OpensTheTrainedAndTheHandMadeModel) {
  std::string error;
  auto m = ModelFile::open(WORDS_TEST_MODEL, &error);
  ASSERT_TRUE(m) << error;
  EXPECT_GT(m->graphone_count, 10u);
  EXPECT_GT(m->lexicon.num_keys(), 10u);
  auto tiny = ModelFile::open(write("tiny.model", model_bytes(tiny_model())), &error);
  ASSERT_TRUE(tiny) << error;
  EXPECT_EQ(tiny->graphone_count, 5u);
  EXPECT_EQ(lexicon_class(*tiny, "\xC8\xC7\xD3"), 2);
  EXPECT_TRUE(is_english_word(*tiny, "the"));
}

TEST_F(ModelFileTest, BackOffArithmetic) {
  std::string error;
  auto m = ModelFile::from_bytes(model_bytes(tiny_model()), "tiny", &error);
  ASSERT_TRUE(m) << error;
  struct Case {
    uint32_t a, b, g;
    double p;
    const char* what;
  } cases[] = {
      {kB, kA, kS, 0.6, "trigram hit"},
      {kB, kA, kB, kBackoffBA * 0.5, "trigram backs off to the bigram"},
      {kB, kA, kStartMark, kBackoffBA * kBackoffA * kP1[0], "both back off to the unigram"},
      {kStartMark, kA, kB, 0.5, "bigram hit, context without back-off"},
      {kStartMark, kA, kS, kBackoffA * kP1[kS], "bigram backs off to the unigram"},
      {kStartMark, kS, kA, kP1[kA], "a history with no bigram"},
  };
  for (auto& c : cases) {
    EXPECT_NEAR(m->score(c.a, c.b, c.g), std::log10(c.p), 1e-5) << c.what;
    EXPECT_EQ(m->score(c.a, c.b, c.g), m->prob(m->history(c.a, c.b), c.g)) << c.what;
  }
  // The probabilities after any history sum to 1.
  for (uint32_t a = 0; a < m->graphone_count; ++a)
    for (uint32_t b = 0; b < m->graphone_count; ++b) {
      double sum = 0;
      for (uint32_t g = 0; g < m->graphone_count; ++g) sum += std::pow(10.0, m->score(a, b, g));
      EXPECT_NEAR(sum, 1.0, 1e-5) << a << " " << b;
    }
  // The search scores a path with the same arithmetic: "ab" has one path, <s> a b </s>.
  auto cands = decode_word(*m, "ab", 3);
  ASSERT_EQ(cands.size(), 1u);
  EXPECT_EQ(cands[0].arabic, "\xC7\xC8");
  EXPECT_NEAR(cands[0].score,
              m->score(kStartMark, kStartMark, kA) + m->score(kStartMark, kA, kB) +
                  m->score(kA, kB, kEndMark),
              1e-5);
}

TEST_F(ModelFileTest, TrainedModelIsNormalised) {
  // The trainer's smoothing gives every history a distribution: check those of the histories
  // that words start with.
  std::string error;
  auto m = ModelFile::open(WORDS_TEST_MODEL, &error);
  ASSERT_TRUE(m) << error;
  for (uint32_t b : {kStartMark, 2u, m->graphone_count / 2, m->graphone_count - 1}) {
    double sum = 0;
    for (uint32_t g = 0; g < m->graphone_count; ++g)
      sum += std::pow(10.0, m->score(kStartMark, b, g));
    EXPECT_NEAR(sum, 1.0, 1e-3) << b;
  }
}

TEST_F(ModelFileTest, RefusesEveryDamagedCopyOfTheModelAndNamesIt) {
  // 10 cuts, an empty file, 100 single-bit flips and 8 zeroed 4 KB blocks of the real model.
  const std::string good = read_all(WORDS_MODEL);
  ASSERT_GT(good.size(), 1u << 20);
  ASSERT_EQ(refusal("good.model", good), "");
  std::vector<std::pair<std::string, std::string>> copies;  // what, bytes
  for (size_t cut : {size_t{1}, size_t{8}, sizeof(ModelHeader) - 1, sizeof(ModelHeader),
                     sizeof(ModelHeader) + 24, size_t{4096}, good.size() / 3, good.size() / 2,
                     good.size() - 4096, good.size() - 1})
    copies.emplace_back("cut at " + std::to_string(cut), good.substr(0, cut));
  copies.emplace_back("empty", "");
  std::mt19937_64 rng(25);
  for (int i = 0; i < 100; ++i) {
    // A third of the flips in the header and section table, the rest anywhere.
    size_t at = i % 3 == 0 ? rng() % 512 : rng() % good.size();
    std::string bytes = good;
    bytes[at] = static_cast<char>(bytes[at] ^ (1 << (rng() % 8)));
    copies.emplace_back("bit flipped at " + std::to_string(at), bytes);
  }
  for (int i = 0; i < 8; ++i) {
    size_t at = (good.size() / 8) * static_cast<size_t>(i) / 4096 * 4096;
    std::string bytes = good;
    std::memset(bytes.data() + at, 0, std::min<size_t>(4096, bytes.size() - at));
    if (bytes == good) continue;  // already zeros there: no damage to find
    copies.emplace_back("4 KB zeroed at " + std::to_string(at), bytes);
  }
  ASSERT_GE(copies.size(), 118u);
  size_t refused = 0;
  std::string path = (dir_ / "damaged.model").string();
  for (auto& [what, bytes] : copies) {
    std::string error = refusal("damaged.model", bytes);
    EXPECT_NE(error.find(path), std::string::npos) << what << ": " << error;
    refused += !error.empty();
  }
  EXPECT_EQ(refused, copies.size());
}

TEST_F(ModelFileTest, RefusesTablesThatASoundChecksumDoesNotMakeSound) {
  // Each model is sealed (right checksum) but holds what the converter cannot rely on.
  auto edit = [](auto change) {
    ModelContent c = tiny_model();
    change(c);
    return model_bytes(c);
  };
  const std::string good = model_bytes(tiny_model());
  // Writes `n` bytes at `at` of a section of the good model and seals it again.
  auto patch = [&](Section s, size_t at, const void* bytes, size_t n) {
    std::string b = good;
    ModelHeader h;
    std::memcpy(&h, b.data(), sizeof h);
    for (uint32_t i = 0; i < h.section_count; ++i) {
      SectionEntry e;
      std::memcpy(&e, b.data() + sizeof h + i * sizeof e, sizeof e);
      if (e.id == static_cast<uint32_t>(s)) std::memcpy(b.data() + e.offset + at, bytes, n);
    }
    seal_model(b);
    return b;
  };
  std::string error;
  auto m = ModelFile::from_bytes(good, "tiny", &error);
  ASSERT_TRUE(m) << error;
  // Every free slot of the hash tables taken (by copies of an entry they hold).
  std::string full_ngrams(m->section(Section::kNgrams)),
      full_chunks(m->section(Section::kChunkIndex));
  {
    NgramSlot any{};
    ChunkSlot first{};
    for (uint64_t i = 0; i <= m->ngram_mask; ++i)
      if (m->ngrams[i].key != 0) any = m->ngrams[i];
    for (uint32_t i = 0; i <= m->chunk_mask; ++i)
      if (m->chunks[i].key != 0) first = m->chunks[i];
    for (uint64_t i = 0; i <= m->ngram_mask; ++i)
      if (m->ngrams[i].key == 0) std::memcpy(&full_ngrams[i * sizeof any], &any, sizeof any);
    for (uint32_t i = 0; i <= m->chunk_mask; ++i)
      if (m->chunks[i].key == 0) std::memcpy(&full_chunks[i * sizeof first], &first, sizeof first);
  }
  // A chunk entry moved one slot on, where a lookup stops before it.
  std::string moved_chunk(m->section(Section::kChunkIndex));
  for (uint32_t i = 0; i <= m->chunk_mask; ++i) {
    uint32_t next = (i + 1) & m->chunk_mask;
    if (m->chunks[i].key != 0 && m->chunks[next].key == 0 &&
        m->find_chunk(m->chunks[i].key) == &m->chunks[i] &&
        (static_cast<uint32_t>(slot_hash(m->chunks[i].key)) & m->chunk_mask) == i) {
      std::memcpy(&moved_chunk[next * sizeof(ChunkSlot)], &m->chunks[i], sizeof(ChunkSlot));
      std::memset(&moved_chunk[i * sizeof(ChunkSlot)], 0, sizeof(ChunkSlot));
      break;
    }
  }
  // Two sections on the same bytes.
  std::string overlapping = good;
  {
    ModelHeader h;
    std::memcpy(&h, overlapping.data(), sizeof h);
    uint64_t index_offset = 0;
    for (uint32_t i = 0; i < h.section_count; ++i) {
      SectionEntry e;
      std::memcpy(&e, overlapping.data() + sizeof h + i * sizeof e, sizeof e);
      if (e.id == static_cast<uint32_t>(Section::kSpellingIndex)) index_offset = e.offset;
      if (e.id == static_cast<uint32_t>(Section::kSpellingTargets)) {
        e.offset = index_offset;
        std::memcpy(overlapping.data() + sizeof h + i * sizeof e, &e, sizeof e);
      }
    }
    seal_model(overlapping);
  }
  const uint32_t one = 1, many = 1000;
  std::string twice;
  {
    ModelWriter w;
    w.add_model(tiny_model());
    w.add(Section::kEnglish, "");
    twice = w.finish();
  }
  struct Case {
    std::string what, bytes, says;
  } cases[] = {
      {"lexicon class 0",
       edit([](ModelContent& c) { c.lexicon.begin()->second = kFromDialectList; }), "class 0"},
      {"lexicon class 9", edit([](ModelContent& c) { c.lexicon.begin()->second = 9; }), "class 9"},
      {"arabic_len 9", edit([](ModelContent& c) { c.graphones[kB].arabic_len = 9; }), "graphone 3"},
      {"latin_len 0", edit([](ModelContent& c) { c.graphones[kS].latin_len = 0; }), "graphone 4"},
      {"not a letter", edit([](ModelContent& c) { c.graphones[kA].arabic[0] = 'x'; }),
       "graphone 2"},
      {"unsorted", edit([](ModelContent& c) { std::swap(c.graphones[kA], c.graphones[kS]); }),
       "graphone"},
      {"unknown graphone", edit([](ModelContent& c) {
         c.ngrams[ngram_key(3, 9, kA, kB)] = {-1.0f, 0.0f};
       }),
       "n-gram entry"},
      {"not a probability", edit([](ModelContent& c) {
         c.ngrams[ngram_key(2, 0, kS, kA)] = {NAN, 0.0f};
       }),
       "n-gram entry"},
      {"unigram count", edit([](ModelContent& c) { c.unigrams.pop_back(); }), "unigram table"},
      {"no beam", edit([](ModelContent& c) { c.weights.beam = 0; }), "beam"},
      {"full n-gram table", patch(Section::kNgrams, 0, full_ngrams.data(), full_ngrams.size()),
       "full n-gram table"},
      {"full chunk index", patch(Section::kChunkIndex, 0, full_chunks.data(), full_chunks.size()),
       "full chunk index"},
      {"chunk entry out of place",
       patch(Section::kChunkIndex, 0, moved_chunk.data(), moved_chunk.size()), "no lookup finds"},
      {"spelling index not from 0", patch(Section::kSpellingIndex, 0, &one, 4), "spelling index"},
      {"spelling index past the targets", patch(Section::kSpellingIndex, 4, &many, 4),
       "spelling index"},
      {"section twice", twice, "twice"},
      {"sections overlap", overlapping, "overlap"},
  };
  for (auto& c : cases) {
    error.clear();
    EXPECT_FALSE(ModelFile::from_bytes(c.bytes, "edited.model", &error)) << c.what;
    EXPECT_NE(error.find("edited.model"), std::string::npos) << c.what << ": " << error;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.what << ": " << error;
  }
  // A model with the required tables only (no tries, no spellings) opens and answers.
  {
    ModelContent c = tiny_model();
    std::vector<ChunkSlot> chunks = build_chunk_index(c.graphones);
    std::vector<NgramSlot> ngrams = build_ngram_table(c.ngrams);
    ModelWriter bare;
    bare.add(Section::kGraphones, c.graphones.data(), c.graphones.size() * sizeof(Graphone));
    bare.add(Section::kChunkIndex, chunks.data(), chunks.size() * sizeof(ChunkSlot));
    bare.add(Section::kUnigrams, c.unigrams.data(), c.unigrams.size() * sizeof(NgramValue));
    bare.add(Section::kNgrams, ngrams.data(), ngrams.size() * sizeof(NgramSlot));
    bare.add(Section::kWeights, &c.weights, sizeof c.weights);
    auto m = ModelFile::from_bytes(bare.finish(), "bare.model", &error);
    ASSERT_TRUE(m) << error;
    EXPECT_EQ(lexicon_class(*m, "\xC8\xC7\xD3"), 0);
    EXPECT_FALSE(is_english_word(*m, "the"));
    EXPECT_EQ(decode_word(*m, "bas", 3).size(), 1u);
  }
  // An optional section of a later part is no damage.
  ModelWriter w;
  w.add_model(tiny_model());
  w.add(25, "context model");
  auto later = ModelFile::from_bytes(w.finish(), "later.model", &error);
  ASSERT_TRUE(later) << error;
  EXPECT_EQ(later->section(25), "context model");
}

TEST_F(ModelFileTest, OpensRegularFilesOnlyAndNeverBlocks) {
  std::string fifo = (dir_ / "fifo.model").string(), error;
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(ModelFile::open(fifo, &error));  // returns at once: no writer is waited for
  EXPECT_NE(error.find("fifo.model is not a regular file"), std::string::npos) << error;
  EXPECT_FALSE(ModelFile::open("/dev/null", &error));
  EXPECT_NE(error.find("/dev/null is not a regular file"), std::string::npos) << error;
  EXPECT_FALSE(ModelFile::open(dir_.string(), &error));
  EXPECT_NE(error.find(dir_.string()), std::string::npos) << error;
  EXPECT_FALSE(ModelFile::open((dir_ / "missing.model").string(), &error));
  EXPECT_NE(error.find("missing.model"), std::string::npos) << error;
}

TEST_F(ModelFileTest, WriterReplacesTheModelAndKeepsAMappedOneReadable) {
  std::string path = (dir_ / "words.model").string(), error;
  ModelWriter w;
  w.add_model(tiny_model());
  ASSERT_TRUE(w.write(path, &error)) << error;
  auto first = ModelFile::open(path, &error);
  ASSERT_TRUE(first) << error;
  ModelContent bigger = tiny_model();
  bigger.english.push_back("meeting");
  ModelWriter w2;
  w2.add_model(bigger);
  ASSERT_TRUE(w2.write(path, &error)) << error;
  // The first mapping still reads its own file (a rewrite in place would cut it under it).
  EXPECT_FALSE(is_english_word(*first, "meeting"));
  EXPECT_EQ(first->score(kB, kA, kS), static_cast<float>(std::log10(0.6)));
  auto second = ModelFile::open(path, &error);
  ASSERT_TRUE(second) << error;
  EXPECT_TRUE(is_english_word(*second, "meeting"));
  size_t files = 0;
  for (auto& e : fs::directory_iterator(dir_)) files += e.is_regular_file();
  EXPECT_EQ(files, 1u);  // no new file left beside it
  // A file written but never marked complete is refused.
  std::string bytes = w.finish();
  std::memset(bytes.data() + offsetof(ModelHeader, complete), 0, 4);
  EXPECT_NE(refusal("incomplete.model", bytes).find("not written completely"), std::string::npos);
  // An older version is refused by its number.
  uint32_t v = 1;
  std::memcpy(bytes.data() + offsetof(ModelHeader, version), &v, 4);
  EXPECT_NE(refusal("v1.model", bytes).find("version 1"), std::string::npos);
  EXPECT_NE(refusal("tiny.model", "LMV").find("too short"), std::string::npos);
}

}  // namespace
}  // namespace lomvar::words
