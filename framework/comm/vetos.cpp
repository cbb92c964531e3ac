/*
 * Builds the registries of vetos, channels, connections and access points and looks their records
 * up again. A definition call appends a record, and the type, set and peer calls after it fill the
 * last record of that registry, so the order of calls decides which record they change. Lookups go
 * through caches kept between calls; positions returned for servers and connections count from 1
 * with 0 for none, while those for vetos count from 0.
 */
#include "framework/comm/vetos.h"

#include "framework/core/first_index.h"
#include "framework/core/functions.h"
#include "framework/core/globals.h"
#include "framework/core/names.h"
#include "framework/core/reactions.h"
#include "framework/core/registries.h"
#include "framework/core/servers.h"
#include "framework/core/state.h"
#include "framework/core/trace.h"

namespace zb {
namespace {

// A ZB_FLAG3 that does not exist or holds no number matches no section, so the definition calls
// then do nothing.
bool in_section(int section) {
  Value* f = find_global("ZB_FLAG3");
  return f && f->is_number() && f->integer() == section;
}

// The last record of a registry, or nullptr when it is empty.
const Value* latest(Value& registry) {
  if (!registry.is_array() || registry.items().empty()) return nullptr;
  return &registry.items().back();
}

// The record changed is the registry's last one, whichever server owns it. With an empty registry
// the value is dropped.
void set_latest(Value& registry, int n, const Value& v) {
  if (const Value* rec = latest(registry)) slot(*rec, n) = v;
}

void show_creation(const char* title, const char* name_label, const char* id_label,
                   const Value& name, int64_t id) {
  if (!tracing()) return;
  trace_screen({title, "", "", name_label + text_of(name), id_label + trace_number(Value(id))});
}

// Appends a record made by `make(id)` after counting it in the server's counter slot.
template <typename Make>
int64_t create(Value& registry, int counter, Make make) {
  // Taking the id advances the server's counter, so callers test their section first; a call in
  // the wrong section uses up no id. Two vetos on one server followed by two on another get the
  // ids 1, 2, 1, 2.
  int64_t id = next_id(counter);
  if (!registry.is_array()) registry = Value::array();
  registry.arr().push_back(make(id));
  return id;
}

// Shared by ZB_CONSET and find_connection: the first must be able to drop the answers that the
// second has remembered.
MatchCache& connection_answers() {
  static MatchCache answers(MatchCache::Wins::kFirst);
  return answers;
}

}  // namespace

Value ZB_NEWVETO(Args args) {
  if (!in_section(3)) return Value();
  const Value& name = arg(args, 0);
  int64_t id = create(vetos_registry(), SRV_VETOS, [&](int64_t id) {
    return Value::array({as_global(), id, name, Value(), Value(), Value(), Value()});
  });
  show_creation(" Creating New VETO...", " VETO NAME       : ", " VETO ID         : ", name, id);
  return Value();
}

Value ZB_VTYPE(Args args) {
  if (in_section(3)) set_latest(vetos_registry(), VETO_TYPE, arg(args, 0));
  return Value();
}

Value ZB_NEWCHANNEL(Args args) {
  if (!in_section(3)) return Value();
  const Value& name = arg(args, 0);
  int64_t id = create(channels_registry(), SRV_CHANNELS, [&](int64_t id) {
    return Value::array({as_global(), id, name, Value(), Value(), Value(), Value()});
  });
  show_creation(" Creating New CHANNEL...",
                " CHANNEL NAME       : ", " CHANNEL ID         : ", name, id);
  return Value();
}

Value ZB_CHTYPE(Args args) {
  if (in_section(3)) set_latest(channels_registry(), CH_TYPE, arg(args, 0));
  return Value();
}

Value ZB_NEWCONNECTION(Args args) {
  if (!in_section(4)) return Value();
  const Value& name = arg(args, 0);
  int64_t id = create(connections_registry(), SRV_CONNECTIONS, [&](int64_t id) {
    // Slots 4 to 12 start as the number 0 and slot 13 as an empty peer list. That gives the
    // CON_SIZE slots find_connection asks for before it considers a record.
    return Value::array({as_global(), id, name, 0, 0, 0, 0, 0, 0, 0, 0, 0, Value::array()});
  });
  show_creation(" Creating New CONNECTION...",
                " CONNECTION NAME       : ", " CONNECTION ID         : ", name, id);
  return Value();
}

Value ZB_CONTYPE(Args args) {
  // The type is not among the slots find_connection compares, so the remembered answers can stay.
  if (in_section(4)) set_latest(connections_registry(), CON_TYPE, arg(args, 0));
  return Value();
}

Value ZB_CONSET(Args args) {
  if (!in_section(4)) return Value();
  const Value& kind = arg(args, 1);
  // Kinds 1 to 8 reach slots 5 to 12; kind 5, for example, sets slot 9, the variable's atom. A
  // kind of 9 would overwrite the peer list in slot 13, so it is ignored.
  if (!kind.is_number() || kind.integer() < 1 || kind.integer() > 8) return Value();
  set_latest(connections_registry(), CON_TYPE + static_cast<int>(kind.integer()), arg(args, 0));
  connection_answers().forget();  // the variable slots are what connections are found by
  return Value();
}

Value ZB_CONSERVER(Args args) {
  if (!in_section(4)) return Value();
  if (const Value* rec = latest(connections_registry())) {
    Value& peers = slot(*rec, CON_PEERS);
    if (!peers.is_array()) peers = Value::array();
    peers.arr().push_back(arg(args, 0));
  }
  return Value();
}

Value ZB_DSAP(Args args) {
  Value& sap = global("ZB_SAP");
  if (!sap.is_array()) sap = Value::array();
  sap.arr().push_back(Value::array({arg(args, 0), arg(args, 1), arg(args, 2)}));
  return Value();
}

Value ZB_SICH(Args args) {
  // Without an active server there is no slot to set, and the call has no effect.
  if (active_server_record().is_array()) server_slot(SRV_INPUT_CHANNEL) = arg(args, 0);
  return Value();
}

// The channel functions reach the data model by name: a program may replace those functions.
Value ZB_OPCH(Args args) {
  const Value* found = find_channel(NameTest::kNameMatches, arg(args, 0));
  if (!found) return Value(false);
  Value ch = *found;  // the selections below may add channels
  // Levels 1, 2 and 3 take the channel's atom, shell and subshell from three neighbouring slots.
  // All three are selected before the load, which is given no address of its own.
  for (int level = 1; level <= 3; ++level) {
    Value sel[] = {Value(level), slot(ch, CH_ATOM + level - 1)};
    call_function("ZB_SELECT", Args(sel, 2));
  }
  call_function("ZB_LOADSUBSHELL");
  return Value(true);
}

Value ZB_CLOSECH(Args) {
  call_function("ZB_UPLOADSUBSHELL");
  return Value();
}

Value ZB_CLEARCH(Args) {
  call_function("ZB_DAAE");
  return Value();
}

Value ZB_GSSNAME(Args) { return sysmem(SM_SENDER_NAME); }
Value ZB_GSSTYPE(Args) { return sysmem(SM_SENDER_TYPE); }
Value ZB_GSSEV(Args) { return sysmem(SM_SENDER_EV); }
Value ZB_GVDEC(Args) { return Value(); }

Value call_veto_reaction(const Value& veto) {
  std::string address = "Circuits\\" + text_of(slot(veto, VETO_CIRCUIT)) + "\\" +
                        text_of(slot(veto, VETO_BRANCH)) + "\\" +
                        text_of(slot(veto, VETO_RESISTANCE));
  return callr(address);
}

// Both ways return the first fitting server but can disagree. With servers "A", "BX" and "b", an
// exact search for "B" gives 3, because blanks and letter case are ignored but the whole name must
// agree; a name-match gives 2, because "BX" already matches.
int64_t find_server(const Value& name, bool exact) {
  const Value& servers = servers_registry();
  if (!name.is_string()) return 0;
  size_t p;
  if (exact) {
    static FirstIndex index(0, trimmed_slot_key<SRV_NAME>, FirstIndex::Case::kFold);
    p = index.find(servers, trim(name.str()));
  } else {
    static MatchCache answers(MatchCache::Wins::kFirst);
    p = answers.find(servers, name.str(), [&](const Value& srv) {
      return value_name_matches(field(srv, SRV_NAME), name);
    });
  }
  return p == FirstIndex::npos ? 0 : static_cast<int64_t>(p + 1);
}

int64_t find_connection(Args names) {
  // The buffer lives on between calls, so it has to be emptied before the four names are joined
  // into one cache key.
  static std::string query;
  query.clear();
  for (size_t k = 0; k < 4; ++k) append_key_part(query, arg(names, k));
  size_t p = connection_answers().find(connections_registry(), query, [&](const Value& c) {
    // The size test must precede the slot comparisons, which index the record directly. Shorter
    // records are passed over.
    if (!c.is_array() || c.items().size() < CON_SIZE) return false;
    // k runs from 0 to 3 and reads items 8 to 11, which are slots 9 to 12. Every one of the four
    // names has to match.
    for (size_t k = 0; k < 4; ++k)
      if (!value_name_matches(c.items()[CON_VAR_ATOM - 1 + k], arg(names, k))) return false;
    return true;
  });
  return p == MatchCache::npos ? 0 : static_cast<int64_t>(p + 1);
}

Value find_access_point(const Value& name) {
  if (!name.is_string()) return Value();
  static FirstIndex index(0, trimmed_slot_key<SAP_SERVER>, FirstIndex::Case::kFold);
  const Value& sap = global("ZB_SAP");
  size_t p = index.find(sap, trim(name.str()));
  return p == FirstIndex::npos ? Value() : sap.items()[p];
}

namespace {

// A record without a resistance slot yields no key, so the index never offers an incomplete veto.
bool veto_key(const Value& v, std::string& scratch, std::string_view& key) {
  return v.is_array() && v.items().size() >= VETO_RESISTANCE &&
         trimmed_slot_key<VETO_NAME>(v, scratch, key);
}

}  // namespace

// The index keeps every record of a name, not just the first, so a caller can walk them all by
// passing the last position found plus one as `from`.
size_t next_veto_named(int64_t server, const Value& name, size_t from) {
  if (!name.is_string()) return FirstIndex::npos;
  static FirstIndex index(VETO_SERVER, veto_key, FirstIndex::Case::kFold, FirstIndex::Keep::kEvery);
  return index.find(vetos_registry(), trim(name.str()), Value(server), from);
}

// The server is part of the cache key, so equal names on different servers have separate answers.
// If server 1 has "RECV" and later "RECV2", asking for "R" gives "RECV2", the later one.
const Value* last_veto_matching(int64_t server, const Value& name) {
  if (!name.is_string()) return nullptr;
  static MatchCache answers(MatchCache::Wins::kLast);
  static std::string query;
  query.clear();
  append_key_part(query, Value(server));
  query += name.str();
  const Value& vetos = vetos_registry();
  size_t p = answers.find(vetos, query, [&](const Value& v) {
    if (!v.is_array() || v.items().size() < VETO_RESISTANCE) return false;
    const Value& owner = v.items()[VETO_SERVER - 1];
    return owner.is_number() && owner.integer() == server &&
           value_name_matches(v.items()[VETO_NAME - 1], name);
  });
  // Points into the registry, so the result must not be held across a call that may add a veto.
  return p == MatchCache::npos ? nullptr : &vetos.items()[p];
}

void register_veto_functions() {
  register_functions({
      {"ZB_NEWVETO", ZB_NEWVETO},
      {"ZB_VTYPE", ZB_VTYPE},
      {"ZB_NEWCHANNEL", ZB_NEWCHANNEL},
      {"ZB_CHTYPE", ZB_CHTYPE},
      {"ZB_NEWCONNECTION", ZB_NEWCONNECTION},
      {"ZB_CONTYPE", ZB_CONTYPE},
      {"ZB_CONSET", ZB_CONSET},
      {"ZB_CONSERVER", ZB_CONSERVER},
      {"ZB_DSAP", ZB_DSAP},
      {"ZB_SICH", ZB_SICH},
      {"ZB_OPCH", ZB_OPCH},
      {"ZB_CLOSECH", ZB_CLOSECH},
      {"ZB_CLEARCH", ZB_CLEARCH},
      {"ZB_GSSNAME", ZB_GSSNAME},
      {"ZB_GSSTYPE", ZB_GSSTYPE},
      {"ZB_GSSEV", ZB_GSSEV},
      {"ZB_GVDEC", ZB_GVDEC},
  });
}

}  // namespace zb
