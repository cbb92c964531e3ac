#include "tools/zbsh/interactive.h"

#include <editline/readline.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <vector>

#include "framework/core/frames.h"
#include "framework/core/functions.h"
#include "framework/core/globals.h"
#include "framework/core/interrupt.h"
#include "framework/core/names.h"
#include "framework/errors/kit.h"
#include "platform/files/files.h"
#include "tools/zbsh/help.h"
#include "tools/zbsh/zbsh.h"

namespace zbsh {
namespace {

constexpr int kHistoryLines = 1000;
constexpr const char* kPrompt = "zb> ";
constexpr const char* kMorePrompt = "... ";
constexpr int kInterruptedStatus = 130;

volatile std::sig_atomic_t ctrl_c = 0;  // Ctrl+C seen since the prompt was last shown
int wake_pipe[2] = {-1, -1};            // Ctrl+C writes a byte here, so that a wait sees it
bool line_dropped = false;              // the key reader ended the line because of Ctrl+C

void on_ctrl_c(int) {
  const int saved = errno;
  ctrl_c = 1;
  zb::request_interrupt();
  if (wake_pipe[1] >= 0) (void)!::write(wake_pipe[1], "", 1);
  errno = saved;
}

// Ctrl+C raises SIGINT, which asks a running evaluation to stop and wakes the key reader.
void catch_ctrl_c() {
  if (wake_pipe[0] < 0 && ::pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) wake_pipe[0] = -1;
  struct sigaction sa {};
  sa.sa_handler = on_ctrl_c;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGINT, &sa, nullptr);
}

// Forgets a Ctrl+C that came while a statement ran or before the prompt was shown.
void forget_ctrl_c() {
  char drain[64];
  if (wake_pipe[0] >= 0)
    while (::read(wake_pipe[0], drain, sizeof drain) > 0) {
    }
  ctrl_c = 0;
  zb::clear_interrupt();
}

// The line editor's key reader. Ctrl+C at the prompt (a SIGINT, or the key itself where the
// editor has the terminal's signal keys off) empties the line being typed and ends it, so that
// the caller sees an empty line and `line_dropped` set. A Ctrl+C that comes once Enter has
// ended the line is left pending, so that it stops the statement the line starts.
int read_key(FILE*) {
  constexpr unsigned char kCtrlC = 0x03;
  for (;;) {
    if (ctrl_c) {
      rl_replace_line("", 0);
      line_dropped = true;
      return '\n';
    }
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wake_pipe[0], POLLIN, 0}};
    if (::poll(fds, wake_pipe[0] >= 0 ? 2 : 1, -1) < 0) {
      if (errno == EINTR) continue;
      return EOF;
    }
    if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    unsigned char c;
    ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n == 1 && c == kCtrlC)
      ctrl_c = 1;
    else if (n == 1)
      return c;
    else if (n == 0 || errno != EINTR)
      return EOF;
  }
}

// The terminal's own settings, and a mode for the time a statement runs: no line mode and no
// echo, so that keys typed ahead (a Ctrl+D among them) wait unchanged for the next prompt
// instead of being cooked by the terminal, while Ctrl+C still raises SIGINT.
class Terminal {
 public:
  Terminal() : ok_(::tcgetattr(STDIN_FILENO, &saved_) == 0) {}
  ~Terminal() { restore(); }
  void running() {
    if (!ok_) return;
    termios t = saved_;
    t.c_lflag &= ~(ICANON | ECHO);
    t.c_lflag |= ISIG;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &t);
  }
  void restore() {
    if (ok_) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
  }

 private:
  termios saved_{};
  bool ok_;
};

// The full report of the last error, for `help report`.
std::string& last_report() {
  static std::string r;
  return r;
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
           "  help            this list, then the functions by area\n"
           "  help NAME       the arguments, result and meaning of the function NAME\n"
           "  help report     the full report of the last error\n"
           "  Ctrl+C          drop the line being typed, or stop the running statement\n"
           "  Ctrl+D          leave\n"
           "A line with an open bracket, string or operator continues on the next one.\n"
           "Tab completes function and global names; Up and Down walk the history.\n"
           "\n" +
           function_list();
  if (zb::equal_upper(name, "REPORT"))
    return last_report().empty() ? "help: no error has been reported yet\n" : last_report();
  const zb::FunctionEntry* f = zb::find_function(name);
  if (!f || !f->fn) return "help: there is no function " + zb::upper(name) + "\n";
  return function_help(*f);
}

int run_interactive(std::ostream& out, const InteractiveOptions& options) {
  go_on_after_errors(true);
  // The short form of an error is its place and message (the pointer); the whole report waits
  // under `help report` unless --full-errors asks for it at once.
  zb::set_message_box(
      [full = options.full_errors](const std::string& title, const std::string& text) {
        std::string report = title + "\n";
        for (size_t i = 0; i < text.size(); ++i)
          if (text[i] != '\r' || i + 1 >= text.size() || text[i + 1] != '\n') report += text[i];
        last_report() = report + "\n";
        if (full) {
          std::fwrite(last_report().data(), 1, last_report().size(), stderr);
          std::fflush(stderr);
        }
      });
  zb::set_interrupt_handler([] {
    std::fputs("Interrupted\n", stderr);
    std::fflush(stderr);
    throw ReportedError{kInterruptedStatus};
  });
  Terminal terminal;
  catch_ctrl_c();
  rl_catch_signals = 0;
  rl_getc_function = read_key;
  const std::string history = history_path();
  if (!history.empty()) {
    // A folder that cannot be made shows later as an unsaved history.
    platform::files::make_folders(history.substr(0, history.rfind('/')), 0700);
    read_history(history.c_str());
  }
  stifle_history(kHistoryLines);
  rl_attempted_completion_function = complete;
  rl_basic_word_break_characters = " \t\n\"'`()[]{},;:=+-*/%<>!#$|";
  out << "zbsh " << version() << ", the ZB framework shell. Type help for the commands, "
      << "Ctrl+D to leave.\n";
  out.flush();
  zb::FrameGuard frame("MAIN");
  std::string statement;
  int first_line = 0, n = 0;
  for (;;) {
    char* raw = readline(statement.empty() ? kPrompt : kMorePrompt);
    if (!raw) break;
    std::string line(raw);
    std::free(raw);
    if (line_dropped) {  // the line, and a statement it continued, are dropped
      line_dropped = false;
      forget_ctrl_c();
      statement.clear();
      continue;
    }
    ++n;
    std::string name;
    if (statement.empty() && help_command(line, name)) {
      remember(line, history);
      out << help_text(name);
      out.flush();
      forget_ctrl_c();  // one that came after Enter was meant for the help
      continue;
    }
    if (statement.empty()) first_line = n;
    statement += statement.empty() ? line : "\n" + line;
    terminal.running();
    try {
      if (run_line(statement, first_line, out, /*show_value=*/true, /*allow_unfinished=*/true) ==
          Outcome::kUnfinished)
        continue;
    } catch (const ReportedError&) {
      forget_failed_run();
    }
    forget_ctrl_c();  // one that came as the statement ended was meant for it
    if (!zb::trim(statement).empty()) remember(statement, history);
    statement.clear();
  }
  terminal.restore();
  zb::set_interrupt_handler({});
  out << "\n";
  out.flush();
  return 0;
}

}  // namespace zbsh
