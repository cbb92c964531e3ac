// The whole framework: one call that registers every framework function by name.
#pragma once

namespace zb {

// Registers the functions of every framework subsystem with the function registry, so that
// call strings reach each of them by name. Idempotent.
void register_all_functions();

}  // namespace zb
