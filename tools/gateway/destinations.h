// The destinations the gateway may connect to: a list of HOST:PORT entries, HOST being an IPv4
// address or address block ("127.0.0.1", "10.1.0.0/16") and PORT a number or "*" (any port);
// an entry without ":PORT" allows any port.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "framework/comm/tcp/allow_list.h"

namespace gateway {

struct Destination {
  zb::tcp::AddressBlock block;
  int port = 0;  // 0: any port
};

// Parses a comma-separated list of entries into `*out`. Returns false, with the entry that is
// not one in `*error`, when an entry cannot be read; empty entries are skipped.
bool parse_destinations(std::string_view text, std::vector<Destination>* out, std::string* error);

// True when the dotted address `address` at `port` matches an entry.
bool is_allowed_destination(const std::vector<Destination>& allowed, std::string_view address,
                            int port);

}  // namespace gateway
