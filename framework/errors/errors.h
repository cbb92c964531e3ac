// The run-time error handler and the fatal report.
//
// ERRORSYS installs DEFERROR as the process-wide handler. Three kinds of error are answered
// softly (division by zero yields 0; a table open refused by a sharing violation and an append
// that cannot take the table lock set the network-error flag and fail with false); every other
// error is reported: an entry in the HTML error log (errorlog.h), the active calls of generated
// code walked through the step map (stepmap.h), the text shown in the stop box "Runtime Error"
// (kit.h), and the process ended with exit status 1. Main thread only.
#pragma once
#include <string>

#include "framework/core/rterror.h"
#include "framework/core/value.h"

namespace zb {

// ERRORSYS() -> nil: installs DEFERROR as the handler, then initialises the kit's error-log
// settings (logging on, log file name reset to its default through _SETERRORLOGFILE("")).
// Runs once at program start, before the application's initialisation.
Value ERRORSYS(Args args = {});

// The handler: 0 for a division by zero; false (network-error flag set) for an open error 21
// with OS code 32 or an append-lock failure 40 that may default; otherwise writes the report
// and ends the process through show_error (never returns). An error raised while a report is
// being made ends the process at once with status 1, its message on stderr.
Value DEFERROR(const ErrorRecord& error);

// The text of a fatal report: ERRORMESSAGE (zb::error_message) with " (DOS Error n)" when the
// OS code is not 0, two CR LF, "Error Details:" CR LF, then the step-map text of each active
// call from the innermost outwards, up to the first call with no procedure name. Also the
// entry written to the log at `handle` (no log when the handle is not greater than 0).
std::string write_report_entry(const ErrorRecord& error, int handle);

// Releases the kit's resources, closes every open table, shows the stop box "Runtime Error"
// (the full `text` when the detail switch is on or `error` is null, else the one-line message
// of `error`) and ends the process with exit status 1.
[[noreturn]] void show_error(const std::string& text, const ErrorRecord* error);

// SHOWERROR(text) -> never returns: show_error with no error record.
Value SHOWERROR(Args args);

// _LSHOWDETAILERROR([lNew]) -> logical: the detail switch (true at start) as it was before the
// call; a logical argument becomes its new value. (C++ drops the leading underscore, reserved
// there.)
Value LSHOWDETAILERROR(Args args);

// Registers ERRORSYS, SHOWERROR, _LSHOWDETAILERROR, _SETERRORLOGFILE, _SETERRORLOG, NETERR,
// the HTML_ calls and the step-map calls with the function registry.
void register_errors_functions();

}  // namespace zb
