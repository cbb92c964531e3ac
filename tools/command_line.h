// What the command lines of the tools share: the standard options and the usage error.
#pragma once
#include <cstdio>
#include <string>
#include <string_view>

namespace tools {

// Handles -h/--help (prints `usage` and `help`) and --version (prints "`program` `version`") on
// standard output; returns true when `arg` was one of them, the tool then ends with status 0.
inline bool standard_option(std::string_view arg, const char* program, const char* version,
                            const char* usage, const char* help) {
  if (arg == "-h" || arg == "--help") {
    std::fputs(usage, stdout);
    std::fputs(help, stdout);
    return true;
  }
  if (arg != "--version") return false;
  std::printf("%s %s\n", program, version);
  return true;
}

// Prints "`program`: `why`", the usage and where help is on standard error; returns 2, the
// status of a bad command line.
inline int usage_error(const char* program, const std::string& why, const char* usage) {
  std::fprintf(stderr, "%s: %s\n%sTry '%s --help'.\n", program, why.c_str(), usage, program);
  return 2;
}

}  // namespace tools
