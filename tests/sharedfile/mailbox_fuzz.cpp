// libFuzzer target: arbitrary bytes as the mailbox, read by the table layer and polled by a
// server. Built only with -DZB_FUZZ=ON and clang (see CMakeLists.txt); inputs that crashed it
// are kept in fuzz_inputs/ and replayed by table_bytes_test.cpp in every build.
// (platform/dbf/fuzz_dbf.cpp fuzzes the table reader alone; this one adds the polling pass.)
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "tests/sharedfile/table_bytes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string dir = [] {
    std::string tmpl = "/tmp/zb_fuzz.XXXXXX";
    return std::string(::mkdtemp(tmpl.data()));
  }();
  zb::testing::exercise_table_bytes(std::string_view(reinterpret_cast<const char*>(data), size),
                                    dir);
  return 0;
}
