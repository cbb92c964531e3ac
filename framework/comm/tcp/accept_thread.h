// The accept thread: one blocking accept on the listening socket per thread, and the safe way
// its result reaches the main thread.
//
// The engine starts the thread running the framework's own ZB_VSL4ACCEPT (never a function a
// script registered under that name: script code must not run on another thread) with five
// references, in this order: VSL4_MYSOCKET (read), VSL4_OSOCKETCLIENT (written with the new
// socket), VSL4_ISLISTEN (written 3), VSL4_SCONSARR (appended to) and VSL4_WAITCONNECTION (written
// true). A reference is a code block that the thread may call: with no argument it gives the
// variable as it was when the thread started, with one argument it records a write. The globals
// themselves are never touched by the thread. Its trace lines, the writes for each client (in
// one piece, ending with the append to VSL4_SCONSARR) and, when it ends, the write of the wait
// flag go to the main thread through a threads::HandOver; the main thread prints and
// applies them at the start of its next engine pass (apply_accept_reports), so it never sees
// state 3 before the new socket is in VSL4_SCONSARR and never walks that list while it grows.
#pragma once
#include "framework/core/value.h"

namespace zb {

// ZB_VSL4ACCEPT(my socket, current client, listen state, client list, wait flag) -> nil: the
// accept thread's body, working through the five references. Prints "before accept", waits
// without a time limit for one connection, prints "after accept" and "Send welcome", and writes
// the new socket as current client, state 3 and the socket appended to the client list; those
// three writes reach the main thread together, which holds them until the client has greeted
// (see greetings.h). Connections that are already waiting (up to 64 in all) are taken the same
// way, each with "after accept" and "Send welcome"; then the wait flag is written true. The
// thread never waits for a greeting. With ZB_VSL4_ALLOW set, a connection from any other
// address is closed at once ("Connection Refused From : " and the address) and the wait goes
// on. A failed accept that may pass (out of descriptors, for one) is printed once ("Accept
// Failed, Error Code : ", the error number and ", Retrying") and tried again every 100 ms; any
// other failure (the listener is gone) is printed without ", Retrying" and writes nothing, so
// no further accept is requested. Called with anything but five references it does nothing.
// Runs on the accept thread; the name is reserved, so DEFINE cannot replace it.
Value ZB_VSL4ACCEPT(Args args);

namespace tcp {

// Positions of the five references in the arguments of ZB_VSL4ACCEPT (0-based).
enum SharedVariable : int {
  SV_MY_SOCKET = 0,        // VSL4_MYSOCKET
  SV_CURRENT_CLIENT = 1,   // VSL4_OSOCKETCLIENT
  SV_LISTEN_STATE = 2,     // VSL4_ISLISTEN
  SV_SERVER_CLIENTS = 3,   // VSL4_SCONSARR
  SV_WAIT_CONNECTION = 4,  // VSL4_WAITCONNECTION
  SV_COUNT = 5
};

// Starts an accept thread running ZB_VSL4ACCEPT on the socket in VSL4_MYSOCKET, with the
// allow-list in force now; its hand-over wakes a wait of the engine. Returns false, after
// printing "Accept Thread Not Started", when the system cannot start a thread. Main thread
// only.
bool start_accept_thread();

// Prints the trace lines that accept threads have handed over and applies their writes, in
// the order they were made; the writes for a new client are held until it has greeted, and a
// socket appended to VSL4_SCONSARR then also joins the pending handshakes. Main thread only.
void apply_accept_reports();

// Starts a new hand-over: whatever accept threads started before hand over later is dropped.
// Main thread only.
void reset_accept_hand_over();

// The number of accept threads that have been started and have not ended yet. Any thread.
int running_accept_threads();

}  // namespace tcp
}  // namespace zb
