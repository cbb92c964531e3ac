// The line protocol between framework programs: CR LF terminated lines, a three-line identity
// handshake answered by "Connection Accepted" or "Connection Refused", data lines and veto
// lines. Pure functions; any thread.
#pragma once
#include <string>
#include <string_view>

namespace zb::tcp {

// Ends every line on the wire.
inline constexpr std::string_view kLineEnd = "\r\n";

// Starts every veto line; compared without regard to letter case when received.
inline constexpr std::string_view kVetoMarker = "[(*VETOSYS*)]";

// The listener's answers to a handshake.
inline constexpr std::string_view kAcceptedAnswer = "Connection Accepted";
inline constexpr std::string_view kRefusedAnswer = "Connection Refused";

// The handshake a client sends right after connecting: its name, type and eigen value, each
// followed by CR LF.
std::string handshake_lines(std::string_view name, std::string_view type,
                            std::string_view eigen_value);

// `data` + CR LF.
std::string data_line(std::string_view data);

// The veto marker, `veto`, CR LF.
std::string veto_line(std::string_view veto);

// True when the received line is empty or only blanks: such a line is ignored.
bool is_blank_line(std::string_view line);

// True when the received line is a veto (its first 13 characters, upper-cased, are the
// marker); `*name` is then everything after them.
bool veto_in_line(std::string_view line, std::string* name);

// True when the handshake answer, trimmed and upper-cased, is "CONNECTION ACCEPTED"; any other
// answer, an empty one included, is a refusal.
bool is_accepting_answer(std::string_view answer);

}  // namespace zb::tcp
