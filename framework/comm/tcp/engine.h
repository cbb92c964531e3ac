// The TCP engine pass, run once per main-loop pass. Main thread only.
#pragma once
#include <chrono>

#include "framework/core/value.h"

namespace zb {

// The longest an engine pass waits for input, for all sockets together.
inline constexpr std::chrono::milliseconds kPassWait{100};

// ZB_VSL4ENGINE() -> nil: one engine pass.
//  0. Applies what accept threads have handed over since the last pass.
//  1. When VSL4_WAITCONNECTION is true, starts an accept thread and clears the flag.
//  2. Takes without waiting what new clients have sent of their greetings, and makes each one
//     that has greeted a client (greetings.h). In state 3, makes the handshake of every
//     pending client, oldest first: traces its name, type and eigen value as gathered
//     (recorded as sender identity), asks the receive-veto reactions
//     (ZB_VSL4CONNECTIONREQUEST), and answers "Connection Accepted", or "Connection Refused"
//     and closes the client and drops it from VSL4_SCONSARR. The state is 3 while more clients
//     wait for their handshake, then 2, or 1 when refusals left no client. In state 3 with no
//     client at all the pass ends here. No handshake waits for input.
//  3. In state 2, waits at most kPassWait for input on all accepted clients at once, then
//     receives one line from every client that has input, in list order, making each the
//     current client, and dispatches every line that is not blank, then traces it; with
//     VSL4_FEEDBACK on the line is echoed to every client.
//  4. In state 0, the same for the outgoing connections, making each the current outgoing
//     socket. Clients never echo.
// A line is a veto (ZB_VSL4VETOCOME) when it starts with the veto marker in any letter case,
// else data (ZB_VSL4DATACOME). A socket whose peer closed or failed, that sent a line longer
// than the line limit or that holds more unsent output than the queue limit is closed and
// dropped from its list, with a trace line (" Connection Closed, Error Code : " and the code,
// " Line Too Long, Connection Closed ", " Output Queue Full, Connection Closed "). Queued
// output goes out while the pass waits. The console trace of the pass is written in one piece
// at its end and before each wait.
Value ZB_VSL4ENGINE(Args args);

namespace tcp {

// Waits at most `limit` for input on the sockets the next engine pass reads (the accepted
// clients in state 2, the outgoing connections in state 0) or for a connection handed over by
// the accept thread; sends queued output meanwhile. Returns true when there is something for
// the next pass, false after the time-out. Main thread only.
bool wait_for_input(std::chrono::milliseconds limit);

}  // namespace tcp

}  // namespace zb
