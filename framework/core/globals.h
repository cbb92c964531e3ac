// The global registry: the framework's named global variables.
//
// Names are compared without regard to letter case. A reference returned for a global stays
// valid for the life of the process (globals are never removed), so a subsystem may keep a
// reference to ZB_SERVERS after ZB_ON. Main thread only.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "framework/core/value.h"

namespace zb {

// The global named `name`, created as nil when it does not exist yet.
Value& global(std::string_view name);

// The global named `name`, or nullptr when it does not exist.
Value* find_global(std::string_view name);

// Creates or assigns the global `name`.
void set_global(std::string_view name, Value value);

// Every global's name (upper case), in no particular order.
std::vector<std::string> global_names();

}  // namespace zb
