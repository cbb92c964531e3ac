// The object layer: registration of all its functions with the function registry.
#pragma once

namespace zb {

// Registers the class and object calls (ZB_NCLASS ... ZB_CASMETHOD), the member lists
// (ZB_HOOP1, ZB_HOOP2, ZB_HOOP3) and the dispatch (ZB_OOP1, ZB_OOP2).
void register_object_functions();

}  // namespace zb
