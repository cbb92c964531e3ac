#include "tools/zbsh/zbsh.h"

#include <cstdio>
#include <istream>
#include <ostream>
#include <utility>

#include "framework/core/eval.h"
#include "framework/core/frames.h"
#include "framework/core/functions.h"
#include "framework/core/globals.h"
#include "framework/core/names.h"
#include "framework/core/rterror.h"
#include "framework/core/state.h"
#include "framework/errors/errors.h"
#include "framework/framework.h"
#include "platform/process/process.h"
#include "tools/zbsh/pointer.h"

namespace zbsh {
namespace {

struct ErrorRoad {
  bool reporting = false;   // the framework's handler is making a fatal report
  std::string pointer;      // what follows that report on standard error
  bool keep_going = false;  // the shell goes on after a report instead of ending
};

ErrorRoad& road() {
  static ErrorRoad r;
  return r;
}

// The framework's handler, with the pointer text taken while the failing evaluation is still
// active; the report's own end (see on_exit) prints it.
zb::Value pointing_handler(const zb::ErrorRecord& e) {
  ErrorRoad& r = road();
  if (r.reporting) return zb::DEFERROR(e);  // an error inside the report: it ends at once
  r.pointer = pointer_text(e);
  r.reporting = true;
  zb::Value v = zb::DEFERROR(e);  // returns only for the errors that let the program go on
  r.reporting = false;
  r.pointer.clear();
  return v;
}

// A script that installs the handler again keeps the pointer.
zb::Value errorsys(zb::Args args) {
  zb::Value v = zb::ERRORSYS(args);
  zb::set_error_handler(pointing_handler);
  return v;
}

void on_exit(int code) {
  ErrorRoad& r = road();
  if (!r.reporting) return;
  std::string pointer = std::exchange(r.pointer, {});
  std::fwrite(pointer.data(), 1, pointer.size(), stderr);
  std::fflush(stderr);
  r.reporting = false;
  if (r.keep_going) throw ReportedError{code};
}

// Splits the text after "?" into its comma-separated expressions at the top level.
std::vector<std::string_view> split_top_level(std::string_view s) {
  std::vector<std::string_view> parts;
  int depth = 0;
  char quote = 0;
  size_t start = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '(' || c == '[' || c == '{') {
      ++depth;
    } else if (c == ')' || c == ']' || c == '}') {
      --depth;
    } else if (c == ',' && depth == 0) {
      parts.push_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  parts.push_back(s.substr(start));
  return parts;
}

std::string_view strip(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// A parse that stopped at the end of its text: more input could finish it.
bool unfinished(const zb::ParseResult& r) {
  return r.found == "end of text" || r.expected.starts_with("closing ");
}

}  // namespace

const char* version() { return ZB_VERSION; }

void start(const std::vector<std::string>& args, const std::string& script_name) {
  set_script_name(script_name);
  zb::register_all_functions();
  zb::register_function("ERRORSYS", errorsys);
  errorsys({});
  platform::process::set_exit_hook(on_exit);
  zb::ZB_ON();
  zb::Value list = zb::Value::array();
  for (const auto& a : args) list.arr().emplace_back(a);
  zb::set_global("ZBSH_ARGS", list);
}

void go_on_after_errors(bool on) { road().keep_going = on; }

void forget_failed_run() {
  zb::reset_active_evals();
  clear_syntax_error();
  road().reporting = false;
  road().pointer.clear();
}

Outcome run_line(const std::string& raw, int n, std::ostream& out, bool show_value,
                 bool allow_unfinished) {
  auto statement = std::make_shared<const std::string>(raw);
  std::string_view line = strip(*statement);
  if (line.empty() || line.starts_with("//")) return Outcome::kRan;
  const bool print = line.front() == '?';
  std::vector<std::string_view> parts;
  if (print) {
    std::string_view rest = strip(line.substr(1));
    if (!rest.empty())
      for (std::string_view part : split_top_level(rest)) parts.push_back(strip(part));
  } else {
    parts.push_back(line);
  }
  std::vector<zb::ExprPtr> forms;
  for (std::string_view part : parts) {
    size_t offset = static_cast<size_t>(part.data() - statement->data());
    zb::ParseResult r = zb::parse_expression(part);
    if (!r.expr && allow_unfinished && unfinished(r)) return Outcome::kUnfinished;
    if (!r.expr) {
      zb::step_line(n);
      note_syntax_error(statement, n, offset + r.offset,
                        "expected " + r.expected + " (found " + r.found + ")");
      zb::raise(zb::syntax_error("line " + std::to_string(n) + ": expected " + r.expected +
                                 " at column " + std::to_string(offset + r.offset + 1) +
                                 " (found " + r.found + ")"));
      return Outcome::kRan;
    }
    note_source(zb::place_of(r.expr).text, offset, n, statement);
    forms.push_back(r.expr);
  }
  zb::step_line(n);
  if (print) {
    std::string text;
    for (size_t i = 0; i < forms.size(); ++i) {
      if (i) text += ' ';
      text += zb::evaluate(forms[i]).display();
    }
    out << text << '\n';
  } else {
    zb::Value v = zb::evaluate(forms[0]);
    if (show_value && !v.is_nil() && !zb::is_assignment(forms[0])) out << v.display() << '\n';
  }
  out.flush();
  return Outcome::kRan;
}

int run(std::istream& in, std::ostream& out) {
  zb::FrameGuard frame("MAIN");
  std::string line;
  int n = 0;
  while (std::getline(in, line)) run_line(line, ++n, out);
  out.flush();
  return 0;
}

}  // namespace zbsh
