// Test support: a fresh framework state and run-time errors turned into exceptions.
#pragma once
#include <string>

#include "framework/core/rterror.h"
#include "framework/core/state.h"
#include "framework/framework.h"

namespace zb::testing {

// Thrown by the test error handler for every error that is not soft.
struct RaisedError {
  ErrorRecord record;
  std::string message;
};

// Registers every function, installs a handler that makes division by zero yield 0 and
// throws RaisedError for anything else, and runs ZB_ON.
inline void fresh_state() {
  register_all_functions();
  set_error_handler([](const ErrorRecord& e) -> Value {
    if (e.gencode == EG_ZERODIV) return Value(0);
    throw RaisedError{e, error_message(e)};
  });
  ZB_ON();
}

}  // namespace zb::testing
