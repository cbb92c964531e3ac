// The framework data model: registration of all its functions with the function registry.
#pragma once

namespace zb {

// Registers every function of the data model (atoms to vessels, data-model reactions, elements,
// domains, marks, copy and move, subshell load and upload, virtual data files), so that call
// strings reach each by name.
void register_data_functions();

}  // namespace zb
