// What people are told about each function the framework registers: its arguments and result,
// one line of meaning, and the area it belongs to. Registering a function takes its signature
// from here, and the shell's `help` reads it, so the two never disagree.
#pragma once
#include <span>
#include <string_view>

namespace zb {

struct FunctionHelp {
  std::string_view name;       // upper-case, as registered
  std::string_view area;       // e.g. "Circuits, branches and resistances"
  std::string_view signature;  // "(address[argument list]) -> value"
  std::string_view meaning;    // one line, no final full stop
};

// The entry for `name` (any letter case), nullptr when the table has none.
const FunctionHelp* find_function_help(std::string_view name);

// Every entry, grouped by area in the order the framework registers them.
std::span<const FunctionHelp> function_help_table();

}  // namespace zb
