// The interactive shell: a banner, the prompt "zb> " ("... " while a statement is unfinished),
// line editing and history (kept in $XDG_STATE_HOME/zbsh/history, by default
// ~/.local/state/zbsh/history), Tab completion of function and global names, the commands
// `help` and `help NAME`, values of expressions shown, and errors reported without ending the
// session. Main thread only.
#pragma once
#include <iosfwd>
#include <string>

namespace zbsh {

struct InteractiveOptions {
  bool full_errors = false;  // show an error's whole report at once, as a script does
};

// Runs the shell on the terminal until Ctrl+D. Ctrl+C drops the line being typed or stops the
// running statement; an error shows its place and message (the whole report under
// `help report`, or at once with `full_errors`). Returns the exit status (0).
int run_interactive(std::ostream& out, const InteractiveOptions& options = {});

// The text of `help` (no name) or `help NAME`.
std::string help_text(const std::string& name);

// The history file's path from the environment, "" when neither XDG_STATE_HOME nor HOME is set.
std::string history_path();

}  // namespace zbsh
