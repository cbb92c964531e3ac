/*
 * Keeps one process-wide Settings object and fills it from the ZB_VSL4_* environment variables.
 * load_settings() works on a local copy that starts with the defaults, overwrites a field when its
 * variable is usable and gathers a message when it is not. The copy replaces the shared object in
 * one step at the end, so a reference obtained from settings() earlier shows the new values after
 * a reload.
 */
#include "framework/comm/tcp/settings.h"

#include <cstdlib>

#include "platform/sockets/sockets.h"

namespace zb::tcp {
namespace {

Settings& current() {
  static Settings s;
  return s;
}

// A positive whole number from the environment variable `name`, or `fallback` (with a
// message in `*bad` when the variable is set to something else).
long long positive(const char* name, long long fallback, std::vector<std::string>* bad) {
  const char* text = std::getenv(name);
  if (!text || !*text) return fallback;
  char* end = nullptr;
  const long long n = std::strtoll(text, &end, 10);
  // The whole text must be a number: for "16MB" the conversion stops at the M, so the fallback is
  // used with a message, as it is for "0" and "-5".
  if (*end != '\0' || n <= 0) {
    bad->push_back(std::string(name) + " is not a positive number: " + text);
    return fallback;
  }
  return n;
}

}  // namespace

const Settings& settings() { return current(); }

std::vector<std::string> load_settings() {
  std::vector<std::string> bad;
  Settings s;
  if (const char* address = std::getenv("ZB_VSL4_ADDRESS"); address && *address) {
    if (parse_address(address)) {
      s.address = address;
    } else {
      bad.push_back(std::string("ZB_VSL4_ADDRESS is not an IPv4 address: ") + address);
    }
  }
  // Unlike the other variables, one that is set but empty still counts here: allow_set turns true
  // whatever parse_blocks finds, so a list without usable entries is not taken for "no list".
  if (const char* allow = std::getenv("ZB_VSL4_ALLOW")) {
    s.allow_set = true;
    std::vector<std::string> entries;
    s.allow = parse_blocks(allow, &entries);
    for (const std::string& e : entries) bad.push_back("ZB_VSL4_ALLOW entry ignored: " + e);
  }
  s.line_limit = static_cast<std::size_t>(
      positive("ZB_VSL4_LINE_LIMIT", static_cast<long long>(s.line_limit), &bad));
  s.queue_limit = static_cast<std::size_t>(
      positive("ZB_VSL4_QUEUE_LIMIT", static_cast<long long>(s.queue_limit), &bad));
  s.connect_timeout = std::chrono::milliseconds(
      positive("ZB_VSL4_CONNECT_TIMEOUT", s.connect_timeout.count(), &bad));
  s.greeting_limit = static_cast<std::size_t>(
      positive("ZB_VSL4_GREETINGS", static_cast<long long>(s.greeting_limit), &bad));
  s.greeting_limit_per_address = static_cast<std::size_t>(positive(
      "ZB_VSL4_GREETINGS_PER_ADDRESS", static_cast<long long>(s.greeting_limit_per_address), &bad));
  current() = std::move(s);
  sockets::set_line_limit(current().line_limit);
  return bad;
}

}  // namespace zb::tcp
