// Test support for the data model: a fresh state with one server in the data section, and
// calls by call string.
#pragma once
#include <string>
#include <string_view>

#include "framework/core/eval.h"
#include "framework/core/globals.h"
#include "framework/framework_test_support.h"
#include "platform/console/console.h"

namespace zb::testing {

// Evaluates a call string or expression.
inline Value run(std::string_view text) { return eval(text); }

// The display form of an expression's value.
inline std::string show(std::string_view text) { return eval(text).display(); }

// A fresh state, server "S1" active, flags of the data section (FLAG3 1, FLAG 1, FLAG2 1).
inline void data_section() {
  fresh_state();
  run("ZB_NEWSERVER('S1', 'Slave', '000')");
  set_global("ZB_FLAG3", Value(1));
  set_global("ZB_FLAG", Value(1));
  set_global("ZB_FLAG2", Value(1));
}

// The text of the trace screens shown while running `text` with ZB_VISIBLE true.
inline std::string traced(std::string_view text) {
  set_global("ZB_VISIBLE", Value(true));
  platform::console::begin_capture();
  run(text);
  auto c = platform::console::end_capture();
  set_global("ZB_VISIBLE", Value(false));
  return c.text;
}

}  // namespace zb::testing
