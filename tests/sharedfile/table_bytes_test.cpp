// Replays the inputs kept in fuzz_inputs/ (seeds and every input that once crashed the fuzzer)
// through the table layer and the polling pass.
#include "tests/sharedfile/table_bytes.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

TEST(TableBytes, KeptInputsEndInStatusesOrRunTimeErrors) {
  const char* src = std::getenv("ZB_SOURCE");
  const std::string folder =
      std::string(src ? src : ZB_SOURCE_DIR) + "/tests/sharedfile/fuzz_inputs";
  std::vector<std::string> names;
  if (DIR* d = ::opendir(folder.c_str())) {
    while (const dirent* e = ::readdir(d))
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    ::closedir(d);
  }
  ASSERT_FALSE(names.empty()) << "no inputs in " << folder;
  std::string tmpl = std::string(::testing::TempDir()) + "zb_bytes.XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    std::ifstream in(folder + "/" + name, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const int errors = zb::testing::exercise_table_bytes(bytes.str(), tmpl);
    // Inputs named valid-* are well-formed mailboxes: they poll without any error.
    if (name.rfind("valid-", 0) == 0) {
      EXPECT_EQ(errors, 0);
    }
  }
  std::system(("rm -rf '" + tmpl + "'").c_str());
}

}  // namespace
