/*
 * Turns places inside parsed texts into script lines with a caret. run_line notes the origin of
 * each form it parses; when an evaluation fails, pointer_text looks up the texts of the active
 * evaluations in that map. A text that failed to parse has no form to look up, so its place is
 * noted just before the error is raised and used up by the next syntax report. Everything lives in
 * one unlocked static State.
 */
#include "tools/zbsh/pointer.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "framework/core/eval.h"

namespace zbsh {
namespace {

struct Origin {
  std::shared_ptr<const std::string> parsed;  // kept, so that its address stays unique
  size_t offset = 0;
  int line = 0;
  std::shared_ptr<const std::string> statement;
};

struct SyntaxError {
  std::shared_ptr<const std::string> statement;  // null when none is noted
  int line = 0;
  size_t offset = 0;
  std::string what;
};

struct State {
  std::string script = "<stdin>";
  // Keyed by the address of the parsed text. Entries are not removed, so a form evaluated after
  // its own line has ended can still be placed.
  std::unordered_map<const std::string*, Origin> origins;
  SyntaxError syntax;
};

State& state() {
  static State s;
  return s;
}

// A byte of a statement as people count it: its line, its column, the text of its line.
struct Spot {
  int line = 0;
  size_t column = 0;
  // A view into the statement given to spot_of, which must outlive the Spot.
  std::string_view text;
  std::string caret;
};

Spot spot_of(const std::string& statement, int first_line, size_t at) {
  at = std::min(at, statement.size());
  // The search starts one byte before `at`, so a line break at `at` itself belongs to the line it
  // ends; at 0 the subtraction would wrap.
  size_t nl = at == 0 ? std::string::npos : statement.rfind('\n', at - 1);
  size_t begin = nl == std::string::npos ? 0 : nl + 1;
  size_t end = statement.find('\n', begin);
  if (end == std::string::npos) end = statement.size();
  Spot s;
  s.line = first_line + static_cast<int>(std::count(
                            statement.begin(), statement.begin() + static_cast<long>(begin), '\n'));
  s.column = at - begin + 1;
  s.text = std::string_view(statement).substr(begin, end - begin);
  if (!s.text.empty() && s.text.back() == '\r') s.text.remove_suffix(1);
  // Tabs are repeated as tabs, so the caret lines up at any tab width.
  for (size_t i = begin; i < at; ++i) s.caret += statement[i] == '\t' ? '\t' : ' ';
  s.caret += '^';
  return s;
}

std::string position(const Spot& s) {
  return state().script + ":" + std::to_string(s.line) + ":" + std::to_string(s.column);
}

std::string pointed(const Spot& s, const std::string& message) {
  return position(s) + ": " + message + "\n" + std::string(s.text) + "\n" + s.caret + "\n";
}

std::string message_of(const zb::ErrorRecord& e) {
  std::string about = zb::argument_detail(e);
  if (about.empty()) about = e.filename.empty() ? e.operation : e.filename;
  std::string m = e.description ? *e.description : "Error";
  return about.empty() ? m : m + ": " + about;
}

}  // namespace

void set_script_name(std::string name) { state().script = std::move(name); }

void note_source(const std::shared_ptr<const std::string>& parsed, size_t offset, int line,
                 const std::shared_ptr<const std::string>& statement) {
  if (parsed) state().origins[parsed.get()] = Origin{parsed, offset, line, statement};
}

void note_syntax_error(const std::shared_ptr<const std::string>& statement, int line, size_t offset,
                       std::string what) {
  state().syntax = SyntaxError{statement, line, offset, std::move(what)};
}

void clear_syntax_error() { state().syntax = SyntaxError{}; }

std::string pointer_text(const zb::ErrorRecord& error) {
  State& st = state();
  // A syntax error without a noted place falls through to the active evaluations.
  if (error.gencode == zb::EG_SYNTAX && st.syntax.statement) {
    SyntaxError s = std::move(st.syntax);
    clear_syntax_error();
    return pointed(spot_of(*s.statement, s.line, s.offset), "Syntax error: " + s.what);
  }
  std::string text;
  int last_line = 0;
  const std::vector<zb::ActiveEval> active = zb::active_evals();
  for (auto it = active.rbegin(); it != active.rend(); ++it) {
    auto found = st.origins.find(it->place->text.get());
    if (found == st.origins.end()) continue;
    const Origin& o = found->second;
    Spot s = spot_of(*o.statement, o.line, o.offset + it->place->offset);
    if (text.empty())
      text = pointed(s, message_of(error));
    else if (s.line != last_line)
      text += "  called from " + position(s) + "\n";
    last_line = s.line;
  }
  return text;
}

}  // namespace zbsh
