// Domains, marks, copy and move: operations on the element list and on whole subshells.
//
// Copy, move and mark resolve their addresses over the records of every server. Copy and move
// compare each level by upper-cased begins-with; mark finds the atom and the subshell by same
// name (trimmed, upper-cased, equal) and the shell by trimmed begins-with. Only variables
// (type 1 electrons) are copied, moved or marked. An address that resolves to no subshell copies,
// moves or marks nothing. Nothing is reported. Main thread only.
#pragma once
#include "framework/core/value.h"

namespace zb {

// ZB_SETDOMAIN(array) -> nil: the caller's very array becomes the element list; cursor 0. A
// value that is no array is the argument error.
Value ZB_SETDOMAIN(Args args);
// ZB_CLOSEDOMAIN() -> nil: a new empty element list; cursor 0.
Value ZB_CLOSEDOMAIN(Args args);
// ZB_ADDMARK(mark, atom, shell, subshell) -> nil: each variable of the subshell is renamed to the
// trimmed mark followed by its trimmed name. A mark that is no string is the argument error.
Value ZB_ADDMARK(Args args);
// ZB_COPYTA(atom, shell, subshell) -> nil: copies the active subshell's variables to the target.
Value ZB_COPYTA(Args args);
// ZB_ACOPYTA(source atom, shell, subshell, target atom, shell, subshell) -> nil: appends to
// ZB_VARS a copy of each variable of the source (records present before the call only), with
// the target's owner ids and a new electron id; values are shared, not duplicated.
Value ZB_ACOPYTA(Args args);
// ZB_MOVETA(atom, shell, subshell) -> nil: moves the active subshell's variables to the target.
Value ZB_MOVETA(Args args);
// ZB_AMOVETA(source atom, shell, subshell, target atom, shell, subshell) -> nil: gives each
// variable of the source the target's owner ids; positions, ids, names and values stay.
Value ZB_AMOVETA(Args args);

void register_domain_functions();

}  // namespace zb
