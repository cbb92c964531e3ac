// Lookups by name at 1,000 and 100,000 records: the record looked for is the last one, so a
// scan from the first record would pass all the others. Each lookup is measured as the
// framework makes it and, in its *_Scan twin, as the scan over the registry it replaced (the
// same rule, written out as a loop from the first record).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "framework/comm/vetos.h"
#include "framework/core/circuits.h"
#include "framework/core/eval.h"
#include "framework/core/first_index.h"
#include "framework/core/functions.h"
#include "framework/core/globals.h"
#include "framework/core/names.h"
#include "framework/core/reactions.h"
#include "framework/core/registries.h"
#include "framework/core/servers.h"
#include "framework/core/state.h"
#include "framework/data/address.h"
#include "framework/data/channels.h"
#include "framework/data/datareactions.h"
#include "framework/data/model.h"
#include "framework/data/vdf.h"
#include "framework/data/vessels.h"
#include "framework/framework.h"
#include "framework/objects/classes.h"
#include "framework/objects/dispatch.h"
#include "framework/system/nets.h"
#include "framework/system/systasks.h"

namespace {

using zb::Value;

void fresh_server() {
  zb::register_all_functions();
  zb::ZB_ON();
  zb::eval("ZB_NEWSERVER(\"S\", \"Slave\", \"000\")");
  zb::set_global("ZB_FLAG3", Value(2));
}

std::string nth(const char* prefix, int64_t n) { return prefix + std::to_string(n); }

Value call(const char* fn, std::vector<Value> args) {
  return zb::call_function(fn, zb::Args(args.data(), args.size()));
}

// Position (1-based) of the first / last record that `accepts`, 0 when none: the old scans.
template <typename Accepts>
size_t scan_first(const Value& registry, Accepts accepts) {
  const zb::Array& all = registry.items();
  for (size_t i = 0; i < all.size(); ++i)
    if (accepts(all[i])) return i + 1;
  return 0;
}

template <typename Accepts>
size_t scan_last(const Value& registry, Accepts accepts) {
  size_t found = 0;
  const zb::Array& all = registry.items();
  for (size_t i = 0; i < all.size(); ++i)
    if (accepts(all[i])) found = i + 1;
  return found;
}

// Times `lookup` after one call made first: that call builds the index from the records made
// in set-up (each benchmark run starts from a fresh framework state).
template <typename Lookup>
void measure(benchmark::State& state, Lookup lookup) {
  benchmark::DoNotOptimize(lookup());
  for (auto _ : state) benchmark::DoNotOptimize(lookup());
}

void expect(benchmark::State& state, bool ok) {
  if (!ok) state.SkipWithError("the lookup did not find the last record");
}

// --- circuits and branches -----------------------------------------------------------------

// ZB_WCIRCUIT among `n` circuits of the active server.
void BM_SelectCircuit(benchmark::State& state) {
  fresh_server();
  for (int64_t i = 1; i <= state.range(0); ++i)
    zb::ZB_NEWCIRCUIT(std::vector<zb::Value>{"C" + std::to_string(i)});
  zb::Value name(" c" + std::to_string(state.range(0)) + " ");
  measure(state, [&] { return zb::ZB_WCIRCUIT(zb::Args(&name, 1)); });
  if (zb::server_slot(zb::SRV_SEL_CIRCUIT).integer() != state.range(0))
    state.SkipWithError("wrong circuit selected");
}
BENCHMARK(BM_SelectCircuit)->Arg(1000)->Arg(100000);

// ZB_WBRANCH among `n` branches of the selected circuit.
void BM_SelectBranch(benchmark::State& state) {
  fresh_server();
  zb::ZB_NEWCIRCUIT(std::vector<zb::Value>{"C"});
  for (int64_t i = 1; i <= state.range(0); ++i)
    zb::ZB_NEWBRANCH(std::vector<zb::Value>{"B" + std::to_string(i)});
  zb::eval("ZB_WCIRCUIT(\"C\")");
  zb::Value name("b" + std::to_string(state.range(0)));
  measure(state, [&] { return zb::ZB_WBRANCH(zb::Args(&name, 1)); });
  if (zb::server_slot(zb::SRV_SEL_BRANCH).integer() != state.range(0))
    state.SkipWithError("wrong branch selected");
}
BENCHMARK(BM_SelectBranch)->Arg(1000)->Arg(100000);

// --- servers: by same name (connection set-up) and by name-match (local delivery) -----------

void servers(int64_t n) {
  fresh_server();
  for (int64_t i = 2; i <= n; ++i) call("ZB_NEWSERVER", {nth("S", i), "Slave", "000"});
}

void BM_ServerSameName(benchmark::State& state) {
  servers(state.range(0));
  Value name(" s" + std::to_string(state.range(0)) + " ");
  measure(state, [&] { return zb::find_server(name, true); });
  expect(state, zb::find_server(name, true) == state.range(0));
}

void BM_ServerSameName_Scan(benchmark::State& state) {
  servers(state.range(0));
  Value name(" s" + std::to_string(state.range(0)) + " ");
  auto accepts = [&](const Value& s) { return zb::value_same_name(zb::field(s, 1), name); };
  measure(state, [&] { return scan_first(zb::servers_registry(), accepts); });
  expect(state, scan_first(zb::servers_registry(), accepts) == size_t(state.range(0)));
}

void BM_ServerNameMatch(benchmark::State& state) {
  servers(state.range(0));
  Value name(nth("s", state.range(0)));
  measure(state, [&] { return zb::find_server(name, false); });
  expect(state, zb::find_server(name, false) == state.range(0));
}

void BM_ServerNameMatch_Scan(benchmark::State& state) {
  servers(state.range(0));
  Value name(nth("s", state.range(0)));
  auto accepts = [&](const Value& s) { return zb::value_name_matches(zb::field(s, 1), name); };
  measure(state, [&] { return scan_first(zb::servers_registry(), accepts); });
  expect(state, scan_first(zb::servers_registry(), accepts) == size_t(state.range(0)));
}

// --- vetos: the last one of a server whose name name-matches --------------------------------

void vetos(int64_t n) {
  fresh_server();
  zb::set_global("ZB_FLAG3", Value(3));
  for (int64_t i = 1; i <= n; ++i) call("ZB_NEWVETO", {nth("V", i)});
}

void BM_LastVeto(benchmark::State& state) {
  vetos(state.range(0));
  Value name(nth("v", state.range(0)));
  measure(state, [&] { return zb::last_veto_matching(1, name); });
  expect(state, &zb::vetos_registry().items().back() == zb::last_veto_matching(1, name));
}

void BM_LastVeto_Scan(benchmark::State& state) {
  vetos(state.range(0));
  Value name(nth("v", state.range(0)));
  auto accepts = [&](const Value& v) {
    return zb::field(v, 1).integer() == 1 && zb::value_name_matches(zb::field(v, 3), name);
  };
  measure(state, [&] { return scan_last(zb::vetos_registry(), accepts); });
  expect(state, scan_last(zb::vetos_registry(), accepts) == size_t(state.range(0)));
}

// The receive-veto walk of the mailbox poll and the TCP delivery: every veto of the server
// whose name is the same name as the receive veto; here only the last one is.
size_t veto_walk(const Value& name) {
  size_t visited = 0;
  for (size_t i = 0; (i = zb::next_veto_named(1, name, i)) != zb::FirstIndex::npos; ++i) ++visited;
  return visited;
}

void BM_VetoWalk(benchmark::State& state) {
  vetos(state.range(0));
  Value name(" v" + std::to_string(state.range(0)));
  measure(state, [&] { return veto_walk(name); });
  expect(state, veto_walk(name) == 1);
}

void BM_VetoWalk_Scan(benchmark::State& state) {
  vetos(state.range(0));
  Value name(" v" + std::to_string(state.range(0)));
  auto walk = [&] {
    size_t visited = 0;
    for (const Value& v : zb::vetos_registry().items())
      if (zb::field(v, 1).integer() == 1 && zb::value_same_name(zb::field(v, 3), name)) ++visited;
    return visited;
  };
  measure(state, walk);
  expect(state, walk() == 1);
}

// --- connections: ZB_SCC, the first whose four variable slots name-match -----------------------

void connections(int64_t n) {
  fresh_server();
  zb::set_global("ZB_FLAG3", Value(4));
  for (int64_t i = 1; i <= n; ++i) {
    call("ZB_NEWCONNECTION", {nth("C", i)});
    call("ZB_CONSET", {"DATA", 5});
    call("ZB_CONSET", {"K", 6});
    call("ZB_CONSET", {"P", 7});
    call("ZB_CONSET", {nth("V", i), 8});
  }
}

void BM_Connection(benchmark::State& state) {
  connections(state.range(0));
  std::vector<Value> names = {"DATA", "K", "P", nth("v", state.range(0))};
  zb::Args args(names.data(), names.size());
  measure(state, [&] { return zb::find_connection(args); });
  expect(state, zb::find_connection(args) == state.range(0));
}

void BM_Connection_Scan(benchmark::State& state) {
  connections(state.range(0));
  std::vector<Value> names = {"DATA", "K", "P", nth("v", state.range(0))};
  auto accepts = [&](const Value& c) {
    if (c.items().size() < zb::CON_SIZE) return false;
    for (size_t k = 0; k < 4; ++k)
      if (!zb::value_name_matches(zb::field(c, zb::CON_VAR_ATOM + static_cast<int>(k)), names[k]))
        return false;
    return true;
  };
  measure(state, [&] { return scan_first(zb::connections_registry(), accepts); });
  expect(state, scan_first(zb::connections_registry(), accepts) == size_t(state.range(0)));
}

// --- channels: same name (TCP arrival) and name-match (ZB_OPCH, mailbox arrival) ------------

void channels(int64_t n) {
  fresh_server();
  zb::set_global("ZB_FLAG3", Value(3));
  for (int64_t i = 1; i <= n; ++i) call("ZB_NEWCHANNEL", {nth("CH", i)});
}

template <zb::NameTest kTest>
void BM_Channel(benchmark::State& state) {
  channels(state.range(0));
  Value name(kTest == zb::NameTest::kSameName ? " ch" + std::to_string(state.range(0))
                                              : nth("ch", state.range(0)));
  measure(state, [&] { return zb::find_channel(kTest, name); });
  expect(state, zb::find_channel(kTest, name) == &zb::channels_registry().items().back());
}

template <zb::NameTest kTest>
void BM_Channel_Scan(benchmark::State& state) {
  channels(state.range(0));
  Value name(kTest == zb::NameTest::kSameName ? " ch" + std::to_string(state.range(0))
                                              : nth("ch", state.range(0)));
  auto accepts = [&](const Value& ch) {
    return zb::of_active_server(ch) && ch.items().size() >= zb::CH_SUBSHELL &&
           zb::name_passes(kTest, zb::field(ch, zb::CH_NAME), name);
  };
  measure(state, [&] { return scan_first(zb::channels_registry(), accepts); });
  expect(state, scan_first(zb::channels_registry(), accepts) == size_t(state.range(0)));
}

// A name-match asked for the first time: every iteration asks a name not asked before (and
// matching nothing), so each one scans the registry.
void BM_ChannelNameMatchNewName(benchmark::State& state) {
  channels(state.range(0));
  int64_t k = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(zb::find_channel(zb::NameTest::kNameMatches, Value(nth("X", ++k))));
}

// --- access points: the first whose server name is the same name ----------------------------

void access_points(int64_t n) {
  fresh_server();
  for (int64_t i = 1; i <= n; ++i) call("ZB_DSAP", {nth("S", i), "127.0.0.1", "5000"});
}

void BM_AccessPoint(benchmark::State& state) {
  access_points(state.range(0));
  Value name(" s" + std::to_string(state.range(0)));
  measure(state, [&] { return zb::find_access_point(name); });
  expect(state, zb::find_access_point(name).same(zb::global("ZB_SAP").items().back()));
}

void BM_AccessPoint_Scan(benchmark::State& state) {
  access_points(state.range(0));
  Value name(" s" + std::to_string(state.range(0)));
  auto accepts = [&](const Value& ap) { return zb::value_same_name(zb::field(ap, 1), name); };
  measure(state, [&] { return scan_first(zb::global("ZB_SAP"), accepts); });
  expect(state, scan_first(zb::global("ZB_SAP"), accepts) == size_t(state.range(0)));
}

// --- atoms, shells, subshells: an address resolved level by level ---------------------------

// `n` atoms, each with one shell holding one subshell.
void data_tree(int64_t n) {
  fresh_server();
  zb::set_global("ZB_FLAG", Value(1));
  zb::set_global("ZB_FLAG2", Value(1));
  for (int64_t i = 1; i <= n; ++i) {
    call("ZB_NEWATOM", {nth("A", i)});
    call("ZB_NEWSHELL", {nth("S", i)});
    call("ZB_NEWSUBSHELL", {nth("SS", i)});
  }
}

constexpr zb::AddressRule kSameRule{true, zb::NameTest::kSameName, zb::NameTest::kSameName,
                                    zb::NameTest::kSameName};
constexpr zb::AddressRule kMatchRule{true, zb::NameTest::kNameMatches, zb::NameTest::kNameMatches,
                                     zb::NameTest::kNameMatches};

template <const zb::AddressRule* kRule>
void BM_Address(benchmark::State& state) {
  int64_t n = state.range(0);
  data_tree(n);
  Value a(nth("a", n)), s(nth("s", n)), ss(nth("ss", n));
  measure(state, [&] { return zb::resolve_address(a, s, ss, *kRule); });
  expect(state, zb::resolve_address(a, s, ss, *kRule).subshell.same(Value(n)));
}

// The scan that resolve_address made before: level by level, the first record of the level.
zb::SubshellIds scan_address(const Value& a, const Value& s, const Value& ss,
                             const zb::AddressRule& rule) {
  auto level = [&](const Value& registry, std::vector<std::pair<int, Value>> owners, int name_slot,
                   zb::NameTest test, const Value& name) {
    return scan_first(registry, [&](const Value& rec) {
      if (rule.active_server_only && !zb::of_active_server(rec)) return false;
      for (const auto& [slot, id] : owners)
        if (!zb::field(rec, slot).same(id)) return false;
      return zb::name_passes(test, zb::field(rec, name_slot), name);
    });
  };
  zb::SubshellIds ids;
  size_t p = level(zb::atoms_registry(), {}, zb::AT_NAME, rule.atom, a);
  if (!p) return ids;
  ids.atom = zb::field(zb::atoms_registry().items()[p - 1], zb::AT_ID);
  p = level(zb::shells_registry(), {{zb::SH_ATOM, ids.atom}}, zb::SH_NAME, rule.shell, s);
  if (!p) return ids;
  ids.shell = zb::field(zb::shells_registry().items()[p - 1], zb::SH_ID);
  p = level(zb::subshells_registry(), {{zb::SS_ATOM, ids.atom}, {zb::SS_SHELL, ids.shell}},
            zb::SS_NAME, rule.subshell, ss);
  if (p) ids.subshell = zb::field(zb::subshells_registry().items()[p - 1], zb::SS_ID);
  return ids;
}

template <const zb::AddressRule* kRule>
void BM_Address_Scan(benchmark::State& state) {
  int64_t n = state.range(0);
  data_tree(n);
  Value a(nth("a", n)), s(nth("s", n)), ss(nth("ss", n));
  measure(state, [&] { return scan_address(a, s, ss, *kRule); });
  expect(state, scan_address(a, s, ss, *kRule).subshell.same(Value(n)));
}

// --- reaction lists and vessels: ZB_AR and ZB_OVESSEL open the last name-match -----------------

void reactions(int64_t n) {
  fresh_server();
  for (int64_t i = 1; i <= n; ++i) call("ZB_NEWREACTION", {nth("R", i)});
}

// The last record of the active server whose trimmed name name-matches `name`.
size_t scan_last_trimmed(const Value& registry, int name_slot, const Value& name) {
  std::string_view given = zb::trim(name.str());
  return scan_last(registry, [&](const Value& rec) {
    const Value& stored = zb::field(rec, name_slot);
    return zb::of_active_server(rec) && stored.is_string() &&
           zb::name_matches(zb::trim(stored.str()), given);
  });
}

void BM_ReactionList(benchmark::State& state) {
  reactions(state.range(0));
  Value name(nth("r", state.range(0)));
  measure(state, [&] { return zb::ZB_AR(zb::Args(&name, 1)); });
}

void BM_ReactionList_Scan(benchmark::State& state) {
  reactions(state.range(0));
  Value name(nth("r", state.range(0)));
  const Value& registry = zb::global("ZB_REACTIONS");
  measure(state, [&] { return scan_last_trimmed(registry, zb::DR_NAME, name); });
  expect(state, scan_last_trimmed(registry, zb::DR_NAME, name) == size_t(state.range(0)));
}

void vessels(int64_t n) {
  fresh_server();
  zb::set_global("ZB_FLAG", Value(1));
  zb::set_global("ZB_FLAG2", Value(1));
  for (int64_t i = 1; i <= n; ++i) call("ZB_NEWVESSEL", {nth("VS", i)});
}

void BM_Vessel(benchmark::State& state) {
  vessels(state.range(0));
  Value name(nth("vs", state.range(0)));
  measure(state, [&] { return zb::ZB_OVESSEL(zb::Args(&name, 1)); });
}

void BM_Vessel_Scan(benchmark::State& state) {
  vessels(state.range(0));
  Value name(nth("vs", state.range(0)));
  const Value& registry = zb::vessels_registry();
  measure(state, [&] { return scan_last_trimmed(registry, zb::VS_NAME, name); });
  expect(state, scan_last_trimmed(registry, zb::VS_NAME, name) == size_t(state.range(0)));
}

// --- objects and classes ----------------------------------------------------------------------

// Class K and `n` objects of it.
void objects(int64_t n) {
  fresh_server();
  call("ZB_NCLASS", {"K", Value(), "", ""});
  for (int64_t i = 1; i <= n; ++i) call("ZB_NOBJECT", {nth("O", i), "K"});
}

// ZB_WITHOBJ: the first object whose trimmed name begins with the trimmed given name.
void BM_WithObject(benchmark::State& state) {
  objects(state.range(0));
  Value name(nth("O", state.range(0)));
  measure(state, [&] { return zb::ZB_WITHOBJ(zb::Args(&name, 1)); });
  expect(state, zb::server_slot(zb::SRV_WITH_ID).integer() == state.range(0) + 1);
}

void BM_WithObject_Scan(benchmark::State& state) {
  objects(state.range(0));
  Value name(nth("O", state.range(0)));
  auto accepts = [&](const Value& o) {
    const Value& stored = zb::field(o, zb::OBJ_NAME);
    return zb::of_active_server(o) && stored.is_string() &&
           zb::begins_with(zb::trim(stored.str()), zb::trim(name.str()));
  };
  measure(state, [&] { return scan_first(zb::objects_registry(), accepts); });
  expect(state, scan_first(zb::objects_registry(), accepts) == size_t(state.range(0)) + 1);
}

// `n` classes K1..Kn with attribute X, each with its class object; Kn.X set. The records are
// appended as ZB_NCLASS makes them, without its class lookup by name for each new object (a
// name asked for the first time, so a scan each: n * n / 2 records at set-up).
void classes(int64_t n) {
  fresh_server();
  zb::set_global("ZB_FLAG", Value(1));
  zb::set_global("ZB_FLAG2", Value(1));
  for (const char* c :
       {"ZB_NEWATOM('DATA')", "ZB_NEWSHELL('L')", "ZB_NEWSUBSHELL('S')", "ZB_NEWVAR('X', 1, NIL)"})
    zb::eval(c);
  for (int64_t i = 1; i <= n; ++i) {
    Value name(nth("K", i)), id(i);
    zb::append_record(zb::classes_registry(), {Value(1), id, name, Value(""), "DATA:L:S", ""});
    zb::append_record(zb::objects_registry(), {Value(1), id, name, name, id, Value::array()});
  }
  call("ZB_OOP1", {nth("K", n) + ".X", 5});
}

// ZB_OOP2 reading an attribute of the last class object: the object by same name, its class by
// id, then the attribute list and the object's entry.
void BM_MemberRead(benchmark::State& state) {
  classes(state.range(0));
  Value path(nth("K", state.range(0)) + ".X");
  measure(state, [&] { return zb::ZB_OOP2(zb::Args(&path, 1)); });
  expect(state, zb::ZB_OOP2(zb::Args(&path, 1)).same(Value(5)));
}

// The two scans that ZB_OOP2 made before: the object by same name, its class by id. The rest of
// the call (attribute list, entry) is not included here.
void BM_MemberRead_Scan(benchmark::State& state) {
  classes(state.range(0));
  Value name(nth("K", state.range(0)));
  auto lookups = [&] {
    size_t o = scan_first(zb::objects_registry(), [&](const Value& obj) {
      const Value& stored = zb::field(obj, zb::OBJ_NAME);
      return zb::of_active_server(obj) && stored.is_string() &&
             zb::same_name(stored.str(), name.str());
    });
    if (!o) return size_t{0};
    const Value& id = zb::field(zb::objects_registry().items()[o - 1], zb::OBJ_CLASS_ID);
    return scan_first(zb::classes_registry(), [&](const Value& c) {
      return zb::of_active_server(c) && zb::field(c, zb::CLS_ID).same(id);
    });
  };
  measure(state, [&] { return lookups(); });
  expect(state, lookups() == size_t(state.range(0)));
}

// --- virtual data files: the last registration whose name begins with the given one -----------

void registrations(int64_t n) {
  fresh_server();
  for (int64_t i = 1; i <= n; ++i) call("ZB_NVDF", {nth("F", i), "D", "K", "P", "D", "K", "R"});
}

void BM_VdfRegistration(benchmark::State& state) {
  registrations(state.range(0));
  Value name(nth("F", state.range(0)));
  measure(state, [&] { return zb::find_vdf_registration(name); });
  expect(state, zb::find_vdf_registration(name) == &zb::global("ZB_VDFSA").items().back());
}

void BM_VdfRegistration_Scan(benchmark::State& state) {
  registrations(state.range(0));
  Value name(nth("F", state.range(0)));
  auto accepts = [&](const Value& r) {
    const Value& stored = zb::field(r, 1);
    return stored.is_string() && zb::begins_with(stored.str(), name.str());
  };
  measure(state, [&] { return scan_last(zb::global("ZB_VDFSA"), accepts); });
  expect(state, scan_last(zb::global("ZB_VDFSA"), accepts) == size_t(state.range(0)));
}

// --- system tasks: ZB_SYSRUN over `n` entries, the last one of the server's net ----------------

int64_t bumps = 0;

void task_list(int64_t n) {
  fresh_server();
  zb::register_function("BUMP", [](zb::Args) {
    ++bumps;
    return Value();
  });
  call("ZB_NEWR", {"BUMP()", "Circuits\\T\\T\\T"});
  zb::ZB_SYSON();
  for (int64_t i = 1; i < n; ++i) call("ZB_SYSADD", {1, "Circuits\\T\\T\\T", 1, "OTHER"});
  call("ZB_SYSADD", {1, "Circuits\\T\\T\\T", 1, ""});
  bumps = 0;
}

void BM_SystemTaskRun(benchmark::State& state) {
  task_list(state.range(0));
  Value event(1);
  for (auto _ : state) benchmark::DoNotOptimize(zb::ZB_SYSRUN(zb::Args(&event, 1)));
  expect(state, bumps == static_cast<int64_t>(state.iterations()));
}

// ZB_SYSRUN as it was: every entry of the snapshot looked for again in the whole list.
void BM_SystemTaskRun_Scan(benchmark::State& state) {
  task_list(state.range(0));
  auto run = [] {
    Value list = zb::global("ZB_SSSYS").items()[0];
    Value net = zb::ZB_GETNETNAME();
    const zb::Array snapshot = list.items();
    for (const Value& entry : snapshot) {
      bool listed = false;
      for (const Value& e : list.items())
        if (e.same(entry)) {
          listed = true;
          break;
        }
      if (!listed || !zb::value_same_name(zb::field(entry, 3), net)) continue;
      zb::ActiveServerGuard keep;
      zb::as_global() = zb::field(entry, 4);
      zb::callr(zb::field(entry, 1).str());
    }
  };
  for (auto _ : state) run();
  expect(state, bumps == static_cast<int64_t>(state.iterations()));
}

#define SIZES ->Arg(1000)->Arg(100000)
#define LOOKUP_PAIR(name) \
  BENCHMARK(name) SIZES;  \
  BENCHMARK(name##_Scan) SIZES
#define LOOKUP_TEMPLATE_PAIR(name, a) \
  BENCHMARK_TEMPLATE(name, a) SIZES;  \
  BENCHMARK_TEMPLATE(name##_Scan, a) SIZES

LOOKUP_PAIR(BM_ServerSameName);
LOOKUP_PAIR(BM_ServerNameMatch);
LOOKUP_PAIR(BM_LastVeto);
LOOKUP_PAIR(BM_VetoWalk);
LOOKUP_PAIR(BM_Connection);
LOOKUP_TEMPLATE_PAIR(BM_Channel, zb::NameTest::kSameName);
LOOKUP_TEMPLATE_PAIR(BM_Channel, zb::NameTest::kNameMatches);
BENCHMARK(BM_ChannelNameMatchNewName) SIZES;
LOOKUP_PAIR(BM_AccessPoint);
LOOKUP_TEMPLATE_PAIR(BM_Address, &kSameRule);
LOOKUP_TEMPLATE_PAIR(BM_Address, &kMatchRule);
LOOKUP_PAIR(BM_ReactionList);
LOOKUP_PAIR(BM_Vessel);
LOOKUP_PAIR(BM_WithObject);
LOOKUP_PAIR(BM_MemberRead);
LOOKUP_PAIR(BM_VdfRegistration);
BENCHMARK(BM_SystemTaskRun) SIZES;
// The old run looks at n * n / 2 entries: at 100,000 one run takes seconds.
BENCHMARK(BM_SystemTaskRun_Scan) SIZES->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
