/*
 * Resolves atom, shell and subshell names to record ids, one registry per level, with the ids
 * found so far narrowing the next search. A table describes the levels and one search function
 * serves them all, using an index for equal names and remembered answers for prefix tests. Both
 * are looked up by a text key that must contain everything the answer depends on. The remaining
 * functions look up names for the active server, check a record's owner, and store or return the
 * active address. Key buffers are static and shared between calls.
 */
#include "framework/data/address.h"

#include "framework/core/first_index.h"
#include "framework/core/functions.h"
#include "framework/core/names.h"
#include "framework/core/registries.h"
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

// One level of an address: its registry, the slots of the owner ids that tie a record to the
// level above, and the name slot.
struct Level {
  Value& (*registry)();
  // Listed in the order resolve_address passes the ids, atom before shell, because first_match
  // pairs them by position.
  int owners[2];  // 0 = unused
  int name_slot;
  FirstIndex::KeyOf key_of;
};

// The key of a record of a level for "same name": its owner ids and its trimmed name, compared
// upper-cased.
template <int Owner1, int Owner2, int NameSlot>
bool level_key(const Value& rec, std::string& scratch, std::string_view& key) {
  const Value& name = field(rec, NameSlot);
  if (!name.is_string()) return false;
  scratch.clear();
  // The owner parts must be built as first_match builds its query, ids first and the name last, or
  // equal addresses would give different keys.
  for (int s : {Owner1, Owner2})
    if (s) append_key_part(scratch, field(rec, s));
  scratch += trim(name.str());
  // The key is a view into scratch and holds only until scratch is written again.
  key = scratch;
  return true;
}

// The position is the level number: 0 atom, 1 shell, 2 subshell. resolve_address and the index
// arrays in first_match rely on this order.
const Level kLevels[] = {
    {atoms_registry, {0, 0}, AT_NAME, level_key<0, 0, AT_NAME>},
    {shells_registry, {SH_ATOM, 0}, SH_NAME, level_key<SH_ATOM, 0, SH_NAME>},
    {subshells_registry, {SS_ATOM, SS_SHELL}, SS_NAME, level_key<SS_ATOM, SS_SHELL, SS_NAME>},
};

// The first record of level `level` whose owner ids are `owners` and whose name passes `test`;
// nullptr when none does. "Same name" goes through an index of each level, the other tests
// through the answers they gave before.
const Value* first_match(int level, std::initializer_list<Value> owners, NameTest test,
                         const Value& name, bool active_only) {
  if (!name.is_string()) return nullptr;
  const Level& l = kLevels[level];
  const Value& registry = l.registry();
  static std::string query;
  query.clear();
  for (const Value& id : owners) append_key_part(query, id);
  if (test == NameTest::kSameName) {
    static FirstIndex any_server[] = {{0, kLevels[0].key_of, FirstIndex::Case::kFold},
                                      {0, kLevels[1].key_of, FirstIndex::Case::kFold},
                                      {0, kLevels[2].key_of, FirstIndex::Case::kFold}};
    static FirstIndex per_server[] = {{1, kLevels[0].key_of, FirstIndex::Case::kFold},
                                      {1, kLevels[1].key_of, FirstIndex::Case::kFold},
                                      {1, kLevels[2].key_of, FirstIndex::Case::kFold}};
    query += trim(name.str());
    FirstIndex& index = active_only ? per_server[level] : any_server[level];
    size_t p = index.find(registry, query, as_global());
    return p == FirstIndex::npos ? nullptr : &registry.items()[p];
  }
  static std::vector<MatchCache> answers(12, MatchCache(MatchCache::Wins::kFirst));
  // The query text does not say which test was used, so each level, server setting and test has
  // its own cache. Level 2 with active_only and kNameMatches gives 8 + 2 + 1 = 11, the last of the
  // 12.
  MatchCache& cache = answers[static_cast<size_t>(level * 4 + (active_only ? 2 : 0) +
                                                  (test == NameTest::kNameMatches ? 1 : 0))];
  // With active_only the answer depends on the active server, so the server becomes part of the
  // key; otherwise a switch of server could return the previous one's record.
  if (active_only) append_key_part(query, as_global());
  // Left untrimmed because kNameMatches compares blanks too.
  query += name.str();
  size_t p = cache.find(registry, query, [&](const Value& rec) {
    if (active_only && !of_active_server(rec)) return false;
    const Value* id = owners.begin();
    for (int s : l.owners)
      if (s && !field(rec, s).same(*id++)) return false;
    return name_passes(test, field(rec, l.name_slot), name);
  });
  return p == MatchCache::npos ? nullptr : &registry.items()[p];
}

}  // namespace

SubshellIds resolve_address(const Value& atom, const Value& shell, const Value& subshell,
                            const AddressRule& rule) {
  SubshellIds ids;
  // Each level settles on its first match and never goes back. If two atoms pass and only the
  // second has the wanted shell, the result still keeps the first atom and a nil shell.
  const Value* a = first_match(0, {}, rule.atom, atom, rule.active_server_only);
  if (!a) return ids;
  // The id is copied out at once, so the result does not depend on the pointer into the registry
  // staying valid.
  ids.atom = field(*a, AT_ID);
  const Value* s = first_match(1, {ids.atom}, rule.shell, shell, rule.active_server_only);
  if (!s) return ids;
  ids.shell = field(*s, SH_ID);
  const Value* ss =
      first_match(2, {ids.atom, ids.shell}, rule.subshell, subshell, rule.active_server_only);
  if (ss) ids.subshell = field(*ss, SS_ID);
  return ids;
}

size_t find_active_named(MatchCache& answers, const Value& registry, int name_slot,
                         const Value& name,
                         bool (*matches)(std::string_view stored, std::string_view given)) {
  if (!name.is_string()) return MatchCache::npos;
  std::string_view given = trim(name.str());
  static std::string query;
  query.clear();
  // The key holds only the server and the name, not the slot or the comparison, so one `answers`
  // must be used with the same registry, name_slot and matches each time.
  append_key_part(query, as_global());
  query += given;
  return answers.find(registry, query, [&](const Value& rec) {
    const Value& stored = field(rec, name_slot);
    return of_active_server(rec) && stored.is_string() && matches(trim(stored.str()), given);
  });
}

bool owned_by(const Value& var, const SubshellIds& ids) {
  // Nil is the same as nil, and field gives nil for a missing slot. Unresolved ids would therefore
  // match a record that lacks its owner slots, which is why they must be found first.
  return field(var, VAR_SUBSHELL).same(ids.subshell) && field(var, VAR_SHELL).same(ids.shell) &&
         field(var, VAR_ATOM).same(ids.atom);
}

Value ZB_SELECT(Args args) {
  const Value& kind = arg(args, 0);
  // The kind doubles as the ZB_SYSMEM slot number. A call without a name stores nil in that slot.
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
