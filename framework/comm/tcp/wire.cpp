/*
 * Builds outgoing protocol lines as plain strings and classifies received ones. Nothing here keeps
 * state or touches a socket, so each answer depends only on the text passed in.
 */
#include "framework/comm/tcp/wire.h"

#include "framework/core/names.h"

namespace zb::tcp {

std::string handshake_lines(std::string_view name, std::string_view type,
                            std::string_view eigen_value) {
  std::string lines;
  for (std::string_view part : {name, type, eigen_value}) {
    lines += part;
    lines += kLineEnd;
  }
  return lines;
}

std::string data_line(std::string_view data) {
  std::string line(data);
  line += kLineEnd;
  return line;
}

std::string veto_line(std::string_view veto) {
  std::string line(kVetoMarker);
  line += veto;
  line += kLineEnd;
  return line;
}

bool is_blank_line(std::string_view line) { return trim(line).empty(); }

bool veto_in_line(std::string_view line, std::string* name) {
  // The length test rejects a line shorter than the 13-character marker before any comparison.
  // `*name` is written only on a match, so the caller's string keeps its value when the result is
  // false.
  if (line.size() < kVetoMarker.size() ||
      !equal_upper(line.substr(0, kVetoMarker.size()), kVetoMarker)) {
    return false;
  }
  *name = std::string(line.substr(kVetoMarker.size()));
  return true;
}

bool is_accepting_answer(std::string_view answer) { return same_name(answer, kAcceptedAnswer); }

}  // namespace zb::tcp
