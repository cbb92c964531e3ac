#include "framework/core/trace.h"

#include "framework/core/globals.h"
#include "platform/console/console.h"

namespace zb {

bool tracing() {
  Value* v = find_global("ZB_VISIBLE");
  return v && v->logical();
}

void trace_screen(const std::vector<std::string>& lines) {
  if (!tracing()) return;
  namespace con = platform::console;
  con::set_color("BG+/RB");
  con::clear();
  con::home();
  for (const auto& line : lines) con::qout(line);
  con::wait_key();
}

std::string trace_label(std::string_view label, size_t width, std::string_view value) {
  std::string s(label);
  if (s.size() < width) s.append(width - s.size(), ' ');
  s += ": ";
  s += value;
  return s;
}

std::string trace_number(const Value& v) {
  std::string s = v.display();
  // Padding only adds: "42" gets eight leading blanks, while longer text stays whole and pushes
  // past the column.
  if (s.size() < 10) s.insert(0, 10 - s.size(), ' ');
  return s;
}

std::string visible(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 32 && c != 127) {
      out += ch;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace zb
