/*
 * Creates server records, keeps track of which one is active, and hands out ids from the counters
 * inside it. ZB_NEWSERVER appends a record to ZB_SERVERS and points ZB_AS at it, so the newest
 * server becomes the active one. server_slot and next_id then reach that record through
 * active_server_record, which looks ZB_AS up afresh on each call. Changing ZB_AS therefore
 * redirects them at once.
 */
#include "framework/core/servers.h"

#include "framework/core/functions.h"
#include "framework/core/globals.h"
#include "framework/core/registries.h"
#include "framework/core/state.h"
#include "framework/core/trace.h"

namespace zb {
namespace {

// Slot numbers start at 1 and array indexes at 0, hence the "- 1" on each line. The array is sized
// to SRV_SIZE first, so the slots can be filled in any order.
Value new_server_record(const Value& name, const Value& type, const Value& eigen) {
  Array r(SRV_SIZE);
  r[SRV_NAME - 1] = name;
  r[SRV_TYPE - 1] = type;
  r[SRV_EIGEN - 1] = eigen;
  // Covers the twelve counters in slots 4 to 15 and relies on them being contiguous. Starting at 0
  // makes the first id from next_id 1.
  for (int s = SRV_ATOMS; s <= SRV_CONNECTIONS; ++s) r[s - 1] = Value(0);
  r[SRV_SHUTDOWN - 1] = Value(false);
  r[SRV_RESTART - 1] = Value(false);
  r[SRV_DIRECTION - 1] = Value(1);
  r[SRV_SEL_CIRCUIT - 1] = Value(0);
  r[SRV_SEL_BRANCH - 1] = Value(0);
  r[SRV_INPUT_CHANNEL - 1] = Value("");
  r[SRV_ACCEPTED - 1] = Value(false);
  r[SRV_RECV_VETO - 1] = Value("");
  r[SRV_SEND_VETO - 1] = Value("");
  r[SRV_REASON - 1] = Value(0);
  r[SRV_RECEIVED_VETO - 1] = Value("");
  r[SRV_MAIL_POS - 1] = Value(0);
  r[SRV_REQUEST_REC - 1] = Value(0);
  r[SRV_ACCEPTED_LIST - 1] = Value::array();
  r[SRV_CONNECTION_NO - 1] = Value(0);
  r[SRV_FIRST_PASS - 1] = Value(true);
  r[SRV_START_REACTION - 1] = Value("");
  r[SRV_CLASSES - 1] = Value(0);
  r[SRV_OBJECTS - 1] = Value(0);
  r[SRV_WITH_NAME - 1] = Value("");
  r[SRV_WITH_ID - 1] = Value(0);
  r[SRV_METHOD_CALL - 1] = Value(false);
  r[SRV_CURRENT_OBJECT - 1] = Value("");
  return Value::array_from(std::move(r));
}

void show_trace(const Value& rec) {
  // The order must match the counter slots, because labels[i] is printed beside slot SRV_ATOMS +
  // i: labels[0] goes with slot 4 and labels[11] with slot 15.
  static const char* labels[] = {"ATOMS NUMBER",     "SHELLS NUMBER",   "SUBSHELLS NUMBER",
                                 "ELECTRONS NUMBER", "VESSELS NUMBER",  "REACTIONS NUMBER",
                                 "CIRCUITS NUMBER",  "BRANCHES NUMBER", "RESISTANCES NUMBER",
                                 "VETOS NUMBER",     "CHANNELS NUMBER", "CONNECTIONS NUMBER"};
  auto label = [](const std::string& l) { return " " + l; };
  std::vector<std::string> lines = {
      " Creating New Server...",
      "",
      "",
      trace_label(label("SERVER NAME"), 28, text_of(slot(rec, SRV_NAME))),
      trace_label(label("SERVER TYPE"), 28, text_of(slot(rec, SRV_TYPE))),
      trace_label(label("SERVER EIGENVALUE"), 28, text_of(slot(rec, SRV_EIGEN)))};
  for (int i = 0; i < 12; ++i)
    lines.push_back(trace_label(label(labels[i]), 28, trace_number(slot(rec, SRV_ATOMS + i))));
  trace_screen(lines);
}

// Level 2: one record in the shared server table, written by the shared-file transport.
void register_in_server_table(const Value& rec) {
  Value args[] = {slot(rec, SRV_NAME), slot(rec, SRV_TYPE), slot(rec, SRV_EIGEN)};
  call_transport("ZB_VSL2REGSERVER", Args(args, 3));
}

}  // namespace

Value ZB_NEWSERVER(Args args) {
  Value& servers = servers_registry();
  if (!servers.is_array()) servers = Value::array();
  Value rec = new_server_record(arg(args, 0), arg(args, 1), arg(args, 2));
  servers.arr().push_back(rec);
  // Set after the push, so the size is the new record's position: creating a second server makes
  // ZB_AS 2.
  set_global("ZB_AS", Value(static_cast<int64_t>(servers.items().size())));
  // The global's presence and length are checked before sysmem reads from it. If it is absent or
  // too short, the server is still created, just without the shared-table entry.
  Value* mem = find_global("ZB_SYSMEM");
  if (mem && mem->is_array() && mem->items().size() >= SM_SIZE &&
      sysmem(SM_VSL_LEVEL).is_number() && sysmem(SM_VSL_LEVEL).integer() == 2)
    register_in_server_table(rec);
  if (tracing()) show_trace(rec);
  return Value();
}

const Value& active_server_record() {
  const Value& servers = servers_registry();
  const Value& as = as_global();
  if (!servers.is_array() || !as.is_number()) return nil_value();
  int64_t n = as.integer();
  // The range check comes before the cast and the subtraction, so 0 or a negative position never
  // becomes a huge unsigned index.
  if (n < 1 || static_cast<size_t>(n) > servers.items().size()) return nil_value();
  return servers.items()[static_cast<size_t>(n - 1)];
}

Value& server_slot(int n) { return slot(active_server_record(), n); }

// Each counter belongs to one server record, so two servers can hand out the same id for the same
// kind of item.
int64_t next_id(int n) {
  const Value& rec = active_server_record();
  if (!rec.is_array()) return 0;
  // The reference points into the stored record, so the assignment below is what makes the next
  // call return a higher number.
  Value& counter = slot(rec, n);
  counter = Value(counter.integer() + 1);
  return counter.integer();
}

void register_server_functions() { register_function("ZB_NEWSERVER", ZB_NEWSERVER); }

}  // namespace zb
