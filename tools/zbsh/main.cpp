// zbsh [-e EXPR]... [FILE | -] [--] [ARGS...]: runs a framework program from FILE, from
// standard input or from the -e lines; with no FILE at a terminal, the interactive shell.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>

#include "framework/core/frames.h"
#include "tools/command_line.h"
#include "tools/zbsh/interactive.h"
#include "tools/zbsh/zbsh.h"

namespace {

constexpr const char* kUsage =
    "usage: zbsh [--full-errors] [-e EXPR]... [FILE | -] [--] [ARGS...]\n";

constexpr const char* kHelp =
    "Runs a framework program written as lines of expressions: from FILE, from standard\n"
    "input (-, or no FILE when standard input is not a terminal) or the lines given with -e.\n"
    "With no FILE at a terminal it is an interactive shell (type help there).\n"
    "\n"
    "  -e EXPR       run the line EXPR (repeatable); no FILE is read, every word after\n"
    "                the options is an argument\n"
    "  --full-errors in the interactive shell, show each error's whole report at once\n"
    "                (by default its place and message; `help report` shows the rest)\n"
    "  -h, --help    show this help and leave\n"
    "  --version     show the version and leave\n"
    "  --            end of the options\n"
    "\n"
    "ARGS are the program's, in the global array ZBSH_ARGS. In a script the first error\n"
    "ends it with status 1 after its report; 2 is a bad command line.\n";

struct CommandLine {
  std::vector<std::string> lines;  // -e
  std::string file;                // "" none, "-" standard input
  std::vector<std::string> args;
  bool full_errors = false;
};

int usage_error(const std::string& why) { return tools::usage_error("zbsh", why, kUsage); }

// Parses argv into `cl`; returns -1 to go on, else the exit status.
int parse(int argc, char** argv, CommandLine& cl) {
  // Outlives the loop: it then indexes the first word that is no option, from which FILE and the
  // arguments are taken.
  int i = 1;
  for (; i < argc; ++i) {
    std::string a = argv[i];
    // Ending the loop here lets FILE itself begin with a dash, as in `zbsh -- -x.zb`.
    if (a == "--") {
      ++i;
      break;
    }
    if (tools::standard_option(a, "zbsh", zbsh::version(), kUsage, kHelp)) return 0;
    if (a == "--full-errors") {
      cl.full_errors = true;
      continue;
    }
    if (a == "-e") {
      // The next word is taken whatever it looks like, so an expression may begin with a minus
      // sign.
      if (i + 1 >= argc) return usage_error("-e needs an expression");
      cl.lines.push_back(argv[++i]);
      continue;
    }
    // A lone "-" passes this test and ends the options as FILE, standard input.
    if (a.size() > 1 && a[0] == '-') return usage_error("unknown option " + a);
    break;
  }
  if (cl.lines.empty() && i < argc) {
    cl.file = argv[i++];
    // One "--" directly after FILE is dropped: `a.zb -- -x` leaves only "-x" as an argument. A
    // "--" further on stays an argument.
    if (i < argc && std::string(argv[i]) == "--") ++i;
  }
  cl.args.assign(argv + i, argv + argc);
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  CommandLine cl;
  if (int status = parse(argc, argv, cl); status >= 0) return status;
  if (!cl.lines.empty()) {
    // Must come before the first run_line, since it registers the functions and installs the error
    // handler that the lines rely on.
    zbsh::start(cl.args, "-e");
    zb::FrameGuard frame("MAIN");
    for (size_t n = 0; n < cl.lines.size(); ++n)
      zbsh::run_line(cl.lines[n], static_cast<int>(n + 1), std::cout);
    return 0;
  }
  // An explicit "-" is a non-empty file name, so even at a terminal it is run as a script, without
  // the interactive shell.
  if (cl.file.empty() && ::isatty(STDIN_FILENO)) {
    zbsh::start(cl.args, "<stdin>");
    return zbsh::run_interactive(std::cout, {.full_errors = cl.full_errors});
  }
  std::ifstream file;
  // Opened before the framework starts, so that a file that cannot be opened ends with status 1
  // and ZB_ON() never runs.
  if (!cl.file.empty() && cl.file != "-") {
    file.open(cl.file, std::ios::binary);
    if (!file) {
      std::cerr << "zbsh: cannot open " << cl.file << ": " << std::strerror(errno) << "\n";
      return 1;
    }
  }
  zbsh::start(cl.args, file.is_open() ? cl.file : "<stdin>");
  // The stream was opened only for a named FILE, so is_open() also tells the script from standard
  // input.
  return zbsh::run(file.is_open() ? static_cast<std::istream&>(file) : std::cin, std::cout);
}
