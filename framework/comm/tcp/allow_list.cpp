/*
 * Turns allow-list text into network and mask pairs and tests a peer's dotted address against
 * them. parse_blocks cuts the list at its commas and hands each entry to parse_block; entries and
 * peers both go through parse_address, so they compare in host byte order. Text that cannot be
 * read matches nothing, and an empty list lets nobody in.
 */
#include "framework/comm/tcp/allow_list.h"

#include <arpa/inet.h>

#include "framework/core/names.h"

namespace zb::tcp {

std::optional<std::uint32_t> parse_address(std::string_view dotted) {
  in_addr address{};
  if (inet_pton(AF_INET, std::string(dotted).c_str(), &address) != 1) return std::nullopt;
  return ntohl(address.s_addr);
}

std::optional<AddressBlock> parse_block(std::string_view text) {
  text = trim(text);
  const std::size_t slash = text.find('/');
  const std::optional<std::uint32_t> address = parse_address(text.substr(0, slash));
  if (!address) return std::nullopt;
  int prefix = 32;
  if (slash != std::string_view::npos) {
    const std::string_view digits = text.substr(slash + 1);
    // At most two digits keep the number below 100, so the loop cannot overflow; "/33" gets past
    // here and fails the range check.
    if (digits.empty() || digits.size() > 2) return std::nullopt;
    prefix = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return std::nullopt;
      prefix = prefix * 10 + (c - '0');
    }
    if (prefix > 32) return std::nullopt;
  }
  // Shifting a 32-bit value by 32 is undefined, so prefix 0 gets its mask directly; prefix 8
  // shifts by 24 and gives 0xFF000000.
  const std::uint32_t mask = prefix == 0 ? 0 : ~std::uint32_t{0} << (32 - prefix);
  return AddressBlock{*address & mask, mask};
}

std::vector<AddressBlock> parse_blocks(std::string_view list, std::vector<std::string>* bad) {
  std::vector<AddressBlock> blocks;
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    const std::string_view entry = trim(list.substr(0, comma));
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    if (entry.empty()) continue;
    if (const std::optional<AddressBlock> block = parse_block(entry)) {
      blocks.push_back(*block);
    } else if (bad) {
      bad->emplace_back(entry);
    }
  }
  return blocks;
}

bool is_allowed(const std::vector<AddressBlock>& blocks, std::string_view peer) {
  const std::optional<std::uint32_t> address = parse_address(peer);
  if (!address) return false;
  for (const AddressBlock& block : blocks) {
    if (block.contains(*address)) return true;
  }
  return false;
}

}  // namespace zb::tcp
