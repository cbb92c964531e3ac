/*
 * Carries out the TCP calls a program makes: binding, connecting, sending, answering a connection
 * request and closing. They work on the shared record behind vars() and report through it and the
 * trace; only the bound-port query returns a result. ZB_VSL4STARTUP has to run first, since it
 * resets that record and loads the settings that bind and connect read. Binding merely requests
 * accepting, which later engine passes carry out, while connecting completes its handshake before
 * it returns. Data and vetos share one send path that chooses the receivers by the listen state.
 */
#include "framework/comm/tcp/operations.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>

#include "framework/comm/tcp/accept_thread.h"
#include "framework/comm/tcp/engine.h"
#include "framework/comm/tcp/greetings.h"
#include "framework/comm/tcp/io.h"
#include "framework/comm/tcp/settings.h"
#include "framework/comm/tcp/trace_lines.h"
#include "framework/comm/tcp/vars.h"
#include "framework/comm/tcp/wire.h"
#include "framework/core/mainloop.h"
#include "framework/core/names.h"
#include "framework/core/servers.h"
#include "framework/core/trace.h"
#include "platform/console/console.h"
#include "platform/sockets/sockets.h"

namespace zb {
namespace {

using sockets::SocketHandle;
using namespace tcp;

// The numeric value of a port given as digits (leading blanks allowed) or as a number; -1 when
// it is neither, which no socket call accepts.
int port_number(const Value& port) {
  if (port.is_number()) return static_cast<int>(port.integer());
  if (!port.is_string()) return -1;
  const std::string digits(trim(port.str()));
  char* end = nullptr;
  const long n = std::strtol(digits.c_str(), &end, 10);
  // Without digits strtol leaves `end` at the start, so "abc" gives -1 and not 0, which would bind
  // a port of the system's choice. 65535 passes, 65536 gives -1.
  if (end == digits.c_str() || n < 0 || n > 65535) return -1;
  return static_cast<int>(n);
}

// Sends `line` (CR LF included) on `socket` and traces it.
void send_traced(SocketHandle socket, const std::string& line) {
  const int code = send_line(socket, line);
  // The line's own CR LF stays as it is; what the line carries is shown escaped.
  std::string_view payload = line;
  const bool ends_line = payload.ends_with(kLineEnd);
  if (ends_line) payload.remove_suffix(kLineEnd.size());
  trace(" Send Data :" + visible(payload) + (ends_line ? std::string(kLineEnd) : ""));
  trace_error_code(code);
}

// A connected listener sends to its current client, or to all its clients with multi-send on; a
// client sends to its server once accepted. `no_connection` is traced only for a client that is
// not accepted; in the remaining states the line is dropped silently.
void send_by_state(const std::string& line, const char* no_connection) {
  Vars& v = vars();
  switch (listen_state()) {
    case LS_CONNECTED:
      if (v.multisend.logical()) {
        // The loop runs over a copy, so a change to the client list during the sends cannot
        // invalidate the iteration.
        for (const Value& client : Array(socket_list(v.server_clients))) {
          send_traced(socket_of(client), line);
        }
      } else {
        send_traced(socket_of(v.current_client), line);
      }
      return;
    case LS_CLIENT:
      if (v.client_state.is_number() && v.client_state.integer() == CS_ACCEPTED) {
        send_traced(socket_of(v.current_socket), line);
      } else {
        trace(no_connection);
      }
      return;
    default:
      return;  // listening without a client, or a handshake pending
  }
}

// `n` counts from 1, so 1 reads items()[0]. A missing or too short server record gives an empty
// text.
std::string server_text(int n) {
  const Value& server = active_server_record();
  if (!server.is_array() || server.items().size() < static_cast<size_t>(n)) return "";
  return text_of(server.items()[static_cast<size_t>(n - 1)]);
}

// How long a program that ends waits for its queued output to go out.
constexpr std::chrono::milliseconds kExitFlushLimit{5000};

// send_line may leave bytes in the output queue for later engine passes; at exit no pass follows,
// so they are flushed here.
void flush_at_exit() { sockets::flush_all_queued(kExitFlushLimit); }

// The main loop's wait between passes ends early when a socket has input.
bool wait_for_tcp_input(double seconds) {
  // Rounding up keeps a short wait a wait: 0.0004 s becomes 1 ms, where truncation would give 0
  // and a busy loop. Negative times become 0.
  const auto limit = std::chrono::ceil<std::chrono::milliseconds>(
      std::chrono::duration<double>(seconds > 0 ? seconds : 0));
  return wait_for_input(limit);
}

}  // namespace

Value ZB_VSL4STARTUP(Args) {
  reset_vars();
  reset_accept_hand_over();
  drop_greetings();
  sockets::initialise();
  // The static initialiser runs once, so a repeated startup does not register the flush again.
  static const bool flush_registered = std::atexit(flush_at_exit) == 0;
  (void)flush_registered;
  // The messages are kept until the screen has been cleared and the welcome printed; traced here,
  // they would be wiped.
  const std::vector<std::string> bad_settings = load_settings();
  set_input_wait(wait_for_tcp_input);
  platform::console::set_color("W/B");
  platform::console::clear();
  platform::console::home();
  trace("Welcome To");
  trace("TCP/IP Server ");
  for (const std::string& message : bad_settings) trace(" " + message);
  return Value();
}

Value ZB_VSL4BIND(Args args) {
  Vars& v = vars();
  const Value& port = arg(args, 0);
  const SocketHandle listener = sockets::listen_on(port_number(port), settings().address);
  // Read at once, before another socket call can replace the error code.
  const int code = sockets::last_error();
  v.my_socket = socket_value(listener);
  trace(" BIND ");
  trace(" Port         : " + text_of(port));
  if (!sockets::is_valid(listener)) trace(" Bind Failed, Error Code : " + std::to_string(code));
  // Set after a failed bind too: the accept thread then ends with its own error trace and the
  // request is withdrawn.
  v.wait_connection = Value(true);
  v.is_listen = Value(static_cast<int>(LS_LISTENING));
  return Value();
}

Value ZB_VSL4BOUNDPORT(Args) {
  const Value& listener = vars().my_socket;
  // The variable is NIL until the first bind, hence the type check before it is used as a socket.
  if (!listener.is_number()) return Value(-1);
  return Value(sockets::bound_port(socket_of(listener)));
}

Value ZB_VSL4CONNECT(Args args) {
  Vars& v = vars();
  const std::string address = text_of(arg(args, 0));
  const Value& port = arg(args, 1);
  v.client_state = Value(static_cast<int>(CS_CONNECTING));
  // The connect and the wait for the answer share the time-out: the caller is held that long
  // at most, however slowly the other side takes the connection and answers.
  const auto deadline = std::chrono::steady_clock::now() + settings().connect_timeout;
  // A failed connect does not return early: its handle is recorded and the same trace lines
  // follow, with the outcome left to the answer.
  const SocketHandle socket =
      sockets::connect_to(address, port_number(port), settings().connect_timeout);
  v.current_socket = socket_value(socket);
  trace(" Connect ");
  trace(" Address : " + address);
  trace(" Port         : " + text_of(port));
  socket_list(v.client_sockets).push_back(v.current_socket);
  const std::string name = server_text(SRV_NAME);
  const std::string type = server_text(SRV_TYPE);
  const std::string eigen_value = server_text(SRV_EIGEN);
  trace("Send Server Name : " + name);
  trace("Send Server Type : " + type);
  trace("Send Server Eigen Value : " + eigen_value);
  send_line(socket, handshake_lines(name, type, eigen_value));
  platform::console::flush();  // the receive below may wait
  std::string answer;
  // With a time-out of 3000 ms and a connect that took 1200, 1800 ms remain for the answer. A
  // connect that used up the time gives zero or less, which the max below turns into 0.
  const auto left =
      std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  sockets::receive_line_status(socket, &answer, std::max(left, std::chrono::milliseconds(0)));
  trace("Connection Status : " + visible(answer));
  v.client_state = Value(static_cast<int>(is_accepting_answer(answer) ? CS_ACCEPTED : CS_NONE));
  return Value();
}

Value ZB_VSL4SENDDATA(Args args) {
  send_by_state(data_line(text_of(arg(args, 0))), " No Connection To Send Data ");
  return Value();
}

Value ZB_VSL4SENDVETO(Args args) {
  send_by_state(veto_line(text_of(arg(args, 0))), " No Connection To Send Veto ");
  return Value();
}

// Only records the answer; nothing is sent to the client here.
Value ZB_VSL4ACCEPTCONNECTION(Args) {
  vars().request_accepted = Value(true);
  return Value();
}

Value ZB_VSL4REFUSECONNECTION(Args) {
  vars().request_accepted = Value(false);
  return Value();
}

Value ZB_VSL4VSL4_MULTISENDON(Args) {
  vars().multisend = Value(true);
  return Value();
}

Value ZB_VSL4VSL4_MULTISENDOFF(Args) {
  vars().multisend = Value(false);
  return Value();
}

Value ZB_VSL4VSL4_FEEDBACKON(Args) {
  vars().feedback = Value(true);
  return Value();
}

Value ZB_VSL4VSL4_FEEDBACKOFF(Args) {
  vars().feedback = Value(false);
  return Value();
}

Value ZB_VSL4CLIENTCLOSE(Args) {
  Vars& v = vars();
  const SocketHandle socket = socket_of(v.current_socket);
  sockets::close_socket(socket);
  if (!sockets::is_valid(socket)) return Value();
  const Value closed = socket_value(sockets::kInvalidSocket);
  // Entries are marked invalid, not removed. The system may give the closed handle's number to a
  // new connection, which a stale entry would then address.
  for (Value& entry : socket_list(v.client_sockets)) {
    if (socket_of(entry) == socket) entry = closed;
  }
  v.current_socket = closed;
  return Value();
}

}  // namespace zb
