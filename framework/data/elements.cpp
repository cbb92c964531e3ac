/*
 * Keeps a list of ZB_VARS positions with a cursor and lets callers create, read, change and delete
 * the record that the cursor's entry designates. Creating appends a record, then its position, and
 * puts the cursor there; reads and writes go from cursor to entry to record. Deleting shifts later
 * records, so the list and the ZB_VARS change counter must follow in the same call. Push, pop and
 * front are built from these steps and move the shared cursor.
 */
#include "framework/data/elements.h"

#include <vector>

#include "framework/core/functions.h"
#include "framework/core/globals.h"
#include "framework/data/address.h"
#include "framework/data/atoms.h"
#include "framework/data/model.h"

namespace zb {
namespace {

constexpr AddressRule kElementRule{true, NameTest::kNameMatches, NameTest::kNameMatches,
                                   NameTest::kNameMatches};

// An active-address name as ZB_CNELE uses it: the unselected initial 0 is the empty name.
Value active_name(int n) {
  // Other numbers pass through unchanged, so a selected 5 does not turn into the empty name that
  // matches the first record.
  const Value& v = sysmem(n);
  return is_number_equal(v, 0) ? Value("") : v;
}

// The record of the current element, or nullptr when there is none.
const Value* current_record() {
  const Value* entry = list_current(kElementList);
  return entry ? var_at(*entry) : nullptr;
}

// The array held by the global named in slot 6, or nullptr.
Array* open_named_list() {
  // The name is looked up again on each call, so no array pointer is kept between calls; the 0
  // that marks a closed list fails the string test.
  const Value& name = sysmem(SM_OPEN_LIST);
  if (!name.is_string()) return nullptr;
  Value* list = find_global(name.str());
  return list && list->is_array() ? &list->arr() : nullptr;
}

Value decremented(const Value& v) {
  return v.is_int() ? Value(v.integer() - 1) : Value(v.number() - 1);
}

}  // namespace

Value ZB_CNELE(Args args) {
  SubshellIds ids = resolve_address(active_name(SM_ATOM), active_name(SM_SHELL),
                                    active_name(SM_SUBSHELL), kElementRule);
  size_t pos =
      append_electron(ids.atom, ids.shell, ids.subshell, arg(args, 1), arg(args, 0), "NULL");
  Array& list = list_for_update(kElementList);
  list.emplace_back(static_cast<int64_t>(pos));
  // The cursor is 1-based, so the list size designates the entry just appended.
  set_list_cursor(kElementList, static_cast<int64_t>(list.size()));
  return Value();
}

Value ZB_EID(Args) {
  const Value* entry = list_current(kElementList);
  return entry ? *entry : Value(0);
}

Value ZB_ENUM(Args) { return Value(list_cursor(kElementList)); }

Value ZB_ENAME(Args) {
  const Value* rec = current_record();
  return rec ? field(*rec, VAR_NAME) : Value("");
}

Value ZB_EVALUE(Args) {
  const Value* rec = current_record();
  return rec ? field(*rec, VAR_VALUE) : Value("");
}

Value ZB_SEVALUE(Args args) {
  const Value* rec = current_record();
  // A record with fewer than 8 slots has no value slot and is left alone; slot 8 is index 7.
  if (rec && rec->is_array() && rec->items().size() >= VAR_SIZE)
    rec->arr()[VAR_VALUE - 1] = arg(args, 0);
  return Value();
}

Value ZB_AEC(Args) { return Value(static_cast<int64_t>(list_length(kElementList))); }

Value ZB_GTFE(Args) { return move_cursor(list_first, kElementList); }
Value ZB_GTLE(Args) { return move_cursor(list_last, kElementList); }
Value ZB_GTNE(Args) { return move_cursor(list_next, kElementList); }
Value ZB_GTPE(Args) { return move_cursor(list_prev, kElementList); }

Value ZB_DAE(Args) {
  if (!list_current(kElementList)) return Value();
  int64_t p = list_cursor(kElementList);
  Array& list = list_for_update(kElementList);
  // Copied before the erase, because the position is still needed to find the record and renumber
  // the rest.
  Value r = list[static_cast<size_t>(p - 1)];
  list.erase(list.begin() + (p - 1));
  if (var_at(r)) {
    Array& vars = vars_registry().arr();
    vars.erase(vars.begin() + (r.integer() - 1));
    note_vars_changed();
    // With {10, 11, 12} and the cursor on 11, only 12 lies above the gap, leaving {10, 11}.
    for (Value& e : list)
      if (e.is_number() && e.number() > r.number()) e = decremented(e);
  }
  set_list_cursor(kElementList, p - 1);
  return Value();
}

Value ZB_DAAE(Args) {
  const Array& list = list_entries(kElementList);
  if (list.empty()) return Value();
  if (vars_registry().is_array()) {
    Array& vars = vars_registry().arr();
    // Marking first lets the list be read against unshifted positions. With four records and {2,
    // 2, 9}, position 2 is marked once, 9 is ignored, and records 3 and 4 move to 2 and 3.
    std::vector<bool> doomed(vars.size(), false);
    for (const Value& e : list)
      if (var_at(e)) doomed[static_cast<size_t>(e.integer() - 1)] = true;
    size_t kept = 0;
    for (size_t i = 0; i < vars.size(); ++i)
      if (!doomed[i]) vars[kept++] = std::move(vars[i]);
    vars.resize(kept);
  }
  note_vars_changed();
  list_install(kElementList, Value::array());
  return Value();
}

Value ZB_OEL(Args args) {
  sysmem(SM_OPEN_LIST) = arg(args, 0);
  return Value();
}

Value ZB_CEL(Args) {
  sysmem(SM_OPEN_LIST) = Value(0);
  return Value();
}

Value ZB_AETL(Args) {
  if (Array* named = open_named_list()) named->push_back(ZB_EID({}));
  return Value();
}

Value ZB_DEFL(Args) {
  Array* named = open_named_list();
  if (!named) return Value();
  Value id = ZB_EID({});
  // With no current element the id is 0, so stored 0 entries are the ones removed.
  std::erase_if(*named, [&](const Value& e) { return e.same(id); });
  return Value();
}

Value ZB_PUSH(Args args) {
  Value element[] = {Value("ANY_NAME"), Value(int{ET_DATA_BLOCK})};
  // This must come first: it makes the new element current, so that ZB_SEVALUE replaces its
  // initial "NULL".
  ZB_CNELE(Args(element, 2));
  ZB_SEVALUE(args);
  return Value();
}

Value ZB_POP(Args) {
  ZB_GTLE({});
  // Read before ZB_DAE deletes the record. On an empty list this gives "" and ZB_DAE does nothing.
  Value v = ZB_EVALUE({});
  ZB_DAE({});
  return v;
}

Value ZB_FRONT(Args) {
  // Needed before each read, since deleting the first entry leaves the cursor at 0, on no element.
  ZB_GTFE({});
  Value v = ZB_EVALUE({});
  ZB_DAE({});
  return v;
}

void register_element_functions() {
  register_functions({{"ZB_CNELE", ZB_CNELE}, {"ZB_EID", ZB_EID},       {"ZB_ENUM", ZB_ENUM},
                      {"ZB_ENAME", ZB_ENAME}, {"ZB_EVALUE", ZB_EVALUE}, {"ZB_SEVALUE", ZB_SEVALUE},
                      {"ZB_AEC", ZB_AEC},     {"ZB_GTFE", ZB_GTFE},     {"ZB_GTLE", ZB_GTLE},
                      {"ZB_GTNE", ZB_GTNE},   {"ZB_GTPE", ZB_GTPE},     {"ZB_DAE", ZB_DAE},
                      {"ZB_DAAE", ZB_DAAE},   {"ZB_OEL", ZB_OEL},       {"ZB_CEL", ZB_CEL},
                      {"ZB_AETL", ZB_AETL},   {"ZB_DEFL", ZB_DEFL},     {"ZB_PUSH", ZB_PUSH},
                      {"ZB_POP", ZB_POP},     {"ZB_FRONT", ZB_FRONT}});
}

}  // namespace zb
