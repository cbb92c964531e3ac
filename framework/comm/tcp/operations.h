// The TCP transport's operations that the connection operations call at VSL level 4:
// start-up, bind, connect with the handshake, the sends by listener state, the answer to a
// pending handshake, the multi-send and feedback switches, and closing the outgoing socket.
// Main thread only.
#pragma once
#include <chrono>

#include "framework/core/value.h"

namespace zb {

// ZB_VSL4STARTUP() -> nil: creates the eleven VSL4_* globals with their initial values,
// initialises the socket layer, clears the console in colour "W/B" and prints "Welcome To" and
// "TCP/IP Server ". Accept threads started before hand nothing over any more.
Value ZB_VSL4STARTUP(Args args);

// ZB_VSL4BIND(port digits) -> nil: listens on every local IPv4 address at the port (0 lets the
// system choose one, see ZB_VSL4BOUNDPORT), prints " BIND " and " Port         : " + port,
// requests an accept and enters state 1. When the port cannot be bound it also prints
// " Bind Failed, Error Code : " and the error number; the accept thread then fails at once and
// no further accept is requested.
Value ZB_VSL4BIND(Args args);

// ZB_VSL4BOUNDPORT() -> the port number of the listening socket, or -1 when there is none.
Value ZB_VSL4BOUNDPORT(Args args);

// ZB_VSL4CONNECT(address, port digits) -> nil: connects as a client to a host name or dotted
// address, makes the socket the current outgoing one and appends it to VSL4_CCONSARR (a failed
// connection too), sends the active server's name, type and eigen value, and waits for the
// answer line. The connect and that wait end together once the connect time-out
// (ZB_VSL4_CONNECT_TIMEOUT, default 5 s) has passed since the call began, so the call holds the
// main loop at most that long; the result is there when it returns. VSL4_CLICONSTATUS is 1
// meanwhile, then 2 when the answer is "Connection Accepted" (any letter case, surrounding
// blanks ignored), else 0; an answer that comes later arrives as a data line.
Value ZB_VSL4CONNECT(Args args);

// ZB_VSL4SENDDATA(data) / ZB_VSL4SENDVETO(veto) -> nil: send data + CR LF, or the veto marker,
// the veto and CR LF. State 2: to every accepted client with multi-send on, else to the
// current client. State 0: to the current outgoing socket when the handshake was accepted,
// else prints " No Connection To Send Data " / " No Connection To Send Veto ". States 1 and 3:
// nothing is sent or printed. Each send prints " Send Data :" + the line with its CR LF and
// " Error Code : " + the socket error code.
Value ZB_VSL4SENDDATA(Args args);
Value ZB_VSL4SENDVETO(Args args);

// ZB_VSL4ACCEPTCONNECTION() / ZB_VSL4REFUSECONNECTION() -> nil: VSL4_CONREQSTATUS := true /
// false, the answer to the pending handshake.
Value ZB_VSL4ACCEPTCONNECTION(Args args);
Value ZB_VSL4REFUSECONNECTION(Args args);

// The switches -> nil: VSL4_MULTISEND and VSL4_FEEDBACK := true / false.
Value ZB_VSL4VSL4_MULTISENDON(Args args);
Value ZB_VSL4VSL4_MULTISENDOFF(Args args);
Value ZB_VSL4VSL4_FEEDBACKON(Args args);
Value ZB_VSL4VSL4_FEEDBACKOFF(Args args);

// ZB_VSL4CLIENTCLOSE() -> nil: closes the current outgoing socket. It stays the current socket
// and in VSL4_CCONSARR as a socket that cannot be used (sends fail, receives give empty lines),
// so that a later socket that gets the same handle number is never mistaken for it.
Value ZB_VSL4CLIENTCLOSE(Args args);

}  // namespace zb
