// Trace screens of the framework's create operations.
//
// When the global ZB_VISIBLE is true a create operation shows a console screen: colour
// "BG+/RB", clear, cursor home, then each line printed as a line break followed by the text,
// then a wait for any key.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "framework/core/value.h"

namespace zb {

// True when ZB_VISIBLE holds true.
bool tracing();

// Shows the screen with `lines` (only when tracing()).
void trace_screen(const std::vector<std::string>& lines);

// `label` padded with blanks to `width`, then ": ", then `value`.
std::string trace_label(std::string_view label, size_t width, std::string_view value);

// A number right-aligned in 10 characters (other values in their display form, also aligned).
std::string trace_number(const Value& v);

}  // namespace zb
