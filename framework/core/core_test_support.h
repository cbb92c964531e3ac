// Test support for the core: run-time errors turned into exceptions and a fresh core state.
#pragma once
#include <string>

#include "framework/core/core.h"
#include "framework/core/rterror.h"
#include "framework/core/state.h"

namespace zb::testing {

// Thrown by the test error handler for every error that is not soft.
struct RaisedError {
  ErrorRecord record;
  std::string message;
};

// Installs a handler that makes division by zero yield 0 and throws RaisedError for anything
// else.
inline void raise_errors_as_exceptions() {
  set_error_handler([](const ErrorRecord& e) -> Value {
    if (e.gencode == EG_ZERODIV) return Value(0);
    throw RaisedError{e, error_message(e)};
  });
}

// Registers the core's functions, installs the test error handler and runs ZB_ON.
inline void fresh_core_state() {
  register_core_functions();
  raise_errors_as_exceptions();
  ZB_ON();
}

}  // namespace zb::testing
