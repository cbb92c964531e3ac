// System tasks: reactions of event servers that run when a program raises a framework event.
//
// ZB_SSSYS holds 23 lists, one per event kind; an entry names the reaction to call, the type
// of the server that registered it, the net it serves and that server's position. ZB_SYSRUN
// calls the entries of the raising server's net in order, each with ZB_AS set to its own
// server, and returns the consent flag the reactions leave. Main thread only.
#pragma once
#include <string_view>

#include "framework/core/value.h"

namespace zb {

// Slots of a system-task entry in a list of ZB_SSSYS.
enum SysTaskSlot : int {
  SYS_ADDRESS = 1,  // reaction address to call
  SYS_TYPE = 2,     // type number of the registering server
  SYS_NET = 3,      // name of the net it serves, "" when no net was current
  SYS_SERVER = 4,   // position of the registering server in ZB_SERVERS
  SYS_SIZE = 4
};

// Event kinds: the number of the list in ZB_SSSYS.
enum SysEvent : int {
  EV_ATOM_OPEN = 1,
  EV_ATOM_CLOSE = 2,
  EV_SHELL_OPEN = 3,
  EV_SHELL_CLOSE = 4,
  EV_SUBSHELL_OPEN = 5,
  EV_SUBSHELL_CLOSE = 6,
  EV_ELECTRON_ADD = 7,
  EV_ELECTRON_DELETE = 8,
  EV_ELECTRON_READ = 9,
  EV_ELECTRON_CHANGE = 10,
  EV_VESSEL_OPEN = 11,
  EV_VESSEL_CLOSE = 12,
  EV_REACTION_OPEN = 13,
  EV_REACTION_CLOSE = 14,
  EV_CIRCUIT_START = 15,
  EV_CIRCUIT_END = 16,
  EV_BRANCH_START = 17,
  EV_BRANCH_END = 18,
  EV_RESISTANCE_START = 19,
  EV_RESISTANCE_END = 20,
  EV_VETO_REQUEST = 21,
  EV_VETO_ACCEPTED = 22,
  EV_VETO_REFUSED = 23,
  EV_FIRST = 1,
  EV_LAST_DATA = 14,   // data events 1..14
  EV_FIRST_CODE = 15,  // code events 15..20
  EV_LAST_CODE = 20,
  EV_FIRST_VETO = 21,  // veto events 21..23
  EV_COUNT = 23
};

// The reaction address an event server registers for event kind `n` (1..23), "" otherwise.
std::string_view event_address(int n);

// ZB_SYSON() / ZB_SYSOFF() -> nil: switch system tasks on / off (ZB_SYSMEM SM_SYS_SWITCH).
Value ZB_SYSON(Args args = {});
Value ZB_SYSOFF(Args args = {});
// ZB_SYSSTATUS() -> the system-task switch.
Value ZB_SYSSTATUS(Args args = {});

// ZB_SFON() / ZB_SFOFF() -> nil: set the consent flag (SM_SYS_CONSENT) to true / false; an
// event reaction calls ZB_SFOFF to answer "no" to the raiser.
Value ZB_SFON(Args args = {});
Value ZB_SFOFF(Args args = {});

// ZB_SYSADD(n, address, type, net) -> nil: appends {address, type, net, ZB_AS} to list n. An
// event number outside 1..23 (or not a number) does nothing.
Value ZB_SYSADD(Args args);
// ZB_SYSDEL(n, address, type, net) -> nil: removes from list n every entry whose address begins
// with `address`, whose type equals `type` and whose net begins with `net` (letter case
// significant; an empty string matches every entry); the others keep their order. An event
// number outside 1..23 does nothing.
Value ZB_SYSDEL(Args args);
// ZB_SYSRUN(n) -> logical: raises event n. With the switch off, or for an event number outside
// 1..23, returns true and calls nothing. Otherwise calls, in order, the reaction of every entry
// of list n whose net is the same name as the active server's net (ZB_GETNETNAME), with ZB_AS
// set to the entry's server for the call and restored afterwards; after each call the answer
// becomes the consent flag, which is set back to true. Returns the answer (true when nothing
// was called). Entries added while the event runs wait for the next event; entries removed
// before they are reached are not called.
Value ZB_SYSRUN(Args args);

// ZB_SRDATA(), ZB_SRCODE(), ZB_SRVETO() -> nil: register the active server for the data events
// 1..14, the code events 15..20 or the veto events 21..23, in increasing order, each with its
// event address, ZB_SERTYPE() and the current net name.
Value ZB_SRDATA(Args args = {});
Value ZB_SRCODE(Args args = {});
Value ZB_SRVETO(Args args = {});

// ZB_SYSWORK() -> logical: the start-up step of the main loop by the active server's type.
// Ordinary types (1..4) join the current net; "NETWORK" creates a net and runs its pending
// start functions; event servers (7..13) register their events and return false, which tells
// the main loop not to run; every other type does nothing and returns true.
Value ZB_SYSWORK(Args args = {});

// Registers the functions of this file.
void register_systask_functions();

}  // namespace zb
