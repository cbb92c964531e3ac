// Registration of every function of the framework core with the function registry.
#pragma once

namespace zb {

// Registers the built-ins, ZB_ON, the reaction, server, circuit and main-loop functions.
void register_core_functions();

}  // namespace zb
