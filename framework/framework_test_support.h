// Test support: a fresh state of the whole framework, with run-time errors turned into
// exceptions.
#pragma once
#include "framework/core/core_test_support.h"
#include "framework/framework.h"

namespace zb::testing {

// Registers every function of the framework, installs the test error handler and runs ZB_ON.
inline void fresh_state() {
  register_all_functions();
  raise_errors_as_exceptions();
  ZB_ON();
}

}  // namespace zb::testing
