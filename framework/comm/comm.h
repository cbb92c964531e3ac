// The communication subsystem's registration.
#pragma once

namespace zb {

// Registers the veto, channel, connection and connection-operation functions and those of the
// shared-file transport.
void register_comm_functions();

}  // namespace zb
