// Elements: electrons seen through the element list, a list of ZB_VARS positions with a cursor
// (ZB_SYSMEM slots 4 and 5), plus named lists held in globals, and the stack and queue built on
// the element list.
//
// An element's id is its entry in the list, the position of its record in ZB_VARS. Removing a
// record moves every later record up; ZB_DAE corrects the open element list for that, nothing
// corrects positions kept elsewhere. The list may be an array the caller also holds (a domain):
// changes made here show in the caller's array. Nothing is reported; entries that designate no
// record read as "" and are removed without touching ZB_VARS. Main thread only.
#pragma once
#include "framework/core/state.h"
#include "framework/core/value.h"
#include "framework/data/cursor_list.h"

namespace zb {

// The element list and its cursor.
inline constexpr CursorList kElementList{SM_ELEMENTS, SM_ELEMENT_CURSOR};

// ZB_CNELE(name, type) -> nil: a new electron {ZB_AS, atom, shell, subshell, next id, type,
// name, "NULL"} in the active subshell, appended to the element list and made current. The
// address resolves among the active server's records by upper-cased begins-with, untrimmed; the
// initial number 0 of an unselected name counts as the empty name (the first record matches).
// From the first level that matches nothing the owner ids are nil.
Value ZB_CNELE(Args args);
// ZB_EID() -> the entry at the cursor (the element id); 0 when there is none.
Value ZB_EID(Args args);
// ZB_ENUM() -> the cursor.
Value ZB_ENUM(Args args);
// ZB_ENAME() -> the current element's name; "" when there is none.
Value ZB_ENAME(Args args);
// ZB_EVALUE() -> the current element's value; "" when there is none.
Value ZB_EVALUE(Args args);
// ZB_SEVALUE(value) -> nil: stores the current element's value; nothing without one.
Value ZB_SEVALUE(Args args);
// ZB_AEC() -> the number of entries in the element list.
Value ZB_AEC(Args args);
// ZB_GTFE, ZB_GTLE, ZB_GTNE, ZB_GTPE -> nil: first, last, next, previous element.
Value ZB_GTFE(Args args);
Value ZB_GTLE(Args args);
Value ZB_GTNE(Args args);
Value ZB_GTPE(Args args);
// ZB_DAE() -> nil: removes the current entry and its ZB_VARS record, renumbers the remaining
// entries above the removed position, and moves the cursor back by one.
Value ZB_DAE(Args args);
// ZB_DAAE() -> nil: removes every record the list names (positions as before the call, each
// once) and installs a new empty list with cursor 0. Nothing on an empty list.
Value ZB_DAAE(Args args);
// ZB_OEL(name) -> nil: opens the named list held by the global `name` (stored unchecked).
Value ZB_OEL(Args args);
// ZB_CEL() -> nil: closes the named list (slot 6 := 0).
Value ZB_CEL(Args args);
// ZB_AETL() -> nil: appends the current element id (0 without one) to the open named list.
// Nothing when no named list is open or its global holds no array.
Value ZB_AETL(Args args);
// ZB_DEFL() -> nil: removes every entry equal to the current element id from the open named
// list. Nothing when no named list is open or its global holds no array.
Value ZB_DEFL(Args args);
// ZB_PUSH(value) -> nil: ZB_CNELE("ANY_NAME", 2) then ZB_SEVALUE(value).
Value ZB_PUSH(Args args);
// ZB_POP() -> the last element's value, which is deleted; "" on an empty list.
Value ZB_POP(Args args);
// ZB_FRONT() -> the first element's value, which is deleted; "" on an empty list.
Value ZB_FRONT(Args args);

void register_element_functions();

}  // namespace zb
