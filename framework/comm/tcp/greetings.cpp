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

struct Held {
  SocketHandle socket;
  std::string address;
  Clock::time_point deadline;
  std::vector<std::string> lines;
  std::function<void()> hand_over;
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

// Reads what `h` has sent without waiting. Returns the trace line of its departure when it is
// to be closed, else "" (its greeting is complete or still coming).
std::string read_greeting(Held& h) {
  while (h.lines.size() < kGreetingLines) {
    std::string line;
    const sockets::ReceiveStatus status =
        sockets::receive_line_status(h.socket, &line, std::chrono::milliseconds(0));
    switch (status) {
      case sockets::ReceiveStatus::kLine:
        h.lines.push_back(std::move(line));
        continue;
      case sockets::ReceiveStatus::kTimeout:
        if (Clock::now() >= h.deadline) return closed_text(ETIMEDOUT);
        return "";
      case sockets::ReceiveStatus::kTooLong:
        return " Line Too Long, Connection Closed ";
      case sockets::ReceiveStatus::kClosed:
      case sockets::ReceiveStatus::kError:
        return closed_text(sockets::last_error());
    }
  }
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
  // Handed over after the walk: a hand-over may run code that holds or drops clients.
  std::vector<Held> greeted;
  bool any = false;
  std::erase_if(s.held, [&](Held& h) {
    const std::string departure = read_greeting(h);
    if (!departure.empty()) {
      trace(departure);
      sockets::close_socket(h.socket);
      any = true;
      return true;
    }
    if (h.lines.size() < kGreetingLines) return false;
    greeted.push_back(std::move(h));
    any = true;
    return true;
  });
  if (!any) return;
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
