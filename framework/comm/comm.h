// The communication subsystem's registration.
#pragma once

namespace zb {

// Registers the veto, channel, connection and connection-operation functions.
void register_comm_functions();

}  // namespace zb
