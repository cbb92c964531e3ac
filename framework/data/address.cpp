#include "framework/data/address.h"

#include "framework/core/functions.h"
#include "framework/core/names.h"
#include "framework/core/state.h"
#include "framework/data/model.h"

namespace zb {

bool name_passes(NameTest test, const Value& stored, const Value& given) {
  if (!stored.is_string() || !given.is_string()) return false;
  switch (test) {
    case NameTest::kNameMatches:
      return name_matches(stored.str(), given.str());
    case NameTest::kTrimmedNameMatches:
      return name_matches(trim(stored.str()), trim(given.str()));
    case NameTest::kSameName:
      return same_name(stored.str(), given.str());
  }
  return false;
}

namespace {

// The first record of `registry` whose owner slots hold `owners` and whose name passes `test`;
// nullptr when none does.
const Value* first_match(const Value& registry, std::initializer_list<std::pair<int, Value>> owners,
                         int name_slot, NameTest test, const Value& name, bool active_only) {
  if (!name.is_string()) return nullptr;
  return first_record(registry, [&](const Value& rec) {
    if (active_only && !of_active_server(rec)) return false;
    for (const auto& [s, id] : owners)
      if (!field(rec, s).same(id)) return false;
    return name_passes(test, field(rec, name_slot), name);
  });
}

}  // namespace

SubshellIds resolve_address(const Value& atom, const Value& shell, const Value& subshell,
                            const AddressRule& rule) {
  SubshellIds ids;
  const Value* a =
      first_match(atoms_registry(), {}, AT_NAME, rule.atom, atom, rule.active_server_only);
  if (!a) return ids;
  ids.atom = field(*a, AT_ID);
  const Value* s = first_match(shells_registry(), {{SH_ATOM, ids.atom}}, SH_NAME, rule.shell, shell,
                               rule.active_server_only);
  if (!s) return ids;
  ids.shell = field(*s, SH_ID);
  const Value* ss = first_match(subshells_registry(), {{SS_ATOM, ids.atom}, {SS_SHELL, ids.shell}},
                                SS_NAME, rule.subshell, subshell, rule.active_server_only);
  if (ss) ids.subshell = field(*ss, SS_ID);
  return ids;
}

bool owned_by(const Value& var, const SubshellIds& ids) {
  return field(var, VAR_SUBSHELL).same(ids.subshell) && field(var, VAR_SHELL).same(ids.shell) &&
         field(var, VAR_ATOM).same(ids.atom);
}

Value ZB_SELECT(Args args) {
  const Value& kind = arg(args, 0);
  for (int k : {SM_ATOM, SM_SHELL, SM_SUBSHELL})
    if (is_number_equal(kind, k)) sysmem(k) = arg(args, 1);
  return Value();
}

Value ZB_GAAN(Args) { return sysmem(SM_ATOM); }
Value ZB_GASN(Args) { return sysmem(SM_SHELL); }
Value ZB_GASSN(Args) { return sysmem(SM_SUBSHELL); }

void register_address_functions() {
  register_functions({{"ZB_SELECT", ZB_SELECT},
                      {"ZB_GAAN", ZB_GAAN},
                      {"ZB_GASN", ZB_GASN},
                      {"ZB_GASSN", ZB_GASSN}});
}

}  // namespace zb
