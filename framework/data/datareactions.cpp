/*
 * Stores named reactions and their items as flat records, and opens one reaction at a time for
 * walking. Creating a reaction raises the server's reaction counter, and items made afterwards
 * take that counter as their owner, so a reaction has to be created before its items. Opening
 * looks up the id by name, sorts the matching items by type into four lists and puts their cursors
 * on the first entry. The count, name and move queries then work on those lists alone, so items
 * added later appear after the next opening.
 */
#include "framework/data/datareactions.h"

#include "framework/core/first_index.h"
#include "framework/core/functions.h"
#include "framework/core/globals.h"
#include "framework/core/names.h"
#include "framework/core/servers.h"
#include "framework/core/state.h"
#include "framework/core/trace.h"
#include "framework/data/address.h"
#include "framework/data/counters.h"
#include "framework/data/cursor_list.h"
#include "framework/data/model.h"

namespace zb {
namespace {

Value& reactions_registry() {
  // The global is looked up once and the reference kept, which relies on its Value staying at one
  // address for the rest of the run.
  static Value& r = global("ZB_REACTIONS");
  return r;
}
Value& items_registry() {
  static Value& r = global("ZB_RITEMS");
  return r;
}

// The list of each item type, in type order 1-4.
constexpr CursorList kLists[] = {{SM_RITEM_VESSELS, SM_RITEM_VESSEL_CURSOR},
                                 {SM_RITEM_ATOMS, SM_RITEM_ATOM_CURSOR},
                                 {SM_RITEM_SHELLS, SM_RITEM_SHELL_CURSOR},
                                 {SM_RITEM_SUBSHELLS, SM_RITEM_SUBSHELL_CURSOR}};
// Aliases by position, so the order of kLists decides what they mean.
constexpr CursorList kVessels = kLists[0], kAtoms = kLists[1], kShells = kLists[2],
                     kSubshells = kLists[3];

// The id of the last reaction of the active server whose name matches `name`; 0 when none.
Value last_matching_reaction(const Value& name) {
  // The latest record wins: with MOVE and then Move2 stored, opening move gives the id of Move2.
  static MatchCache answers(MatchCache::Wins::kLast);
  size_t p = find_active_named(answers, reactions_registry(), DR_NAME, name, name_matches);
  return p == MatchCache::npos ? Value(0) : field(reactions_registry().items()[p], DR_ID);
}

Value count_of(CursorList l) { return Value(static_cast<int64_t>(list_length(l))); }
Value name_of(CursorList l) {
  const Value* v = list_current(l);
  return v ? *v : Value("");
}

}  // namespace

Value ZB_NEWREACTION(Args args) {
  // Raises the counter that ZB_NEWRITEM reads as owner, so items made from now on belong to this
  // reaction.
  int64_t id = next_id(SRV_REACTIONS);
  append_record(reactions_registry(), {active_server_index(), Value(id), arg(args, 0)});
  if (tracing())
    trace_screen({" Creating New REACTION...", "", "",
                  trace_label(" REACTION NAME", 27, text_of(arg(args, 0))),
                  trace_label(" REACTION ID", 27, trace_number(Value(id)))});
  return Value();
}

Value ZB_NEWRITEM(Args args) {
  Value owner = server_counter(SRV_REACTIONS);
  append_record(items_registry(), {active_server_index(), owner, arg(args, 1), arg(args, 0)});
  if (tracing())
    trace_screen({" Adding Item to REACTION...", "", "",
                  trace_label(" ITEM TYPE", 21, trace_number(arg(args, 1))),
                  trace_label(" ITEM NAME", 21, text_of(arg(args, 0))),
                  trace_label(" REACTION ID", 21, trace_number(owner))});
  return Value();
}

Value ZB_AR(Args args) {
  // Returns ahead of the installs below, so lists opened earlier stay as they are.
  if (records(reactions_registry()).empty()) return Value();
  Value lists[4] = {Value::array(), Value::array(), Value::array(), Value::array()};
  Value id = last_matching_reaction(arg(args, 0));
  // Items made before the first reaction carry owner 0. Without this test an unmatched name, whose
  // id is also 0, would list them.
  if (!is_number_equal(id, 0)) {
    for (const Value& item : records(items_registry())) {
      // Ids are counted per server, so id 1 can exist under two servers and the server has to
      // match as well.
      if (!of_active_server(item) || !field(item, RI_REACTION).same(id)) continue;
      const Value& type = field(item, RI_TYPE);
      // Type 2 goes to lists[1], in record order; a type outside 1 to 4, such as 5, matches no
      // pass and the item is left out.
      for (int t = RT_VESSEL; t <= RT_SUBSHELL; ++t)
        if (is_number_equal(type, t)) lists[t - 1].arr().push_back(field(item, RI_NAME));
    }
  }
  for (int t = 0; t < 4; ++t) list_install(kLists[t], lists[t]);
  return Value();
}

Value ZB_UNAR(Args) {
  // A new array for each slot: one shared array would make an entry added to one list show up in
  // all four.
  for (CursorList l : kLists) list_install(l, Value::array());
  return Value();
}

Value ZB_GRVC(Args) { return count_of(kVessels); }
Value ZB_GRVN(Args) { return name_of(kVessels); }
Value ZB_RGTFV(Args) { return move_cursor(list_first, kVessels); }
Value ZB_RGTLV(Args) { return move_cursor(list_last, kVessels); }
Value ZB_RGTNV(Args) { return move_cursor(list_next, kVessels); }
Value ZB_RGTPV(Args) { return move_cursor(list_prev, kVessels); }

Value ZB_GRAC(Args) { return count_of(kAtoms); }
Value ZB_GRAN(Args) { return name_of(kAtoms); }
Value ZB_RGTFA(Args) { return move_cursor(list_first, kAtoms); }
Value ZB_RGTLA(Args) { return move_cursor(list_last, kAtoms); }
Value ZB_RGTNA(Args) { return move_cursor(list_next, kAtoms); }
Value ZB_RGTPA(Args) { return move_cursor(list_prev, kAtoms); }

Value ZB_GRSC(Args) { return count_of(kShells); }
Value ZB_GRSN(Args) { return name_of(kShells); }
Value ZB_RGTFS(Args) { return move_cursor(list_first, kShells); }
Value ZB_RGTLS(Args) { return move_cursor(list_last, kShells); }
Value ZB_RGTNS(Args) { return move_cursor(list_next, kShells); }
Value ZB_RGTPS(Args) { return move_cursor(list_prev, kShells); }

Value ZB_GRSSC(Args) { return count_of(kSubshells); }
Value ZB_GRSSN(Args) { return name_of(kSubshells); }
Value ZB_RGTFSS(Args) { return move_cursor(list_first, kSubshells); }
Value ZB_RGTLSS(Args) { return move_cursor(list_last, kSubshells); }
Value ZB_RGTNSS(Args) { return move_cursor(list_next, kSubshells); }
Value ZB_RGTPSS(Args) { return move_cursor(list_prev, kSubshells); }

void register_datareaction_functions() {
  register_functions({{"ZB_NEWREACTION", ZB_NEWREACTION},
                      {"ZB_NEWRITEM", ZB_NEWRITEM},
                      {"ZB_AR", ZB_AR},
                      {"ZB_UNAR", ZB_UNAR},
                      {"ZB_GRVC", ZB_GRVC},
                      {"ZB_GRVN", ZB_GRVN},
                      {"ZB_RGTFV", ZB_RGTFV},
                      {"ZB_RGTLV", ZB_RGTLV},
                      {"ZB_RGTNV", ZB_RGTNV},
                      {"ZB_RGTPV", ZB_RGTPV},
                      {"ZB_GRAC", ZB_GRAC},
                      {"ZB_GRAN", ZB_GRAN},
                      {"ZB_RGTFA", ZB_RGTFA},
                      {"ZB_RGTLA", ZB_RGTLA},
                      {"ZB_RGTNA", ZB_RGTNA},
                      {"ZB_RGTPA", ZB_RGTPA},
                      {"ZB_GRSC", ZB_GRSC},
                      {"ZB_GRSN", ZB_GRSN},
                      {"ZB_RGTFS", ZB_RGTFS},
                      {"ZB_RGTLS", ZB_RGTLS},
                      {"ZB_RGTNS", ZB_RGTNS},
                      {"ZB_RGTPS", ZB_RGTPS},
                      {"ZB_GRSSC", ZB_GRSSC},
                      {"ZB_GRSSN", ZB_GRSSN},
                      {"ZB_RGTFSS", ZB_RGTFSS},
                      {"ZB_RGTLSS", ZB_RGTLSS},
                      {"ZB_RGTNSS", ZB_RGTNSS},
                      {"ZB_RGTPSS", ZB_RGTPSS}});
}

}  // namespace zb
