// What the TCP engine delivers to the active server: connection requests, data lines and
// vetos, announced to the server's receive-veto reactions. Main thread only.
#pragma once
#include "framework/core/value.h"

namespace zb {

// ZB_VSL4CONNECTIONREQUEST() -> true: sets VSL4_CONREQSTATUS to true, then calls, in registry
// order, the reaction of every veto of the active server whose name is the same name as its
// receive veto (server slot 23), with reason code 1. A reaction refuses with ZB_REFCON.
Value ZB_VSL4CONNECTIONREQUEST(Args args);

// ZB_VSL4DATACOME(line) -> nil: prints "Data : " + line, calls the receive-veto reactions with
// reason code 2, then files the line, as received, as a "DATA_BLOCK" electron in the subshell
// of the input channel: the first channel of the active server whose name is the same name as
// server slot 21; the first atom whose trimmed name name-matches the channel's trimmed atom
// name; the first shell of that atom and subshell of that shell whose names are the same name
// as the channel's. Nothing is filed when one of them is missing.
Value ZB_VSL4DATACOME(Args args);

// ZB_VSL4VETOCOME(name) -> nil: prints "Veto : " + name, records the name as the received veto
// name (server slot 26), calls the receive-veto reactions with reason code 3, then the
// reaction of every veto of the active server whose name name-matches the trimmed received
// name, in registry order (an empty name matches every veto).
Value ZB_VSL4VETOCOME(Args args);

}  // namespace zb
