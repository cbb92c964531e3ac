// The framework shell: runs a framework program written as lines of expressions.
#pragma once
#include <iosfwd>
#include <string>
#include <vector>

namespace zbsh {

// The version, e.g. "1.0.0".
const char* version();

// Starts like a generated program: registers every framework function, installs the error
// handler (ERRORSYS when the framework has it) and runs ZB_ON(). `args` become the global
// array ZBSH_ARGS. Errors that end the program are followed on standard error by where they
// happened (see pointer.h), in the script named `script_name` ("script.zb", "<stdin>", "-e").
void start(const std::vector<std::string>& args, const std::string& script_name);

// Thrown out of the error report's end when the shell goes on after errors.
struct ReportedError {
  int code;
};

// With `on`, an error that the handler reports no longer ends the process: after the report
// and the pointer, ReportedError is thrown out of the failing statement. Off at start.
void go_on_after_errors(bool on);

// After catching ReportedError: forgets what the failed statement left behind.
void forget_failed_run();

// Runs the script read from `in`, printing `?` lines to `out`. Each line runs as a step of the
// procedure MAIN, with the line's number as its line. A run-time error goes to the installed
// handler (which normally ends the process). Returns 0 at the end of the script.
int run(std::istream& in, std::ostream& out);

// How a statement ended when it could not be run: unfinished (an open bracket or string, or
// an operator still waiting for its operand) or run.
enum class Outcome { kRan, kUnfinished };

// Runs one statement that begins on script line `n`; blank lines and // comments do nothing.
// `text` may hold several lines joined by "\n" (the interactive shell's continued lines).
// With `show_value`, an expression that is not an assignment prints its value as `?` would,
// unless it is NIL. With `allow_unfinished`, a statement that stops at the end of its text
// is not run and kUnfinished is returned; otherwise it is a syntax error.
Outcome run_line(const std::string& text, int n, std::ostream& out, bool show_value = false,
                 bool allow_unfinished = false);

}  // namespace zbsh
