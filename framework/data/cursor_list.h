// Lists with a cursor kept in two ZB_SYSMEM slots: the open vessel's atom names, the four item
// lists of the open reaction, and the element list.
//
// The cursor is a 1-based position, 0 when there is no current entry. First and last go to the
// ends (0 on an empty list); next and previous stop at the ends. A slot that holds no array
// reads as an empty list and a cursor that holds no number reads as 0. Main thread only.
#pragma once
#include <cstdint>

#include "framework/core/value.h"

namespace zb {

// The ZB_SYSMEM slots of one list and its cursor.
struct CursorList {
  int list;    // slot holding the array
  int cursor;  // slot holding the cursor
};

// The list's entries (empty when the slot holds no array).
const Array& list_entries(CursorList l);
// The list array itself, installed as a new empty array first when the slot holds none.
Array& list_for_update(CursorList l);
size_t list_length(CursorList l);
int64_t list_cursor(CursorList l);
void set_list_cursor(CursorList l, int64_t cursor);

// cursor := 1 on a non-empty list, else 0.
void list_first(CursorList l);
// cursor := length on a non-empty list, else 0.
void list_last(CursorList l);
// cursor += 1 unless it is at (or past) the last entry; from 0 it goes to 1.
void list_next(CursorList l);
// cursor -= 1 when it is above 1.
void list_prev(CursorList l);

// Moves the cursor of `l` with `move` (one of the four above) and returns nil: the body of every
// script function that walks a list.
Value move_cursor(void (*move)(CursorList), CursorList l);

// The entry at the cursor, or nullptr when there is none.
const Value* list_current(CursorList l);

// Installs `items` (an array) as the list and puts the cursor on its first entry (0 if empty).
void list_install(CursorList l, Value items);

}  // namespace zb
