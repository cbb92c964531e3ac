// The TCP transport's state: the eleven VSL4_* globals, created by name when the transport
// starts, and the main thread's queue of accepted clients whose handshake is still to come.
//
// Sockets are kept in the globals as numbers (the operating system's handle); VSL4_MYSOCKET and
// VSL4_OSOCKET hold nil before there is a socket, VSL4_OSOCKETCLIENT holds "" (no socket). A
// socket that could not be made is kept as sockets::kInvalidSocket, on which every send and
// receive fails. Main thread only.
#pragma once
#include <deque>
#include <string>

#include "framework/core/value.h"
#include "platform/sockets/sockets.h"

namespace zb::tcp {

// Listener states (VSL4_ISLISTEN).
enum ListenState : int {
  LS_CLIENT = 0,     // not listening: client role
  LS_LISTENING = 1,  // listening, no client connected
  LS_CONNECTED = 2,  // one or more clients connected and accepted
  LS_HANDSHAKE = 3,  // a client was accepted and its handshake is pending
};

// Client states (VSL4_CLICONSTATUS).
enum ClientState : int {
  CS_NONE = 0,        // not connected, or refused
  CS_CONNECTING = 1,  // ZB_VSL4CONNECT is running
  CS_ACCEPTED = 2,    // the listener accepted the handshake
};

// References to the eleven globals (created as nil on first use).
struct Vars {
  Value& is_listen;         // VSL4_ISLISTEN: ListenState
  Value& my_socket;         // VSL4_MYSOCKET: the listening socket
  Value& server_clients;    // VSL4_SCONSARR: accepted client sockets, in order of acceptance
  Value& current_client;    // VSL4_OSOCKETCLIENT: the client that listener sends go to
  Value& wait_connection;   // VSL4_WAITCONNECTION: the next pass starts an accept thread
  Value& request_accepted;  // VSL4_CONREQSTATUS: answer to the pending handshake
  Value& multisend;         // VSL4_MULTISEND: listener sends go to every client
  Value& feedback;          // VSL4_FEEDBACK: the listener echoes every line to every client
  Value& client_sockets;    // VSL4_CCONSARR: sockets of outgoing connections
  Value& current_socket;    // VSL4_OSOCKET: the outgoing socket that client sends go to
  Value& client_state;      // VSL4_CLICONSTATUS: ClientState
};
Vars& vars();

// Gives the eleven globals their initial values and forgets the pending handshakes.
void reset_vars();

// VSL4_ISLISTEN as a number (0 when it holds none).
int64_t listen_state();

// The socket a global or list entry holds; kInvalidSocket for anything but a number.
sockets::SocketHandle socket_of(const Value& v);

// The value kept for a socket.
inline Value socket_value(sockets::SocketHandle s) { return Value(static_cast<int64_t>(s)); }

// The array a list global holds, made an empty array first when it holds something else.
Array& socket_list(Value& list);

// Accepted clients whose handshake has not been made yet, oldest first.
std::deque<sockets::SocketHandle>& pending_handshakes();

}  // namespace zb::tcp
