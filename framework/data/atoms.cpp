/*
 * Stores the names passed to the definition calls as flat records, reaction items or slot values.
 * Each exported call reads the mode flags afresh and hands the name to helpers in the unnamed
 * namespace. Nesting exists only as ids inside the records: creators advance the counter of their
 * own level on the active server and copy the current counters of the levels above, so a parent
 * has to be created before its children. Trace screens are built after the record is appended.
 */
#include "framework/data/atoms.h"

#include <string>
#include <vector>

#include "framework/core/functions.h"
#include "framework/core/globals.h"
#include "framework/core/registries.h"
#include "framework/core/servers.h"
#include "framework/core/trace.h"
#include "framework/data/channels.h"
#include "framework/data/counters.h"
#include "framework/data/datareactions.h"
#include "framework/data/model.h"

namespace zb {
namespace {

// Label lines of the atom-level screens: the label padded so that label and ": " fill `width`.
std::string line(const char* label, size_t width, const std::string& value) {
  // The two columns taken off are those of ": ", so width 28 pads the label to 26. As `width` is
  // unsigned, it must be at least 2.
  return trace_label(label, width - 2, value);
}
std::string id_line(const char* label, size_t width, const Value& id) {
  return line(label, width, trace_number(id));
}

void add_item(const Value& name, int type) {
  Value args[] = {name, Value(type)};
  // Calls the native function directly, so the argument array only has to live until the call
  // returns.
  ZB_NEWRITEM(Args(args, 2));
}

// In the connection section the names go to ZB_CONSET with kinds 5, 6 and 7, which store them
// in the latest connection's slots for the variable's atom, shell and subshell. The kind of each
// level equals the channel slot of the same level.
static_assert(int{CH_ATOM} == 5 && int{CH_SHELL} == 6 && int{CH_SUBSHELL} == 7);

// Stores `name` in slot `n` of the last record of `registry`, when there is
// one with that slot.
void store_in_latest(const Value& registry, int n, const Value& name) {
  const Array& recs = records(registry);
  // `n` counts from 1, hence the size test and the `n - 1`: slot 7 needs seven items and writes
  // index 6. The write goes through to the record held by the registry.
  if (!recs.empty() && recs.back().is_array() &&
      recs.back().items().size() >= static_cast<size_t>(n))
    recs.back().arr()[static_cast<size_t>(n - 1)] = name;
}

// The channel / connection step: the name goes to the latest channel (slot 5, 6 or 7) or to
// the latest connection (ZB_CONSET kind 5, 6 or 7); both numberings coincide.
void channel_step(const Value& name, int slot_or_kind) {
  // Read on its own, independent of ZB_FLAG and ZB_FLAG2, so one call can both create a record and
  // fill a slot.
  int64_t section = mode_flag("ZB_FLAG3");
  if (section == 3) {
    store_in_latest(channels_registry(), slot_or_kind, name);
  } else if (section == 4) {
    // By name: connections belong to the communication layer, which sits above the data model.
    Value args[] = {name, Value(slot_or_kind)};
    call_function("ZB_CONSET", Args(args, 2));
  }
}

void create_atom(const Value& name) {
  int64_t id = next_id(SRV_ATOMS);
  append_record(atoms_registry(), {active_server_index(), Value(id), name});
  if (tracing())
    trace_screen({" Creating New ATOM...", "", "", line(" ATOM NAME", 28, text_of(name)),
                  id_line(" ATOM ID", 28, Value(id))});
}

void add_vessel_atom(const Value& name) {
  // The counter is read, not advanced: the entry points at the latest vessel and has no id of its
  // own.
  Value vessel = server_counter(SRV_VESSELS);
  append_record(vessel_atoms_registry(), {active_server_index(), vessel, name});
  if (tracing())
    trace_screen({" Adding New ATOM TO VESSEL...", "", "", line(" ATOM NAME", 30, text_of(name)),
                  id_line(" VESSEL ID", 30, vessel)});
}

void create_shell(const Value& name) {
  Value atom = server_counter(SRV_ATOMS);
  int64_t id = next_id(SRV_SHELLS);
  append_record(shells_registry(), {active_server_index(), atom, Value(id), name});
  if (tracing())
    trace_screen({" Creating New SHELL...", "", "", id_line(" ATOM ID", 26, atom),
                  id_line(" SHELL ID", 26, Value(id)), line(" SHELL NAME", 26, text_of(name))});
}

void create_subshell(const Value& name) {
  // Shell ids run on across the server's atoms instead of restarting, so after a new atom this
  // counter still names the previous atom's shell until another shell is created.
  Value atom = server_counter(SRV_ATOMS), shell = server_counter(SRV_SHELLS);
  int64_t id = next_id(SRV_SUBSHELLS);
  append_record(subshells_registry(), {active_server_index(), atom, shell, Value(id), name});
  if (tracing())
    trace_screen({" Creating New SUBSHELL...", "", "", id_line(" ATOM ID", 26, atom),
                  id_line(" SHELL ID", 26, shell), id_line(" SUBSHELL ID", 26, Value(id)),
                  line(" SUBSHELL NAME", 26, text_of(name))});
}

void show_electron(const Value& rec) {
  std::vector<std::string> lines;
  const Value& type = field(rec, VAR_TYPE);
  // A type that matches none of the three gets no heading, and the screen then begins with the two
  // empty lines.
  if (is_number_equal(type, ET_VARIABLE)) lines.push_back(" Creating New ELECTRON(VARIABLE)...");
  if (is_number_equal(type, ET_DATA_BLOCK)) lines.push_back(" Creating New ELECTRON(DATABLOCK)...");
  if (is_number_equal(type, ET_REFERENCE)) lines.push_back(" Creating New ELECTRON(REFRENCE)...");
  lines.insert(lines.end(), {"", "", id_line(" ATOM ID", 26, field(rec, VAR_ATOM)),
                             id_line(" SHELL ID", 26, field(rec, VAR_SHELL)),
                             id_line(" SUBSHELL ID", 26, field(rec, VAR_SUBSHELL)),
                             id_line(" ELECTRON ID", 26, field(rec, VAR_ID)),
                             id_line(" ELECTRON TYPE", 26, type),
                             line(" ELECTRON NAME", 26, text_of(field(rec, VAR_NAME)))});
  trace_screen(lines);
}

void create_vessel(const Value& name) {
  int64_t id = next_id(SRV_VESSELS);
  append_record(vessels_registry(), {active_server_index(), Value(id), name});
  if (tracing())
    trace_screen({" Creating New VESSEL...", "", "", line(" VESSEL NAME", 30, text_of(name)),
                  id_line(" VESSEL ID", 30, Value(id))});
}

}  // namespace

size_t append_electron(const Value& atom, const Value& shell, const Value& subshell,
                       const Value& type, const Value& name, const Value& value) {
  // Counts the electron before its record is added, so the first one on a server gets id 1.
  int64_t id = next_id(SRV_ELECTRONS);
  return append_record(vars_registry(), {active_server_index(), atom, shell, subshell, Value(id),
                                         type, name, value});
}

Value ZB_NEWATOM(Args args) {
  const Value& name = arg(args, 0);
  int64_t flag = mode_flag("ZB_FLAG"), flag2 = mode_flag("ZB_FLAG2");
  // The inner choice has no branch for ZB_FLAG 3 or 0, so those values create nothing here even
  // with ZB_FLAG2 at 1.
  if (flag < 4 && flag2 == 1) {
    if (flag == 1)
      create_atom(name);
    else if (flag == 2)
      add_vessel_atom(name);
  }
  if (flag < 4 && flag2 == 2) add_item(name, RT_ATOM);
  channel_step(name, CH_ATOM);
  return Value();
}

Value ZB_NEWSHELL(Args args) {
  const Value& name = arg(args, 0);
  int64_t flag = mode_flag("ZB_FLAG"), flag2 = mode_flag("ZB_FLAG2");
  // ZB_FLAG2 is not consulted here: flags 1 and 2 produce a shell record and a reaction item from
  // one call.
  if (flag == 1) create_shell(name);
  if (flag < 4 && flag2 == 2) add_item(name, RT_SHELL);
  channel_step(name, CH_SHELL);
  return Value();
}

Value ZB_NEWSUBSHELL(Args args) {
  const Value& name = arg(args, 0);
  if (mode_flag("ZB_FLAG") == 1) create_subshell(name);
  channel_step(name, CH_SUBSHELL);
  return Value();
}

Value ZB_NEWVAR(Args args) {
  if (mode_flag("ZB_FLAG") != 1) return Value();
  Value value = args.size() >= 3 ? args[2] : Value("NULL");
  // The call receives name before type while the record holds type before name, hence argument 1
  // ahead of argument 0.
  size_t pos = append_electron(server_counter(SRV_ATOMS), server_counter(SRV_SHELLS),
                               server_counter(SRV_SUBSHELLS), arg(args, 1), arg(args, 0), value);
  // The returned position counts from 1. Reading the record back shows what was stored, ids
  // included.
  if (tracing()) show_electron(records(vars_registry())[pos - 1]);
  return Value();
}

Value ZB_NEWVESSEL(Args args) {
  const Value& name = arg(args, 0);
  int64_t flag = mode_flag("ZB_FLAG"), flag2 = mode_flag("ZB_FLAG2");
  // Unlike ZB_NEWATOM, any ZB_FLAG below 4 will do, so 2 and 3 also create a vessel.
  if (flag < 4 && flag2 == 1)
    create_vessel(name);
  else if (flag < 4 && flag2 == 2)
    add_item(name, RT_VESSEL);
  return Value();
}

void register_atom_functions() {
  // These names are how script text reaches the calls; a call added to this file needs its entry
  // here.
  register_functions({{"ZB_NEWATOM", ZB_NEWATOM},
                      {"ZB_NEWSHELL", ZB_NEWSHELL},
                      {"ZB_NEWSUBSHELL", ZB_NEWSUBSHELL},
                      {"ZB_NEWVAR", ZB_NEWVAR},
                      {"ZB_NEWVESSEL", ZB_NEWVESSEL}});
}

}  // namespace zb
