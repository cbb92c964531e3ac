/*
 * Builds error records, turns them into one line of text and passes them to a single process-wide
 * handler. A failing operation calls one of the builders and gives the record to raise, which
 * picks the installed handler or, if none is set, the default one. The handler's return value
 * travels back through raise to the operation as its result.
 */
#include "framework/core/rterror.h"

#include <cstdio>

#include "platform/process/process.h"

namespace zb {
namespace {

Value default_handler(const ErrorRecord& e) {
  // A zero divisor is answered with 0 before any message is built, so by default the program
  // carries on silently. Every other code ends the process.
  if (e.gencode == EG_ZERODIV) return Value(0);
  std::string msg = error_message(e);
  if (e.oscode != 0) msg += " (DOS Error " + std::to_string(e.oscode) + ")";
  std::fprintf(stderr, "%s\n", msg.c_str());
  platform::process::exit_process(1);
}

ErrorHandler& handler() {
  // A local static is constructed on first use, so a handler can be installed even during static
  // initialisation.
  static ErrorHandler h;
  return h;
}

}  // namespace

void set_error_handler(ErrorHandler h) { handler() = std::move(h); }

Value raise(const ErrorRecord& error) {
  // An installed handler replaces the default completely, including its zero-divisor rule.
  if (handler()) return handler()(error);
  return default_handler(error);
}

std::string error_message(const ErrorRecord& e) {
  std::string s = e.severity > 1 ? "Error " : "Warning ";
  s += e.subsystem ? *e.subsystem : "???";
  s += e.subcode ? "/" + std::to_string(*e.subcode) : "/???";
  if (e.description) s += "  " + *e.description;
  // Only one of the two is printed, and the file name wins. A bound error for operation x and
  // index 5 has no file name and reads "Error BASE/1132  Bound error: x [5]".
  if (!e.filename.empty())
    s += ": " + e.filename;
  else if (!e.operation.empty())
    s += ": " + e.operation;
  return s;
}

ErrorRecord generic_error(int gencode, int subcode, std::string description,
                          std::string operation) {
  ErrorRecord e;
  e.gencode = gencode;
  e.subcode = subcode;
  e.description = std::move(description);
  e.operation = std::move(operation);
  return e;
}

ErrorRecord arg_error(std::string operation, int subcode, std::string detail) {
  ErrorRecord e = generic_error(EG_ARG, subcode, "Argument error", std::move(operation));
  e.detail = std::move(detail);
  return e;
}

SizeLimits& size_limits() {
  static SizeLimits limits;
  return limits;
}

ErrorRecord size_error(std::string operation) {
  return generic_error(EG_STROVERFLOW, 1209, "Size limit exceeded", std::move(operation));
}

ErrorRecord bound_error(std::string operation, int64_t index) {
  return generic_error(EG_BOUND, 1132, "Bound error",
                       std::move(operation) + " [" + std::to_string(index) + "]");
}

ErrorRecord zero_div_error(std::string operation) {
  ErrorRecord e = generic_error(EG_ZERODIV, 1340, "Zero divisor", std::move(operation));
  // Tells a custom handler that it may substitute a result; the default handler looks at gencode
  // instead.
  e.candefault = true;
  return e;
}

ErrorRecord syntax_error(std::string what) {
  return generic_error(EG_SYNTAX, 1449, "Syntax error", std::move(what));
}

ErrorRecord no_function_error(std::string name) {
  return generic_error(EG_NOFUNC, 1001, "Undefined function", std::move(name));
}

ErrorRecord no_variable_error(std::string name) {
  return generic_error(EG_NOVAR, 1003, "Variable does not exist", std::move(name));
}

}  // namespace zb
