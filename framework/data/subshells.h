// Subshell load and upload: the variables of the active subshell (the active address, ZB_SYSMEM
// slots 1-3) become globals named after them, and go back again.
//
// Both look only at the active server's records and take the first match at each level, but
// they compare names differently: a load wants each name equal after trimming and upper-casing
// both sides; an upload wants the upper-cased stored name to begin with the upper-cased active
// name, nothing trimmed. Before any selection (the slots hold the number 0) nothing resolves.
// Main thread only.
#pragma once
#include "framework/core/value.h"

namespace zb {

// ZB_LOADSUBSHELL() -> nil: the element list becomes a new list of the positions of every
// electron of the subshell, in ZB_VARS order (cursor 1, or 0 when empty); each variable (type 1)
// sets the global named after it, created when missing. An address that resolves to nothing
// leaves an empty list.
Value ZB_LOADSUBSHELL(Args args);
// ZB_UPLOADSUBSHELL() -> nil: a new empty element list, cursor 0; each variable of the subshell
// takes the current value of the global named after it. A variable whose global does not exist
// keeps its value; data blocks and references are never written.
Value ZB_UPLOADSUBSHELL(Args args);

void register_subshell_functions();

}  // namespace zb
