/*
 * Builds the shell's help texts by joining two sources on the function's name: the framework's
 * help table and the functions registered at run time. One text describes a single function; the
 * other walks the table, wrapping names under area headings.
 */
#include "tools/zbsh/help.h"

#include "framework/core/function_help.h"

namespace zbsh {

std::string function_help(const zb::FunctionEntry& f) {
  const zb::FunctionHelp* h = zb::find_function_help(f.name);
  if (!h) return f.name + "(...): a function defined by the program, not by the framework\n";
  return f.name + std::string(h->signature) + "\n  " + std::string(h->meaning) + ".\n  (" +
         std::string(h->area) + ")\n";
}

std::string function_list() {
  constexpr size_t kWidth = 80;
  std::string out = "Functions (help NAME for one of them):\n";
  std::string_view area;
  std::string line;
  auto flush = [&] {
    if (!line.empty()) out += line + "\n";
    line.clear();
  };
  for (const zb::FunctionHelp& h : zb::function_help_table()) {
    const zb::FunctionEntry* f = zb::find_function(h.name);
    if (!f || !f->fn) continue;  // e.g. the gateway's own, in the shell
    // Pending names belong to the area before, so they are flushed before the new heading.
    if (h.area != area) {
      flush();
      area = h.area;
      out += std::string(area) + ":\n";
    }
    // The 1 is the blank between names: 76 + 1 + 3 is 80 and still fits.
    if (!line.empty() && line.size() + 1 + h.name.size() > kWidth) flush();
    line += line.empty() ? "  " : " ";
    line += h.name;
  }
  flush();
  return out;
}

}  // namespace zbsh
