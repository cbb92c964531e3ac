// The TCP engine pass, run once per main-loop pass. Main thread only.
#pragma once
#include "framework/core/value.h"

namespace zb {

// ZB_VSL4ENGINE() -> nil: one engine pass.
//  0. Applies what accept threads have handed over since the last pass.
//  1. When VSL4_WAITCONNECTION is true, starts an accept thread and clears the flag.
//  2. In state 3, makes the handshake of the oldest pending client: receives its name, type and
//     eigen value (recorded as sender identity), asks the receive-veto reactions
//     (ZB_VSL4CONNECTIONREQUEST), and answers "Connection Accepted", or "Connection Refused"
//     and closes the client and drops it from VSL4_SCONSARR. The state becomes 3 again while
//     more clients wait for their handshake, else 2, or 1 when a refusal left no client. In
//     state 3 with no client at all the pass ends here.
//  3. In state 2, receives one line from every accepted client in order, making each the
//     current client, and dispatches every line that is not blank, then traces it; with
//     VSL4_FEEDBACK on the line is echoed to every client.
//  4. In state 0, receives one line from every outgoing connection in order, making each the
//     current outgoing socket, and dispatches and traces it.
// A line is a veto (ZB_VSL4VETOCOME) when it starts with the veto marker in any letter case,
// else data (ZB_VSL4DATACOME). Every receive waits at most 100 ms.
Value ZB_VSL4ENGINE(Args args);

}  // namespace zb
