#include "framework/comm/tcp/engine.h"

#include <algorithm>
#include <string>

#include "framework/comm/tcp/accept_thread.h"
#include "framework/comm/tcp/delivery.h"
#include "framework/comm/tcp/io.h"
#include "framework/comm/tcp/trace_lines.h"
#include "framework/comm/tcp/vars.h"
#include "framework/comm/tcp/wire.h"
#include "framework/core/state.h"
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

// Step 2. Returns false when the pass ends here.
bool make_handshake() {
  Vars& v = vars();
  if (socket_list(v.server_clients).empty()) return false;
  const SocketHandle client = next_handshake_client(socket_list(v.server_clients));
  platform::console::flush();  // the receives below may wait
  const std::string name = sockets::receive_line(client);
  const std::string type = sockets::receive_line(client);
  const std::string eigen_value = sockets::receive_line(client);
  trace("Sender Server Name : " + name);
  trace("Sender Server Type : " + type);
  trace("Sender Server Eigen Value : " + eigen_value);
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
    trace(" Send Data :" + line);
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

std::vector<SocketHandle> handles_of(const Array& list) {
  std::vector<SocketHandle> handles;
  handles.reserve(list.size());
  for (const Value& entry : list) handles.push_back(socket_of(entry));
  return handles;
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
      trace(" Data Arrival :" + line);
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

// Sockets found ready by the last wait, by handle.
std::vector<char>& ready_flags() {
  static std::vector<char> flags;
  return flags;
}

// Waits at most kPassWait for input on any socket of `handles`; marks the ready ones.
void wait_for_sockets(const std::vector<SocketHandle>& handles, std::chrono::milliseconds wait) {
  platform::console::flush();
  poller().watch(handles);
  std::vector<char>& flags = ready_flags();
  for (SocketHandle s : poller().wait(wait)) {
    if (s < 0) continue;
    if (static_cast<size_t>(s) >= flags.size()) flags.resize(static_cast<size_t>(s) + 64, 0);
    flags[static_cast<size_t>(s)] = 1;
  }
}

bool take_ready(SocketHandle s) {
  std::vector<char>& flags = ready_flags();
  if (s < 0 || static_cast<size_t>(s) >= flags.size() || !flags[static_cast<size_t>(s)]) {
    return false;
  }
  flags[static_cast<size_t>(s)] = 0;
  return true;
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
// has input, in list order, each made the current socket first. The list is read again at
// each position: reactions may change it.
void serve_role(const Role& role) {
  wait_for_sockets(handles_of(socket_list(role.list)), kPassWait);
  for (std::ptrdiff_t i = 0; i < std::ssize(socket_list(role.list)); ++i) {
    const Value entry = socket_list(role.list)[static_cast<size_t>(i)];
    const SocketHandle s = socket_of(entry);
    if (!take_ready(s)) continue;
    role.current = entry;
    const size_t before = socket_list(role.list).size();
    serve(role, s);
    if (socket_list(role.list).size() < before) --i;  // this entry was closed and dropped
  }
  ready_flags().assign(ready_flags().size(), 0);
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
  if (listen_state() == LS_HANDSHAKE && !make_handshake()) return Value();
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
  std::vector<SocketHandle> handles;
  if (state == LS_CONNECTED) handles = handles_of(socket_list(v.server_clients));
  if (state == LS_CLIENT) handles = handles_of(socket_list(v.client_sockets));
  platform::console::flush();
  poller().watch(handles);
  return !poller().wait(limit).empty();
}

}  // namespace tcp

}  // namespace zb
