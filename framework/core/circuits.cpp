/*
 * Builds and edits the circuit tree as records in global registries. Definition calls check
 * ZB_FLAG3, then append a record or patch the last one. Selection calls store a 1-based position
 * in the active server's record, and editing calls look the record up again from it. Counters and
 * selections live in that server record, so each server has its own. Record Values share their
 * array, so writing through a returned copy changes the registry; a missing record travels as nil
 * and the write is dropped.
 */
#include "framework/core/circuits.h"

#include "framework/core/first_index.h"
#include "framework/core/functions.h"
#include "framework/core/globals.h"
#include "framework/core/names.h"
#include "framework/core/registries.h"
#include "framework/core/servers.h"
#include "framework/core/trace.h"

namespace zb {
namespace {

// Handler slots of a veto record (ZB_VETOS): the parts of the reaction address
// "Circuits\" + circuit + "\" + branch + "\" + resistance that the naming calls fill in mode 3.
constexpr int kVetoCircuit = 5;
constexpr int kVetoBranch = 6;
constexpr int kVetoResistance = 7;

// ZB_FLAG3 values that the definition calls act on.
constexpr int64_t kModeCircuits = 2;
constexpr int64_t kModeVetos = 3;

// A ZB_FLAG3 that is not a number counts as 0, which matches neither mode, so the definition calls
// then do nothing. The static keeps only the reference; the value is read afresh on each call.
int64_t mode() {
  static Value& flag3 = global("ZB_FLAG3");
  return flag3.is_number() ? flag3.integer() : 0;
}

// The last record of a registry, nil when it is empty (or not an array).
Value latest(const Value& registry) {
  if (!registry.is_array() || registry.items().empty()) return Value();
  return registry.items().back();
}

// Writes slot `n` of `rec` when it is a record that has that slot; anything else is left alone.
void set_field(const Value& rec, int n, const Value& v) {
  // Slots are 1-based: slot 7 needs at least seven items and is written at index 6.
  if (rec.is_array() && rec.items().size() >= static_cast<size_t>(n)) rec.arr()[n - 1] = v;
}

// The record at 1-based position `pos` of a registry, nil for 0 or a position outside it.
Value record_at(const Value& registry, const Value& pos) {
  if (!registry.is_array() || !pos.is_number()) return Value();
  int64_t n = pos.integer();
  // Position 0 means no selection, so it has to be caught before n - 1 is used as an index. With
  // three records, 3 reads index 2 and 4 gives nil.
  if (n < 1 || static_cast<size_t>(n) > registry.items().size()) return Value();
  return registry.items()[static_cast<size_t>(n - 1)];
}

// Slot `n` of the active server's record; 0 when there is no active server.
Value server_value(int n) {
  const Value& rec = active_server_record();
  // The 0 serves both as "no selection" for record_at and as parent id 0 for new records.
  if (!rec.is_array()) return Value(0);
  return slot(rec, n);
}

void set_server_value(int n, Value v) {
  const Value& rec = active_server_record();
  if (rec.is_array()) slot(rec, n) = std::move(v);
}

// Index keys of the selections by name: a circuit by its trimmed name, a branch by its
// circuit id and trimmed name; both compared upper-cased, per server.
bool circuit_key(const Value& c, std::string&, std::string_view& key) {
  if (!c.is_array() || c.items().size() < CIR_SIZE || !c.items()[CIR_NAME - 1].is_string())
    return false;
  key = trim(c.items()[CIR_NAME - 1].str());
  return true;
}

// The key is composed in scratch and only viewed by key, so it holds until scratch changes. The
// circuit id comes first, which keeps branches named B1 in circuits 1 and 2 apart; ZB_WBRANCH must
// build its search key the same way.
bool branch_key(const Value& b, std::string& scratch, std::string_view& key) {
  if (!b.is_array() || b.items().size() < BR_SIZE || !b.items()[BR_NAME - 1].is_string())
    return false;
  scratch.clear();
  append_key_part(scratch, b.items()[BR_CIRCUIT - 1]);
  scratch += trim(b.items()[BR_NAME - 1].str());
  key = scratch;
  return true;
}

void append(Value& registry, Array rec) {
  if (!registry.is_array()) registry = Value::array();
  registry.arr().push_back(Value::array_from(std::move(rec)));
}

// The empty strings leave two blank lines under the title. Callers pass the name label's length
// plus 7 as the width, such as 13 + 7 = 20 for a circuit, so that both colons line up.
void show_created(const char* title, const char* name_label, const char* id_label, size_t width,
                  const Value& name, const Value& id) {
  trace_screen({title, "", "", trace_label(name_label, width, text_of(name)),
                trace_label(id_label, width, trace_number(id))});
}

// In mode 3: the latest veto's handler slot `n` takes the name.
void name_veto_handler(int n, const Value& name) { set_field(latest(vetos_registry()), n, name); }

// Selected circuit (server slot 19) and branch (slot 20) as records, nil when none.
Value selected_circuit() { return record_at(circuits_registry(), server_value(SRV_SEL_CIRCUIT)); }
Value selected_branch() { return record_at(branches_registry(), server_value(SRV_SEL_BRANCH)); }

}  // namespace

bool switch_on(const Value& v) { return v.is_string() && begins_with(upper(trim(v.str())), "ON"); }

void build_resistance_address(std::string& out, const Value& circuit, const Value& branch,
                              const Value& res) {
  out.assign("Circuits\\");
  append_text(out, circuit);
  out += '\\';
  append_text(out, branch);
  out += '\\';
  append_text(out, res);
}

std::string resistance_address(const Value& circuit, const Value& branch, const Value& res) {
  std::string a;
  build_resistance_address(a, circuit, branch, res);
  return a;
}

Value ZB_NEWCIRCUIT(Args args) {
  const Value& name = arg(args, 0);
  if (mode() == kModeVetos) name_veto_handler(kVetoCircuit, name);
  if (mode() != kModeCircuits) return Value();
  // The id is drawn after the mode check, so calls in other modes leave the server's counter
  // alone.
  Value id(next_id(SRV_CIRCUITS));
  append(circuits_registry(), {as_global(), id, name, Value(""), Value("OFF")});
  if (tracing())
    show_created(" Creating New CIRCUIT...", " CIRCUIT NAME", " CIRCUIT ID", 20, name, id);
  return Value();
}

Value ZB_MRESIS(Args args) {
  const Value& address = arg(args, 0);
  // Writes the same veto slot as ZB_NRESIS, so in mode 3 whichever of the two runs last decides
  // the resistance name.
  if (mode() == kModeVetos) name_veto_handler(kVetoResistance, address);
  if (mode() == kModeCircuits) set_field(latest(circuits_registry()), CIR_MAIN, address);
  return Value();
}

Value ZB_MSWITCH(Args args) {
  if (mode() == kModeCircuits) set_field(latest(circuits_registry()), CIR_SWITCH, arg(args, 0));
  return Value();
}

Value ZB_NEWBRANCH(Args args) {
  const Value& name = arg(args, 0);
  if (mode() == kModeVetos) name_veto_handler(kVetoBranch, name);
  if (mode() != kModeCircuits) return Value();
  Value id(next_id(SRV_BRANCHES));
  append(branches_registry(),
         {as_global(), server_value(SRV_CIRCUITS), id, name, Value(0), Value("OFF")});
  if (tracing())
    show_created(" Creating New BRANCH...", " BRANCH NAME", " BRANCH ID", 19, name, id);
  return Value();
}

Value ZB_BPATO(Args args) {
  if (mode() == kModeCircuits) set_field(latest(branches_registry()), BR_PARALLEL, arg(args, 0));
  return Value();
}

Value ZB_BSWITCH(Args args) {
  if (mode() == kModeCircuits) set_field(latest(branches_registry()), BR_SWITCH, arg(args, 0));
  return Value();
}

Value ZB_NRESIS(Args args) {
  const Value& name = arg(args, 0);
  if (mode() == kModeVetos) name_veto_handler(kVetoResistance, name);
  if (mode() != kModeCircuits) return Value();
  Value id(next_id(SRV_RESISTANCES));
  // Both parent ids are the current counter values, read without advancing them, so a branch has
  // to be defined before its resistances, and several resistances in a row share one branch.
  append(resistances_registry(),
         {as_global(), server_value(SRV_CIRCUITS), server_value(SRV_BRANCHES), id, name});
  if (tracing())
    show_created(" Creating New RESISTANCE...", " RESISTANCE NAME", " RESISTANCE ID", 23, name, id);
  return Value();
}

Value ZB_WCIRCUIT(Args args) {
  const Value& name = arg(args, 0);
  if (!name.is_string()) return Value();
  static FirstIndex index(CIR_SERVER, circuit_key, FirstIndex::Case::kFold);
  size_t pos = index.find(circuits_registry(), trim(name.str()), as_global());
  // The index counts from 0 while the slot counts from 1, since 0 there stands for no selection.
  if (pos != FirstIndex::npos) set_server_value(SRV_SEL_CIRCUIT, Value(pos + 1));
  return Value();
}

// The branch selection is left as it is, so ZB_SSON and the other branch calls keep acting on it
// until it is ended or replaced.
Value ZB_EWCIRCUIT(Args) {
  set_server_value(SRV_SEL_CIRCUIT, Value(0));
  return Value();
}

Value ZB_SMRES(Args args) {
  set_field(selected_circuit(), CIR_MAIN, arg(args, 0));
  return Value();
}

Value ZB_SMSON(Args) {
  set_field(selected_circuit(), CIR_SWITCH, Value("ON"));
  return Value();
}

Value ZB_SMSOFF(Args) {
  set_field(selected_circuit(), CIR_SWITCH, Value("OFF"));
  return Value();
}

Value ZB_WBRANCH(Args args) {
  Value circuit = selected_circuit();
  if (!circuit.is_array()) return Value();
  // Branches refer to circuits by id, not by position, and with several servers the two differ:
  // the first circuit of a second server can sit at position 3 and still have id 1.
  Value circuit_id = slot(circuit, CIR_ID);
  const Value& name = arg(args, 0);
  if (!name.is_string()) return Value();
  static FirstIndex index(BR_SERVER, branch_key, FirstIndex::Case::kFold);
  std::string key;
  append_key_part(key, circuit_id);
  key += trim(name.str());
  size_t pos = index.find(branches_registry(), key, as_global());
  if (pos != FirstIndex::npos) set_server_value(SRV_SEL_BRANCH, Value(pos + 1));
  return Value();
}

Value ZB_EWBRANCH(Args) {
  set_server_value(SRV_SEL_BRANCH, Value(0));
  return Value();
}

Value ZB_SSON(Args) {
  set_field(selected_branch(), BR_SWITCH, Value("ON"));
  return Value();
}

Value ZB_SSOFF(Args) {
  set_field(selected_branch(), BR_SWITCH, Value("OFF"));
  return Value();
}

Value ZB_SPARALLEL(Args args) {
  set_field(selected_branch(), BR_PARALLEL, arg(args, 0));
  return Value();
}

Value ZB_GBSS(Args) {
  Value b = selected_branch();
  return b.is_array() ? slot(b, BR_SWITCH) : Value();
}

Value ZB_GPARALLEL(Args) {
  Value b = selected_branch();
  return b.is_array() ? slot(b, BR_PARALLEL) : Value();
}

void register_circuit_functions() {
  // The strings are the names that evaluated code calls, so a new function needs an entry here to
  // be reachable from it.
  register_functions({
      {"ZB_NEWCIRCUIT", ZB_NEWCIRCUIT},
      {"ZB_MRESIS", ZB_MRESIS},
      {"ZB_MSWITCH", ZB_MSWITCH},
      {"ZB_NEWBRANCH", ZB_NEWBRANCH},
      {"ZB_BPATO", ZB_BPATO},
      {"ZB_BSWITCH", ZB_BSWITCH},
      {"ZB_NRESIS", ZB_NRESIS},
      {"ZB_WCIRCUIT", ZB_WCIRCUIT},
      {"ZB_EWCIRCUIT", ZB_EWCIRCUIT},
      {"ZB_SMRES", ZB_SMRES},
      {"ZB_SMSON", ZB_SMSON},
      {"ZB_SMSOFF", ZB_SMSOFF},
      {"ZB_WBRANCH", ZB_WBRANCH},
      {"ZB_EWBRANCH", ZB_EWBRANCH},
      {"ZB_SSON", ZB_SSON},
      {"ZB_SSOFF", ZB_SSOFF},
      {"ZB_SPARALLEL", ZB_SPARALLEL},
      {"ZB_GBSS", ZB_GBSS},
      {"ZB_GPARALLEL", ZB_GPARALLEL},
  });
}

}  // namespace zb
