/*
 * Keeps a list and its position in two ZB_SYSMEM slots and reads them afresh when needed, so no
 * state lives here and a script may change either slot in between. Forward moves are bounded by
 * the present length, and reading the current entry checks the range again because the list may
 * have shrunk since.
 */
#include "framework/data/cursor_list.h"

#include "framework/core/state.h"
#include "framework/data/model.h"

namespace zb {

const Array& list_entries(CursorList l) { return records(sysmem(l.list)); }

Array& list_for_update(CursorList l) {
  Value& v = sysmem(l.list);
  if (!v.is_array()) v = Value::array();
  return v.arr();
}

size_t list_length(CursorList l) { return list_entries(l).size(); }

int64_t list_cursor(CursorList l) {
  const Value& c = sysmem(l.cursor);
  return c.is_number() ? c.integer() : 0;
}

void set_list_cursor(CursorList l, int64_t cursor) { sysmem(l.cursor) = Value(cursor); }

void list_first(CursorList l) { set_list_cursor(l, list_length(l) > 0 ? 1 : 0); }

void list_last(CursorList l) { set_list_cursor(l, static_cast<int64_t>(list_length(l))); }

void list_next(CursorList l) {
  int64_t c = list_cursor(l);
  // A negative cursor counts as 0, so from -3 the next step lands on 1.
  if (c < 0) c = 0;
  if (c < static_cast<int64_t>(list_length(l))) set_list_cursor(l, c + 1);
}

void list_prev(CursorList l) {
  int64_t c = list_cursor(l);
  if (c > 1) set_list_cursor(l, c - 1);
}

Value move_cursor(void (*move)(CursorList), CursorList l) {
  move(l);
  return Value();
}

const Value* list_current(CursorList l) {
  const Array& items = list_entries(l);
  int64_t c = list_cursor(l);
  if (c < 1 || static_cast<size_t>(c) > items.size()) return nullptr;
  return &items[static_cast<size_t>(c - 1)];
}

void list_install(CursorList l, Value items) {
  // Taken before the move below, after which items may no longer hold the array.
  bool empty = records(items).empty();
  sysmem(l.list) = std::move(items);
  set_list_cursor(l, empty ? 0 : 1);
}

}  // namespace zb
