/*
 * Collects lines from the line editor into one statement until run_line stops calling it
 * unfinished, then runs, remembers and clears it. Help commands are picked out before the
 * evaluator sees them, and only while no statement is pending. A failing statement comes back as
 * ReportedError after its report, and the loop drops the leftovers and prompts again. Completion
 * runs through callbacks that share one static candidate list.
 */
#include "tools/zbsh/interactive.h"

#include <editline/readline.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <vector>

#include "framework/core/frames.h"
#include "framework/core/functions.h"
#include "framework/core/globals.h"
#include "framework/core/names.h"
#include "tools/zbsh/zbsh.h"

namespace zbsh {
namespace {

constexpr int kHistoryLines = 1000;
constexpr const char* kPrompt = "zb> ";
constexpr const char* kMorePrompt = "... ";

// Makes every missing folder of `path`'s folder; failures show later as an unsaved history.
void make_parent_folders(const std::string& path) {
  // The search starts at 1 so that the leading slash of an absolute path does not yield an empty
  // folder name. For /home/u/x/history it tries /home, /home/u and /home/u/x; a folder that exists
  // just makes mkdir fail.
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1))
    ::mkdir(path.substr(0, slash).c_str(), 0700);
}

// The completion candidates of the word being completed, computed once per Tab.
std::vector<std::string>& candidates() {
  static std::vector<std::string> c;
  return c;
}

// The line editor calls this with state 0 for a new word and then with other states until it gets
// null, so the list is built once and `next` walks it between calls.
char* next_candidate(const char* word, int state) {
  static size_t next = 0;
  if (state == 0) {
    next = 0;
    candidates().clear();
    std::string prefix = zb::upper(word);
    // The elements of a braced list are const, so `names` has to be a copy for its strings to be
    // moved out.
    for (auto names : {zb::function_names(), zb::global_names()})
      for (std::string& n : names)
        if (n.starts_with(prefix)) candidates().push_back(std::move(n));
    // unique removes only neighbours, so the sort must come first; a name that is both a function
    // and a global is then offered once.
    std::sort(candidates().begin(), candidates().end());
    candidates().erase(std::unique(candidates().begin(), candidates().end()), candidates().end());
  }
  if (next >= candidates().size()) return nullptr;
  // The line editor frees each match with free, so it must get a malloc copy and not a pointer
  // into the list.
  return ::strdup(candidates()[next++].c_str());
}

char** complete(const char* word, int, int) {
  rl_attempted_completion_over = 1;  // no file names
  return rl_completion_matches(word, next_candidate);
}

// `help` or `help NAME`: the name, or nullopt-like false when `line` is no help command.
bool help_command(std::string_view line, std::string& name) {
  line = zb::trim(line);
  if (line.size() < 4 || !zb::equal_upper(line.substr(0, 4), "HELP")) return false;
  std::string_view rest = line.substr(4);
  // HELP must end as a word: HELPER and help(x) are left to the evaluator.
  if (!rest.empty() && rest.front() != ' ' && rest.front() != '\t') return false;
  while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
  // A blank or bracket in the rest marks an expression: `help := 5` leaves ":= 5" and is
  // evaluated.
  if (rest.find_first_of(" \t()") != std::string_view::npos) return false;
  name = std::string(rest);
  return true;
}

void remember(const std::string& statement, const std::string& file) {
  std::string one_line = statement;
  std::replace(one_line.begin(), one_line.end(), '\n', ' ');
  add_history(one_line.c_str());
  // The file is written after every entry, so a session that is killed keeps its history.
  if (!file.empty()) write_history(file.c_str());
}

}  // namespace

std::string history_path() {
  const char* state = std::getenv("XDG_STATE_HOME");
  // A relative XDG_STATE_HOME is ignored and HOME is tried instead.
  if (state && *state == '/') return std::string(state) + "/zbsh/history";
  const char* home = std::getenv("HOME");
  if (home && *home) return std::string(home) + "/.local/state/zbsh/history";
  return {};
}

std::string help_text(const std::string& name) {
  if (name.empty())
    return "Commands:\n"
           "  EXPR            evaluate EXPR; its value is shown unless it is NIL\n"
           "  NAME := EXPR    assign the global NAME\n"
           "  ? EXPR, ...     print the values, separated by blanks\n"
           "  // text         a comment\n"
           "  help            this list\n"
           "  help NAME       the arguments of the function NAME\n"
           "  Ctrl+D          leave\n"
           "A line with an open bracket, string or operator continues on the next one.\n"
           "Tab completes function and global names; Up and Down walk the history.\n";
  const zb::FunctionEntry* f = zb::find_function(name);
  if (!f || !f->fn) return "help: there is no function " + zb::upper(name) + "\n";
  if (f->signature.empty())
    return f->name + "(...): its arguments are not recorded; see the framework's headers\n";
  return f->name + f->signature + "\n";
}

int run_interactive(std::ostream& out) {
  // Must be on before the first statement runs, or its error would end the process. The caller has
  // already called start.
  go_on_after_errors(true);
  const std::string history = history_path();
  if (!history.empty()) {
    make_parent_folders(history);
    read_history(history.c_str());
  }
  stifle_history(kHistoryLines);
  rl_attempted_completion_function = complete;
  // Characters outside this list stay part of the word: in `x:=le` only `le` is completed, while a
  // name with an underscore is completed whole.
  rl_basic_word_break_characters = " \t\n\"'`()[]{},;:=+-*/%<>!#$|";
  out << "zbsh " << version() << ", the ZB framework shell. Type help for the commands, "
      << "Ctrl+D to leave.\n";
  out.flush();
  zb::FrameGuard frame("MAIN");
  std::string statement;
  int first_line = 0, n = 0;
  while (char* raw = readline(statement.empty() ? kPrompt : kMorePrompt)) {
    std::string line(raw);
    std::free(raw);
    ++n;
    std::string name;
    // Inside an unfinished statement a line reading `help` is part of the expression.
    if (statement.empty() && help_command(line, name)) {
      remember(line, history);
      out << help_text(name);
      out.flush();
      continue;
    }
    if (statement.empty()) first_line = n;
    statement += statement.empty() ? line : "\n" + line;
    try {
      // An unfinished statement stays in the buffer, which brings up the second prompt; the next
      // line is appended and the whole text parsed again.
      if (run_line(statement, first_line, out, /*show_value=*/true, /*allow_unfinished=*/true) ==
          Outcome::kUnfinished)
        continue;
    } catch (const ReportedError&) {
      // The failed statement is still remembered below, so it can be recalled and corrected.
      forget_failed_run();
    }
    if (!zb::trim(statement).empty()) remember(statement, history);
    statement.clear();
  }
  out << "\n";
  out.flush();
  return 0;
}

}  // namespace zbsh
