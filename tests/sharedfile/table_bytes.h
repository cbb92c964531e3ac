// Puts arbitrary bytes in place of the mailbox and works them the way the transport does: the
// table layer reads, walks and appends to them, and a server polls them. Shared by the fuzzer
// (mailbox_fuzz.cpp) and the regression test over the inputs it found (table_bytes_test.cpp).
#pragma once
#include <string>
#include <string_view>

namespace zb::testing {

// Writes `bytes` as `dir`/ZB2.DBF and exercises it. Failures must come back as statuses or
// run-time errors; anything else (a crash, a hang, a sanitizer report) is the fault looked
// for. Returns the number of run-time errors raised.
int exercise_table_bytes(std::string_view bytes, const std::string& dir);

}  // namespace zb::testing
