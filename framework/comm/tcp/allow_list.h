// Lists of IPv4 peer addresses and address blocks ("127.0.0.1", "10.0.0.0/8") that a listener
// or the gateway lets in. Pure functions; any thread.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zb::tcp {

// An IPv4 address block: the addresses whose first `prefix` bits equal those of `network`.
struct AddressBlock {
  std::uint32_t network = 0;  // host byte order, bits after the prefix cleared
  std::uint32_t mask = 0;

  bool contains(std::uint32_t address) const { return (address & mask) == network; }
};

// A dotted IPv4 address as a number in host byte order; nothing for any other text.
std::optional<std::uint32_t> parse_address(std::string_view dotted);

// "a.b.c.d" (one address) or "a.b.c.d/n" with n in 0..32; nothing for any other text.
// Surrounding blanks are ignored.
std::optional<AddressBlock> parse_block(std::string_view text);

// The blocks of a comma-separated list, in order. Entries that are not blocks are left out and
// appended to `*bad` (when given); empty entries are skipped.
std::vector<AddressBlock> parse_blocks(std::string_view list, std::vector<std::string>* bad);

// True when the dotted address `peer` lies in one of `blocks`; false for any other text.
bool is_allowed(const std::vector<AddressBlock>& blocks, std::string_view peer);

}  // namespace zb::tcp
