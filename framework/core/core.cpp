/*
 * Runs the registration function of each core module in turn, so that a single call makes all
 * their functions known to the function registry.
 */
#include "framework/core/core.h"

#include "framework/core/builtins.h"
#include "framework/core/circuits.h"
#include "framework/core/mainloop.h"
#include "framework/core/reactions.h"
#include "framework/core/servers.h"
#include "framework/core/state.h"

namespace zb {

void register_core_functions() {
  register_builtin_functions();
  register_state_functions();
  register_reaction_functions();
  register_server_functions();
  register_circuit_functions();
  register_mainloop_functions();
}

}  // namespace zb
