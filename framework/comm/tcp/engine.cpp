#include "framework/comm/tcp/engine.h"

#include <algorithm>
#include <string>

#include "framework/comm/tcp/accept_thread.h"
#include "framework/comm/tcp/delivery.h"
#include "framework/comm/tcp/greetings.h"
#include "framework/comm/tcp/io.h"
#include "framework/comm/tcp/trace_lines.h"
#include "framework/comm/tcp/vars.h"
#include "framework/comm/tcp/wire.h"
#include "framework/core/state.h"
#include "framework/core/trace.h"
#include "platform/console/console.h"
#include "platform/sockets/sockets.h"

namespace zb {
namespace {

using sockets::SocketHandle;
using namespace tcp;

// The next client to make the handshake with: the oldest pending one that is still in the
// client list, or, when none is pending, the last client of the list.
SocketHandle next_handshake_client(const Array& clients) {
  auto in_list = [&](SocketHandle s) {
    return std::any_of(clients.begin(), clients.end(),
                       [&](const Value& c) { return socket_of(c) == s; });
  };
  std::deque<SocketHandle>& pending = pending_handshakes();
  while (!pending.empty()) {
    const SocketHandle s = pending.front();
    pending.pop_front();
    if (in_list(s)) return s;
  }
  return socket_of(clients.back());
}

// Drops the last entry of `clients` that holds `client`.
void drop_client(Array& clients, SocketHandle client) {
  for (size_t i = clients.size(); i-- > 0;) {
    if (socket_of(clients[i]) == client) {
      clients.erase(clients.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
  }
}

// The greeting of a client that was not held for one (a program put it in the list, or made the
// state 3 itself): the complete lines already there, taken without waiting, "" for the others.
Greeting buffered_greeting(SocketHandle client) {
  std::string lines[3];
  for (std::string& line : lines) {
    if (sockets::receive_line_status(client, &line, std::chrono::milliseconds(0)) !=
        sockets::ReceiveStatus::kLine)
      break;
  }
  return Greeting{lines[0], lines[1], lines[2]};
}

// Step 2. Returns false when the pass ends here.
bool make_handshake() {
  Vars& v = vars();
  if (socket_list(v.server_clients).empty()) return false;
  const SocketHandle client = next_handshake_client(socket_list(v.server_clients));
  const Greeting greeting = take_greeting(client).value_or(buffered_greeting(client));
  const std::string& name = greeting.name;
  const std::string& type = greeting.type;
  const std::string& eigen_value = greeting.eigen_value;
  trace("Sender Server Name : " + visible(name));
  trace("Sender Server Type : " + visible(type));
  trace("Sender Server Eigen Value : " + visible(eigen_value));
  sysmem(SM_SENDER_NAME) = Value(name);
  sysmem(SM_SENDER_TYPE) = Value(type);
  sysmem(SM_SENDER_EV) = Value(eigen_value);
  ZB_VSL4CONNECTIONREQUEST({});
  const bool more_pending = !pending_handshakes().empty();
  if (v.request_accepted.logical()) {
    send_line(client, data_line(kAcceptedAnswer));
    v.is_listen = Value(static_cast<int>(more_pending ? LS_HANDSHAKE : LS_CONNECTED));
    return true;
  }
  trace("Connection Refused");
  send_line(client, data_line(kRefusedAnswer));
  sockets::close_socket(client);
  Array& clients = socket_list(v.server_clients);
  drop_client(clients, client);
  // The closed handle may soon belong to another socket or file: nothing may be sent to it.
  if (v.current_client.is_number() && socket_of(v.current_client) == client) {
    v.current_client = Value("");
  }
  v.is_listen = Value(static_cast<int>(more_pending      ? LS_HANDSHAKE
                                       : clients.empty() ? LS_LISTENING
                                                         : LS_CONNECTED));
  return true;
}

void dispatch(const std::string& line) {
  std::string veto;
  if (veto_in_line(line, &veto)) {
    const Value name(veto);
    ZB_VSL4VETOCOME(Args(&name, 1));
  } else {
    const Value data(line);
    ZB_VSL4DATACOME(Args(&data, 1));
  }
}

void echo(const std::string& line) {
  Vars& v = vars();
  const Value remembered = v.current_client;
  const std::string bytes = data_line(line);
  for (size_t i = 0; i < socket_list(v.server_clients).size(); ++i) {
    v.current_client = socket_list(v.server_clients)[i];
    const int code = send_line(socket_of(v.current_client), bytes);
    trace(" Send Data :" + visible(line));
    trace_error_code(code);
  }
  v.current_client = remembered;
}

// One of the two socket lists with the variable that holds its current socket and the value
// that variable takes when its socket is closed.
struct Role {
  Value& list;
  Value& current;
  Value closed;
  bool echoes;  // a listener with feedback on echoes what arrives
};

Role listener_role() {
  Vars& v = vars();
  return {v.server_clients, v.current_client, Value(""), v.feedback.logical()};
}

Role client_role() {
  Vars& v = vars();
  return {v.client_sockets, v.current_socket, socket_value(sockets::kInvalidSocket), false};
}

// The sockets of one list in list order and the position of each, kept from pass to pass, so
// that the clients of a pass without input cost nothing: walking a list of a thousand idle
// clients on every pass would cost more than the line that one sender sends. Rebuilt when the
// list is another array or has another length, when a socket is not where the index says
// (the list changed under it), and every kRecheckPasses refreshes, since a script may
// rewrite an entry in place.
class ListIndex {
 public:
  // Brings the index up to date with `list`; returns true when it was rebuilt.
  bool refresh(const Array& list) {
    if (&list == array_ && list.size() == handles_.size() && ++refreshes_ < kRecheckPasses) {
      return false;
    }
    rebuild(list);
    return true;
  }

  const std::vector<SocketHandle>& handles() const { return handles_; }

  // The first position of `socket` in `list`, or -1 when it is not there.
  std::ptrdiff_t position(const Array& list, SocketHandle socket) {
    std::ptrdiff_t at = indexed(socket);
    if (at >= 0 && static_cast<size_t>(at) < list.size() &&
        socket_of(list[static_cast<size_t>(at)]) == socket) {
      return at;
    }
    rebuild(list);
    return indexed(socket);
  }

 private:
  static constexpr int kRecheckPasses = 64;

  std::ptrdiff_t indexed(SocketHandle socket) const {
    if (socket < 0 || static_cast<size_t>(socket) >= positions_.size()) return -1;
    return positions_[static_cast<size_t>(socket)];
  }

  void rebuild(const Array& list) {
    for (SocketHandle s : handles_) {
      if (s >= 0) positions_[static_cast<size_t>(s)] = -1;
    }
    array_ = &list;
    refreshes_ = 0;
    handles_.clear();
    handles_.reserve(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
      const SocketHandle s = socket_of(list[i]);
      handles_.push_back(s);
      if (s < 0) continue;
      if (static_cast<size_t>(s) >= positions_.size())
        positions_.resize(static_cast<size_t>(s) + 64, -1);
      if (positions_[static_cast<size_t>(s)] < 0)
        positions_[static_cast<size_t>(s)] = static_cast<std::ptrdiff_t>(i);
    }
  }

  const Array* array_ = nullptr;
  int refreshes_ = 0;
  std::vector<SocketHandle> handles_;      // the list's sockets, in list order
  std::vector<std::ptrdiff_t> positions_;  // by handle: first position in the list, or -1
};

ListIndex& index_of(const Role& role) {
  static ListIndex listener_index;
  static ListIndex client_index;
  return &role.list == &vars().server_clients ? listener_index : client_index;
}

// The index whose sockets the poller watches; nullptr when it watches none.
const ListIndex* g_watched = nullptr;

// The greetings list the poller watches as it was when last given.
std::uint64_t g_greetings_watched = ~std::uint64_t{0};

// Makes the poller watch the sockets of `list`, through its index, and the clients whose
// greeting is still coming, so that their bytes end a wait.
void watch_list(ListIndex& index, const Array& list) {
  const bool rebuilt = index.refresh(list);
  if (rebuilt || g_watched != &index || g_greetings_watched != greetings_version()) {
    if (greeting_sockets().empty()) {
      poller().watch(index.handles());
    } else {
      std::vector<SocketHandle> all = index.handles();
      all.insert(all.end(), greeting_sockets().begin(), greeting_sockets().end());
      poller().watch(all);
    }
  }
  g_watched = &index;
  g_greetings_watched = greetings_version();
}

// Closes a socket whose peer left, failed or misbehaved, and drops it from the role's list
// and from the pending handshakes; the role's current socket is cleared when it was this one.
// The list entry is found again by handle: reactions may have moved it.
void close_departed(const Role& role, SocketHandle socket, const std::string& why) {
  trace(why);
  sockets::close_socket(socket);
  drop_client(socket_list(role.list), socket);
  std::deque<SocketHandle>& pending = pending_handshakes();
  pending.erase(std::remove(pending.begin(), pending.end(), socket), pending.end());
  if (role.current.is_number() && socket_of(role.current) == socket) role.current = role.closed;
}

std::string closed_text(int code) {
  return " Connection Closed, Error Code : " + std::to_string(code);
}

// Receives one line on the current socket without waiting. Dispatches, traces and (when the
// role echoes) echoes a line that is not blank; closes the socket at end of stream, on an error
// or when the line is too long.
void serve(const Role& role, SocketHandle socket) {
  std::string line;
  const sockets::ReceiveStatus status =
      sockets::receive_line_status(socket, &line, std::chrono::milliseconds(0));
  const int code = sockets::last_error();
  switch (status) {
    case sockets::ReceiveStatus::kLine:
      if (is_blank_line(line)) return;
      dispatch(line);
      trace(" Data Arrival :" + visible(line));
      trace_error_code(code);
      if (role.echoes) echo(line);
      return;
    case sockets::ReceiveStatus::kTimeout:
      return;  // part of a line so far
    case sockets::ReceiveStatus::kTooLong:
      return close_departed(role, socket, " Line Too Long, Connection Closed ");
    case sockets::ReceiveStatus::kClosed:
    case sockets::ReceiveStatus::kError:
      return close_departed(role, socket, closed_text(code));
  }
}

// Closes the sockets of the role that hold more unsent bytes than the queue limit.
void close_overflowing(const Role& role) {
  for (SocketHandle s : sockets::sockets_with_queued_output()) {
    if (!over_queue_limit(s)) continue;
    const Array& list = socket_list(role.list);
    if (std::none_of(list.begin(), list.end(), [&](const Value& c) { return socket_of(c) == s; })) {
      continue;
    }
    close_departed(role, s, " Output Queue Full, Connection Closed ");
  }
}

// Steps 3 and 4: one wait for all sockets of the role, then one line from every socket that
// has input, in list order, each made the current socket first. Reactions may change the list:
// each socket is looked up again before it is served.
void serve_role(const Role& role) {
  ListIndex& index = index_of(role);
  watch_list(index, socket_list(role.list));
  platform::console::flush();
  std::vector<std::pair<std::ptrdiff_t, SocketHandle>> ready;
  for (SocketHandle s : poller().wait(kPassWait)) {
    const std::ptrdiff_t at = index.position(socket_list(role.list), s);
    if (at >= 0) ready.emplace_back(at, s);
  }
  std::sort(ready.begin(), ready.end());
  ready.erase(std::unique(ready.begin(), ready.end()), ready.end());
  for (const auto& [was_at, s] : ready) {
    Array& list = socket_list(role.list);
    const std::ptrdiff_t at = index.position(list, s);
    if (at < 0) continue;  // closed or dropped by a reaction meanwhile
    role.current = list[static_cast<size_t>(at)];
    serve(role, s);
  }
  close_overflowing(role);
}

}  // namespace

Value ZB_VSL4ENGINE(Args) {
  const platform::console::Batch batch;
  apply_accept_reports();
  Vars& v = vars();
  if (v.wait_connection.logical()) {
    start_accept_thread();
    v.wait_connection = Value(false);
  }
  gather_greetings();
  // Every client that has greeted gets its handshake in this pass, oldest first; none waits.
  while (listen_state() == LS_HANDSHAKE) {
    if (!make_handshake()) return Value();
    if (pending_handshakes().empty()) break;
  }
  if (listen_state() == LS_CONNECTED && !socket_list(v.server_clients).empty()) {
    serve_role(listener_role());
  }
  if (listen_state() == LS_CLIENT && !socket_list(v.client_sockets).empty()) {
    serve_role(client_role());
  }
  return Value();
}

namespace tcp {

bool wait_for_input(std::chrono::milliseconds limit) {
  Vars& v = vars();
  const int64_t state = listen_state();
  if (state == LS_CONNECTED) {
    watch_list(index_of(listener_role()), socket_list(v.server_clients));
  } else if (state == LS_CLIENT) {
    watch_list(index_of(client_role()), socket_list(v.client_sockets));
  } else {
    poller().watch(greeting_sockets());
    g_watched = nullptr;
    g_greetings_watched = greetings_version();
  }
  platform::console::flush();
  // A greeting's deadline passing is something for the next pass too.
  return !poller().wait(until_next_greeting_deadline(limit)).empty();
}

}  // namespace tcp

}  // namespace zb
