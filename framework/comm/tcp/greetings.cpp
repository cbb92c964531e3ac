#include "framework/comm/tcp/greetings.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <set>
#include <utility>

#include "framework/comm/tcp/settings.h"
#include "framework/comm/tcp/trace_lines.h"
#include "framework/core/trace.h"

namespace zb::tcp {
namespace {

using Clock = std::chrono::steady_clock;
using sockets::SocketHandle;

constexpr int kGreetingLines = 3;
constexpr std::chrono::milliseconds kNoWait{0};

struct Held {
  SocketHandle socket;
  std::string address;
  Clock::time_point deadline;
  std::vector<std::string> lines;
  std::function<void()> hand_over;
  bool ready = true;  // may have input: read at the next look (bytes may come with the accept)
};

struct State {
  std::vector<Held> held;  // in order of acceptance
  std::vector<SocketHandle> sockets;
  std::uint64_t version = 0;
  std::map<SocketHandle, Greeting> greeted;  // handed over, handshake still to come
  bool refusing_in_all = false;              // the limit in all has refused, traced once
  std::set<std::string> refusing_from;       // addresses whose limit has refused, traced once
};

State& state() {
  static State s;
  return s;
}

void changed() {
  State& s = state();
  s.sockets.clear();
  for (const Held& h : s.held) s.sockets.push_back(h.socket);
  ++s.version;
}

// Refuses `socket` when a limit is reached; traces the first refusal of each limit.
bool refused(SocketHandle socket, const std::string& address) {
  State& s = state();
  const size_t from_address = static_cast<size_t>(std::count_if(
      s.held.begin(), s.held.end(), [&](const Held& h) { return h.address == address; }));
  const char* why = nullptr;
  bool first = false;
  if (s.held.size() >= settings().greeting_limit) {
    why = "Too Many Pending Greetings, Connection Refused From : ";
    first = !std::exchange(s.refusing_in_all, true);
  } else if (from_address >= settings().greeting_limit_per_address) {
    s.refusing_in_all = false;
    why = "Too Many Pending Greetings From One Address, Connection Refused From : ";
    first = s.refusing_from.insert(address).second;
  } else {
    s.refusing_in_all = false;
    s.refusing_from.erase(address);
    return false;
  }
  if (first) trace(why + visible(address));
  sockets::close_socket(socket);
  return true;
}

std::string closed_text(int code) {
  return " Connection Closed, Error Code : " + std::to_string(code);
}

// Reads what `h` has sent without waiting, when a look has seen input on it. Returns the
// trace line of its departure when it is to be closed, else "" (its greeting is complete or
// still coming).
std::string read_greeting(Held& h, Clock::time_point now) {
  while (h.ready && h.lines.size() < kGreetingLines) {
    std::string line;
    const sockets::ReceiveStatus status =
        sockets::receive_line_status(h.socket, &line, std::chrono::milliseconds(0));
    switch (status) {
      case sockets::ReceiveStatus::kLine:
        h.lines.push_back(std::move(line));
        continue;
      case sockets::ReceiveStatus::kTimeout:
        h.ready = false;
        break;
      case sockets::ReceiveStatus::kTooLong:
        return " Line Too Long, Connection Closed ";
      case sockets::ReceiveStatus::kClosed:
      case sockets::ReceiveStatus::kError:
        return closed_text(sockets::last_error());
    }
  }
  h.ready = false;
  if (h.lines.size() < kGreetingLines && now >= h.deadline) return closed_text(ETIMEDOUT);
  return "";
}

}  // namespace

void hold_for_greeting(SocketHandle socket, std::function<void()> hand_over) {
  const std::string address = sockets::peer_address(socket);
  if (refused(socket, address)) return;
  state().greeted.erase(socket);  // what an earlier socket of that number sent
  state().held.push_back(
      {socket, address, Clock::now() + settings().connect_timeout, {}, std::move(hand_over)});
  changed();
}

void gather_greetings() {
  State& s = state();
  if (s.held.empty()) return;
  // One look at them all: a held client without input costs no read.
  std::vector<SocketHandle> input = sockets::wait_readable(s.sockets, kNoWait);
  std::sort(input.begin(), input.end());
  const Clock::time_point now = Clock::now();
  // Handed over after the walk: a hand-over may run code that holds or drops clients.
  std::vector<Held> greeted, kept;
  for (Held& h : s.held) {
    h.ready = h.ready || std::binary_search(input.begin(), input.end(), h.socket);
    const std::string departure = read_greeting(h, now);
    if (!departure.empty()) {
      trace(departure);
      sockets::close_socket(h.socket);
    } else if (h.lines.size() < kGreetingLines) {
      kept.push_back(std::move(h));
    } else {
      greeted.push_back(std::move(h));
    }
  }
  const bool fewer = kept.size() != s.held.size();
  s.held = std::move(kept);
  if (!fewer) return;
  changed();
  for (Held& h : greeted) {
    s.greeted[h.socket] = Greeting{h.lines[0], h.lines[1], h.lines[2]};
    h.hand_over();
  }
}

std::optional<Greeting> take_greeting(SocketHandle socket) {
  State& s = state();
  auto it = s.greeted.find(socket);
  if (it == s.greeted.end()) return std::nullopt;
  Greeting g = std::move(it->second);
  s.greeted.erase(it);
  return g;
}

const std::vector<SocketHandle>& greeting_sockets() { return state().sockets; }

std::uint64_t greetings_version() { return state().version; }

std::chrono::milliseconds until_next_greeting_deadline(std::chrono::milliseconds limit) {
  const State& s = state();
  if (s.held.empty()) return limit;
  Clock::time_point first = s.held.front().deadline;
  for (const Held& h : s.held) first = std::min(first, h.deadline);
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(first - Clock::now());
  return std::clamp(left, std::chrono::milliseconds(0), limit);
}

void drop_greetings() {
  State& s = state();
  for (const Held& h : s.held) sockets::close_socket(h.socket);
  s.held.clear();
  s.greeted.clear();
  s.refusing_in_all = false;
  s.refusing_from.clear();
  changed();
}

}  // namespace zb::tcp
