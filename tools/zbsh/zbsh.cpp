#include "tools/zbsh/zbsh.h"

#include <istream>
#include <ostream>

#include "framework/core/eval.h"
#include "framework/core/frames.h"
#include "framework/core/functions.h"
#include "framework/core/globals.h"
#include "framework/core/names.h"
#include "framework/core/rterror.h"
#include "framework/core/state.h"
#include "framework/framework.h"

namespace zbsh {
namespace {

// Parses `text`, which starts at byte `offset` of script line `n`; a syntax error names the
// line and the column in it.
zb::ExprPtr parse_line(std::string_view text, size_t offset, int n) {
  zb::ParseResult r = zb::parse_expression(text);
  if (!r.expr)
    zb::raise(zb::syntax_error("line " + std::to_string(n) + ": expected " + r.expected +
                               " at column " + std::to_string(offset + r.offset + 1) +
                               " (found " + r.found + ")"));
  return r.expr;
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

}  // namespace

void start(const std::vector<std::string>& args) {
  zb::register_all_functions();
  if (zb::find_function("ERRORSYS")) zb::call_function("ERRORSYS");
  zb::ZB_ON();
  zb::Value list = zb::Value::array();
  for (const auto& a : args) list.arr().emplace_back(a);
  zb::set_global("ZBSH_ARGS", list);
}

void run_line(const std::string& raw, int n, std::ostream& out) {
  std::string_view line = zb::trim(raw);
  while (!line.empty() && (line.back() == '\r' || line.back() == '\t')) line = zb::trim(line.substr(0, line.size() - 1));
  while (!line.empty() && line.front() == '\t') line = zb::trim(line.substr(1));
  if (line.empty() || line.starts_with("//")) return;
  auto offset = [&raw](std::string_view part) { return static_cast<size_t>(part.data() - raw.data()); };
  zb::step_line(n);
  if (line.front() == '?') {
    std::string_view rest = zb::trim(line.substr(1));
    std::string text;
    if (!rest.empty()) {
      bool first = true;
      for (std::string_view part : split_top_level(rest)) {
        part = zb::trim(part);
        zb::Value v = zb::evaluate(parse_line(part, offset(part), n));
        if (!first) text += ' ';
        first = false;
        text += v.display();
      }
    }
    out << text << '\n';
    out.flush();
    return;
  }
  zb::evaluate(parse_line(line, offset(line), n));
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
