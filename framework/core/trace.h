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

// `text` with each control character (bytes 0-31 and 127) written as a visible escape: "\n",
// "\r", "\t", or "\x" and two hex digits ("\x1b"). Every other byte, backslashes and the
// letters of the code page included, stays as it is. Text that comes from a peer or a script
// goes through it before it joins a trace line, the error log or the console, so one line stays
// one event and nothing reaches a terminal as a command.
std::string visible(std::string_view text);

// A number right-aligned in 10 characters (other values in their display form, also aligned).
std::string trace_number(const Value& v);

}  // namespace zb
