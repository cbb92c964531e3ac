// The TCP gateway: a framework server program named "TCPIP" on the shared mailbox (VSL level
// 2) that carries the layer-3 requests of framework programs to TCP with the framework's own
// level-4 code, and brings what arrives from TCP back over the mailbox.
//
// One conversation at a time: the first program whose connection request arrives is accepted
// and owns the TCP side until it closes (veto CLOSE, or its disconnect) or its process ends
// (a kill -9 included: the gateway looks every 200 ms at the presence mark the process holds on
// its request record, and then drops the connection, closes the TCP side and traces
// "NAME is gone (its process ended): conversation with NAME ended"); requests of other
// programs meanwhile are refused. Per request vetos, taking the data lines that preceded them:
//   CONNECT   data address, data port: connect as a TCP client (handshake as "TCPIP")
//   BIND      data address, data port: listen on the port (all local addresses)
//   MULTISENDON / MULTISENDOFF, FEEDBACKON / FEEDBACKOFF: the listener's switches
//   SENDDATA  the last data line is sent as a data line
//   SENDVETO  the last data line is sent as a veto
//   CLOSE     the TCP side is closed (sockets, listener) and the conversation ends
// Data lines and vetos that arrive from TCP go to the conversation's program as mailbox data
// and vetos, in the order they arrived. Every step is traced on standard output, one line
// each, beginning with "gateway: ". Main thread only, except request_stop.
#pragma once
#include <string>
#include <string_view>

namespace gateway {

// Declares the server "TCPIP" at level 2 on the mailbox in `vsl_path` with its data, tree,
// vetos, channels and reactions, and starts the TCP transport. Returns false (after printing
// why on standard error) when the shared tables "ZB1.DBF" and "ZB2.DBF" are not in that folder.
bool start(const std::string& vsl_path);

// Runs the framework's main loop until request_stop() is called; then closes the TCP side and
// the mailbox. Returns the exit status (0).
int run();

// Asks the main loop to end at its next pass. Safe to call from a signal handler.
void request_stop();

// Sets the destinations a CONNECT may reach: a comma-separated list of HOST:PORT entries, HOST
// an IPv4 address or block ("10.0.0.0/8"), PORT a number or "*"; an entry without ":PORT"
// allows every port. A host name in a CONNECT is resolved and the first allowed address is the
// one connected to; a CONNECT to anything else is traced as not accepted and carried no
// further. Until this is called only 127.0.0.1 may be reached. Returns false, with the entry
// that could not be read in `*bad_entry`, and changes nothing when the list is not valid.
bool allow_destinations(std::string_view list, std::string* bad_entry);

}  // namespace gateway
