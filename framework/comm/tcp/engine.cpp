#include "framework/comm/tcp/engine.h"

#include <algorithm>
#include <string>

#include "framework/comm/tcp/accept_thread.h"
#include "framework/comm/tcp/delivery.h"
#include "framework/comm/tcp/trace_lines.h"
#include "framework/comm/tcp/vars.h"
#include "framework/comm/tcp/wire.h"
#include "framework/core/state.h"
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
    sockets::send_bytes(client, data_line(kAcceptedAnswer));
    v.is_listen = Value(static_cast<int>(more_pending ? LS_HANDSHAKE : LS_CONNECTED));
    return true;
  }
  trace("Connection Refused");
  sockets::send_bytes(client, data_line(kRefusedAnswer));
  sockets::close_socket(client);
  Array& clients = socket_list(v.server_clients);
  drop_client(clients, client);
  // The closed handle may soon belong to another socket or file: nothing may be sent to it.
  if (v.current_client.is_number() && socket_of(v.current_client) == client) {
    v.current_client = Value("");
  }
  v.is_listen = Value(static_cast<int>(more_pending    ? LS_HANDSHAKE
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

// Receives one line on the socket that `current` holds; dispatches and traces it unless it is
// blank. Returns false for a blank line.
bool serve(const Value& current, std::string* line) {
  sockets::receive_line_status(socket_of(current), line);
  const int code = sockets::last_error();
  if (is_blank_line(*line)) return false;
  dispatch(*line);
  trace(" Data Arrival :" + *line);
  trace_error_code(code);
  return true;
}

void echo(const std::string& line) {
  Vars& v = vars();
  const Value remembered = v.current_client;
  const std::string bytes = data_line(line);
  for (size_t i = 0; i < socket_list(v.server_clients).size(); ++i) {
    v.current_client = socket_list(v.server_clients)[i];
    sockets::send_bytes(socket_of(v.current_client), bytes);
    const int code = sockets::last_error();
    trace(" Send Data :" + line);
    trace_error_code(code);
  }
  v.current_client = remembered;
}

// Step 3. The list is read again at each position: reactions may change it.
void serve_clients() {
  Vars& v = vars();
  std::string line;
  for (size_t i = 0; i < socket_list(v.server_clients).size(); ++i) {
    v.current_client = socket_list(v.server_clients)[i];
    if (serve(v.current_client, &line) && v.feedback.logical()) echo(line);
  }
}

// Step 4.
void serve_connections() {
  Vars& v = vars();
  std::string line;
  for (size_t i = 0; i < socket_list(v.client_sockets).size(); ++i) {
    v.current_socket = socket_list(v.client_sockets)[i];
    serve(v.current_socket, &line);
  }
}

}  // namespace

Value ZB_VSL4ENGINE(Args) {
  apply_accept_reports();
  Vars& v = vars();
  if (v.wait_connection.logical()) {
    start_accept_thread();
    v.wait_connection = Value(false);
  }
  if (listen_state() == LS_HANDSHAKE && !make_handshake()) return Value();
  if (listen_state() == LS_CONNECTED && !socket_list(v.server_clients).empty()) serve_clients();
  if (listen_state() == LS_CLIENT && !socket_list(v.client_sockets).empty()) serve_connections();
  return Value();
}

}  // namespace zb
