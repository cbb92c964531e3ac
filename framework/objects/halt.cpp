/*
 * Writes each text with qout or qqout as its flag asks, adds a closing newline, and only then
 * exits with status 1.
 */
#include "framework/objects/halt.h"

#include "platform/console/console.h"
#include "platform/process/process.h"

namespace zb {

void halt_program(std::initializer_list<HaltLine> lines) {
  for (const HaltLine& line : lines) {
    if (line.new_line)
      platform::console::qout(line.text);
    else
      platform::console::qqout(line.text);
  }
  platform::console::qqout("\n");
  platform::process::exit_process(1);
}

}  // namespace zb
