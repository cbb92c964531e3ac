/*
 * Collects the names of the atoms attached to a vessel into a list with a cursor, and selects the
 * atom under that cursor. ZB_OVESSEL fills the list, the ZB_GT functions move the cursor, and
 * ZB_SAA passes the current name to ZB_SELECT. The list is a snapshot: later changes to the
 * vessel's atoms show only after another ZB_OVESSEL.
 */
#include "framework/data/vessels.h"

#include "framework/core/first_index.h"
#include "framework/core/functions.h"
#include "framework/core/names.h"
#include "framework/core/state.h"
#include "framework/data/address.h"
#include "framework/data/cursor_list.h"
#include "framework/data/model.h"

namespace zb {
namespace {

constexpr CursorList kVesselList{SM_VESSEL_LIST, SM_VESSEL_CURSOR};

// The id of the last vessel of the active server whose name matches `name`; 0 when none.
Value last_matching_vessel(const Value& name) {
  static MatchCache answers(MatchCache::Wins::kLast);
  size_t p = find_active_named(answers, vessels_registry(), VS_NAME, name, name_matches);
  return p == MatchCache::npos ? Value(0) : field(vessels_registry().items()[p], VS_ID);
}

}  // namespace

Value ZB_OVESSEL(Args args) {
  // With no vessels at all the present list stays; a name that matches none installs an empty list
  // instead.
  if (records(vessels_registry()).empty()) return Value();
  Value names = Value::array();
  Value id = last_matching_vessel(arg(args, 0));
  if (!is_number_equal(id, 0))
    for (const Value& rec : records(vessel_atoms_registry()))
      if (of_active_server(rec) && field(rec, VA_VESSEL).same(id))
        names.arr().push_back(field(rec, VA_NAME));
  list_install(kVesselList, names);
  return Value();
}

Value ZB_CVESSEL(Args) {
  sysmem(SM_VESSEL_LIST) = Value::array();
  set_list_cursor(kVesselList, 0);
  return Value();
}

Value ZB_GTFAA(Args) { return move_cursor(list_first, kVesselList); }
Value ZB_GTLAA(Args) { return move_cursor(list_last, kVesselList); }
Value ZB_GTNAA(Args) { return move_cursor(list_next, kVesselList); }
Value ZB_GTPAA(Args) { return move_cursor(list_prev, kVesselList); }

Value ZB_ANAME(Args) {
  const Value* name = list_current(kVesselList);
  return name ? *name : Value("");
}

Value ZB_AACOUNT(Args) { return Value(static_cast<int64_t>(list_length(kVesselList))); }

Value ZB_SAA(Args) {
  Value name = ZB_ANAME({});
  // Surrounding blanks are cut before the selection; a name that is no string goes on unchanged.
  if (name.is_string()) name = Value(trim(name.str()));
  // Level 1 is the atom. Without a current entry the name passed is "".
  Value args[] = {Value(1), name};
  return ZB_SELECT(Args(args, 2));
}

void register_vessel_functions() {
  register_functions({{"ZB_OVESSEL", ZB_OVESSEL},
                      {"ZB_CVESSEL", ZB_CVESSEL},
                      {"ZB_GTFAA", ZB_GTFAA},
                      {"ZB_GTLAA", ZB_GTLAA},
                      {"ZB_GTNAA", ZB_GTNAA},
                      {"ZB_GTPAA", ZB_GTPAA},
                      {"ZB_ANAME", ZB_ANAME},
                      {"ZB_AACOUNT", ZB_AACOUNT},
                      {"ZB_SAA", ZB_SAA}});
}

}  // namespace zb
