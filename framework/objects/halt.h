// The object layer's ending: a lookup that cannot go on prints its console lines and ends the
// program. No error report is made; the exit status is 1, since the program did not do what
// it was asked.
#pragma once
#include <initializer_list>
#include <string_view>

namespace zb {

// One console line of an ending: its text, and whether it starts a new line (false: it is
// printed on the line of the text before it).
struct HaltLine {
  std::string_view text;
  bool new_line = true;
};

// Prints `lines` on the console and ends the process with status 1
// (platform::process::exit_process, so a test's exit hook runs instead). Never returns.
[[noreturn]] void halt_program(std::initializer_list<HaltLine> lines);

}  // namespace zb
