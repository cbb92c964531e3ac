// The framework shell: runs a framework program written as lines of expressions.
#pragma once
#include <iosfwd>
#include <string>
#include <vector>

namespace zbsh {

// Starts like a generated program: registers every framework function, installs the error
// handler (ERRORSYS when the framework has it) and runs ZB_ON(). `args` become the global
// array ZBSH_ARGS.
void start(const std::vector<std::string>& args);

// Runs the script read from `in`, printing `?` lines to `out`. Each line runs as a step of the
// procedure MAIN, with the line's number as its line. A run-time error goes to the installed
// handler (which normally ends the process). Returns 0 at the end of the script.
int run(std::istream& in, std::ostream& out);

// Runs one script line (line number `n`); blank lines and // comments do nothing.
void run_line(const std::string& line, int n, std::ostream& out);

}  // namespace zbsh
