// The TCP transport's settings, read from the environment when the transport starts:
//   ZB_VSL4_ADDRESS          the address a listener binds (default 127.0.0.1; 0.0.0.0: all)
//   ZB_VSL4_ALLOW            comma-separated peer addresses or blocks a listener lets in
//                            (default: everyone who can reach the bound address)
//   ZB_VSL4_LINE_LIMIT       the longest line taken from a peer, in bytes (default 16 MB)
//   ZB_VSL4_QUEUE_LIMIT      unsent bytes a peer may hold up before it is closed (default 16 MB)
//   ZB_VSL4_CONNECT_TIMEOUT  milliseconds a connect waits for the other side (default 5000); a
//                            listener waits as long for a new client's greeting
//   ZB_VSL4_GREETINGS        new clients a listener waits for the greeting of, in all
//                            (default 512); one more is closed at once
//   ZB_VSL4_GREETINGS_PER_ADDRESS  the same from one peer address (default 128)
// A value that cannot be read keeps the default and is reported by load_settings().
#pragma once
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "framework/comm/tcp/allow_list.h"

namespace zb::tcp {

struct Settings {
  std::string address = "127.0.0.1";
  bool allow_set = false;  // ZB_VSL4_ALLOW was given: only `allow` gets in
  std::vector<AddressBlock> allow;
  std::size_t line_limit = 16 * 1024 * 1024;
  std::size_t queue_limit = 16 * 1024 * 1024;
  std::chrono::milliseconds connect_timeout{5000};
  std::size_t greeting_limit = 512;
  std::size_t greeting_limit_per_address = 128;
};

// The settings in force. Main thread, and the accept thread while it runs (they change only
// in load_settings(), which no accept thread overlaps: see ZB_VSL4STARTUP).
const Settings& settings();

// Reads the settings from the environment and applies the line limit to the socket layer.
// Returns one message per value that could not be read (the default stays). Main thread only.
std::vector<std::string> load_settings();

}  // namespace zb::tcp
