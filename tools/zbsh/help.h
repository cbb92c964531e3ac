// The shell's help on functions: `help NAME` and the list by area that `help` ends with.
#pragma once
#include <string>

#include "framework/core/functions.h"

namespace zbsh {

// "NAME(arguments) -> result", the line of meaning and the area; for a function a script
// defined, that it was defined so.
std::string function_help(const zb::FunctionEntry& f);

// Every documented function that is registered, by area, names wrapped to 80 columns.
std::string function_list();

}  // namespace zbsh
