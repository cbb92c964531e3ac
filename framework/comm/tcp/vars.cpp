/*
 * Gives the transport typed access to its state, which lives in global variables apart from the
 * queue of pending handshakes.
 */
#include "framework/comm/tcp/vars.h"

#include "framework/core/globals.h"

namespace zb::tcp {

// The references are bound on the first call and kept, so later changes must assign to these
// globals, not replace their storage.
Vars& vars() {
  static Vars v{
      global("VSL4_ISLISTEN"),      global("VSL4_MYSOCKET"),       global("VSL4_SCONSARR"),
      global("VSL4_OSOCKETCLIENT"), global("VSL4_WAITCONNECTION"), global("VSL4_CONREQSTATUS"),
      global("VSL4_MULTISEND"),     global("VSL4_FEEDBACK"),       global("VSL4_CCONSARR"),
      global("VSL4_OSOCKET"),       global("VSL4_CLICONSTATUS"),
  };
  return v;
}

void reset_vars() {
  Vars& v = vars();
  v.is_listen = Value(static_cast<int>(LS_CLIENT));
  v.my_socket = Value();
  v.server_clients = Value::array();
  // Not a number, so socket_of() turns it into the invalid handle.
  v.current_client = Value("");
  v.wait_connection = Value(false);
  v.request_accepted = Value(false);
  v.multisend = Value(false);
  v.feedback = Value(false);
  v.client_sockets = Value::array();
  v.current_socket = Value();
  v.client_state = Value(static_cast<int>(CS_NONE));
  // This queue is no global variable and has to be emptied separately.
  pending_handshakes().clear();
}

int64_t listen_state() { return vars().is_listen.integer(); }

sockets::SocketHandle socket_of(const Value& v) {
  return v.is_number() ? static_cast<sockets::SocketHandle>(v.integer()) : sockets::kInvalidSocket;
}

Array& socket_list(Value& list) {
  // A value that is no array is replaced by an empty one, so callers can append or loop without
  // checking.
  if (!list.is_array()) list = Value::array();
  return list.arr();
}

std::deque<sockets::SocketHandle>& pending_handshakes() {
  static std::deque<sockets::SocketHandle> pending;
  return pending;
}

}  // namespace zb::tcp
