// Run-time errors: the error record and the one raise function.
//
// A run-time error is handed to the installed handler at the point of failure. The handler
// either returns a value (the failing operation continues with it) or reports and ends the
// process. Raising never unwinds past a soft error. Until a program installs its own handler
// the default one prints the one-line message to stderr and ends the process with status 1.
#pragma once
#include <functional>
#include <optional>
#include <string>

#include "framework/core/value.h"

namespace zb {

// Generic error codes of the dBase family.
enum GenCode : int {
  EG_ARG = 1,          // argument error
  EG_BOUND = 2,        // bound error
  EG_STROVERFLOW = 3,  // a string or array would grow past its size limit
  EG_ZERODIV = 5,      // division by zero
  EG_SYNTAX = 7,       // syntax error
  EG_NOFUNC = 12,      // no such function
  EG_NOVAR = 14,       // no such variable
  EG_OPEN = 21,        // open error
  EG_APPENDLOCK = 40   // append-lock failure
};

// The error record the handler receives. Absent optional fields print as "???".
struct ErrorRecord {
  int gencode = 0;
  int oscode = 0;           // operating-system code, 0 = none (32 = sharing violation)
  bool candefault = false;  // the operation may continue with a default result
  int severity = 2;         // 1 warning, greater than 1 error
  std::optional<std::string> subsystem = std::string("BASE");
  std::optional<int> subcode;
  std::optional<std::string> description;
  std::string filename;
  std::string operation;
  // For people reading a tool's output, never part of the message or the report: what the
  // operation expects and what it got ("+ expects two numbers ...; got string and number").
  std::string detail;
};

using ErrorHandler = std::function<Value(const ErrorRecord&)>;

// Installs the process-wide handler; an empty handler restores the default one.
void set_error_handler(ErrorHandler handler);

// Hands `error` to the installed handler and returns what the handler returns (for a soft
// error), or does not return at all (the handler ended the process).
Value raise(const ErrorRecord& error);

// The one-line message: "Error BASE/1081  Argument error: +".
std::string error_message(const ErrorRecord& error);

// Record builders for the evaluator's and the framework's common errors.
ErrorRecord arg_error(std::string operation, int subcode = 1081, std::string detail = {});
ErrorRecord bound_error(std::string operation, int64_t index);
ErrorRecord zero_div_error(std::string operation);

// Largest string (bytes) and array (elements) that any operation builds. Every operation that
// would build a larger one raises size_error instead. Tests may lower them; main thread only.
struct SizeLimits {
  size_t string_bytes = 256 * 1024 * 1024;
  size_t array_items = 16 * 1024 * 1024;
};
SizeLimits& size_limits();
ErrorRecord size_error(std::string operation);
ErrorRecord syntax_error(std::string what);
ErrorRecord no_function_error(std::string name);
ErrorRecord no_variable_error(std::string name);
ErrorRecord generic_error(int gencode, int subcode, std::string description, std::string operation);

}  // namespace zb
