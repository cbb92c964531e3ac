/*
 * Checks that the trained model opens and that damaged copies are refused with an error naming
 * both the file and the fault. The fixture reads the model's bytes into memory for each test; the
 * refusal test patches or cuts copies of them, writes each copy to a per-process temporary folder
 * and opens it from there, so the trained model itself is not touched.
 */
#include "words/model_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace lomvar::words {
namespace {

namespace fs = std::filesystem;

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class ModelFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("words_model_test_" + std::to_string(getpid()));
    fs::create_directories(dir_);
    good_ = read_all(WORDS_TEST_MODEL);
    // read_all() gives an empty string for a file it cannot open; the fatal failure here then
    // keeps the test body, which patches and cuts these bytes, from running.
    ASSERT_GT(good_.size(), sizeof(ModelHeader));
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string write(const std::string& name, const std::string& bytes) {
    std::string p = (dir_ / name).string();
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  fs::path dir_;
  std::string good_;
};

TEST_F(ModelFileTest, OpensTheTrainedModel) {
  std::string error;
  auto m = ModelFile::open(WORDS_TEST_MODEL, &error);
  ASSERT_TRUE(m) << error;
  EXPECT_GT(m->graphone_count, 10u);
  EXPECT_GT(m->lexicon.num_keys(), 10u);
}

TEST_F(ModelFileTest, RefusesFilesThatDoNotMatchAndNamesThem) {
  std::string wrong_version = good_;
  uint32_t v = kModelVersion + 1;
  std::memcpy(&wrong_version[8], &v, sizeof v);
  std::string bad_magic = good_;
  bad_magic[0] = 'X';
  std::string bad_section = good_;
  uint64_t far = uint64_t{1} << 40;
  // Overwrites `offset` of the first SectionEntry: the header takes 24 bytes and two 4-byte fields
  // precede `offset`, so the patch starts at byte 32. An offset of 2^40 lies far beyond the file's
  // end.
  std::memcpy(&bad_section[sizeof(ModelHeader) + 8], &far, sizeof far);
  struct Case {
    std::string name, bytes, says;
  } cases[] = {
      {"version.model", wrong_version, "version"},
      {"magic.model", bad_magic, "not a model file"},
      {"short.model", good_.substr(0, good_.size() - 8), "truncated"},
      {"tiny.model", "LMV", "too short"},
      {"section.model", bad_section, "outside the file"},
  };
  for (auto& c : cases) {
    std::string path = write(c.name, c.bytes), error;
    EXPECT_FALSE(ModelFile::open(path, &error)) << c.name;
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
  std::string error;
  EXPECT_FALSE(ModelFile::open((dir_ / "missing.model").string(), &error));
  EXPECT_NE(error.find("missing.model"), std::string::npos) << error;
}

}  // namespace
}  // namespace lomvar::words
