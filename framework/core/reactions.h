// The reaction registry and call by address.
//
// ZB_RESISTANCES holds {server index, call string, address} entries in registration order;
// ZB_IDLE holds {server index, address} entries that the main loop calls on every pass.
#pragma once
#include "framework/core/value.h"

namespace zb {

// Slots of a ZB_RESISTANCES entry.
enum ReactionSlot : int {
  RS_SERVER = 1,   // server index: ZB_AS at registration
  RS_CALL = 2,     // call string, e.g. "WIN32EVENTS()"
  RS_ADDRESS = 3,  // reaction address
};

// Slots of a ZB_IDLE entry.
enum IdleSlot : int {
  IS_SERVER = 1,   // server index
  IS_ADDRESS = 2,  // reaction address
};

// ZB_NEWR(call string, address) -> nil: registers a reaction for the active server.
Value ZB_NEWR(Args args);
// ZB_GRFUNC(address) -> call string or nil: exact upper-cased comparison, no trimming.
Value ZB_GRFUNC(Args args);
// ZB_CALLR(address[argument list]) -> the reaction's result, nil when nothing is registered.
Value ZB_CALLR(Args args);
// ZB_ADDRES(address) -> nil: adds the address to the idle list for the active server.
Value ZB_ADDRES(Args args);

// C++ convenience forms.
Value callr(std::string_view text);

// The call string that ZB_CALLR would evaluate for `text`, or nil when no entry matches.
Value resolve_call(std::string_view text);

// Work-area restore: during the main loop's shared-file pass, makes the table that was selected
// before the pass current again, on its old record.
void restore_work_area();

void register_reaction_functions();

}  // namespace zb
