/*
 * Reads a comma-separated allow-list into address blocks with ports, and tells whether an address
 * and port match one of them. Port 0 ties the two halves together: parsing stores it for "*" or a
 * left-out port, and the check takes it as every port. A caller cannot ask for port 0 itself,
 * since the check refuses ports outside 1..65535 first.
 */
#include "tools/gateway/destinations.h"

#include <optional>

#include "framework/core/names.h"

namespace gateway {
namespace {

// A port of 1..65535 written in digits, 0 for "*", nothing for anything else.
std::optional<int> parse_port(std::string_view text) {
  if (text == "*") return 0;
  // Five digits at most keep the number below 100000, so it cannot overflow before the range
  // check.
  if (text.empty() || text.size() > 5) return std::nullopt;
  int port = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    port = port * 10 + (c - '0');
  }
  if (port < 1 || port > 65535) return std::nullopt;
  return port;
}

}  // namespace

bool parse_destinations(std::string_view text, std::vector<Destination>* out, std::string* error) {
  out->clear();
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    const std::string_view entry = zb::trim(text.substr(0, comma));
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    if (entry.empty()) continue;
    const std::size_t colon = entry.rfind(':');
    const std::optional<zb::tcp::AddressBlock> block = zb::tcp::parse_block(entry.substr(0, colon));
    const std::optional<int> port = colon == std::string_view::npos
                                        ? std::optional<int>(0)
                                        : parse_port(entry.substr(colon + 1));
    if (!block || !port) {
      *error = std::string(entry);
      // `*out` still holds the entries read before this one; a caller that wants all or nothing
      // parses into a scratch vector.
      return false;
    }
    out->push_back({*block, *port});
  }
  return true;
}

bool is_allowed_destination(const std::vector<Destination>& allowed, std::string_view address,
                            int port) {
  const std::optional<std::uint32_t> a = zb::tcp::parse_address(address);
  if (!a || port < 1 || port > 65535) return false;
  for (const Destination& d : allowed) {
    if (d.block.contains(*a) && (d.port == 0 || d.port == port)) return true;
  }
  return false;
}

}  // namespace gateway
