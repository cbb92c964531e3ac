// Data addresses: three names (atom, shell, subshell) naming a subshell, the active address kept
// in ZB_SYSMEM slots 1-3, and the resolution of names to record ids.
//
// Each operation resolves names by its own rule; the rules are listed here once. Resolution goes
// level by level and takes the first record in registry order: the atom by name, the shell among
// the shells of that atom, the subshell among the subshells of that atom and shell. A name that
// is not a string matches nothing. Main thread only.
#pragma once
#include <string_view>

#include "framework/core/first_index.h"
#include "framework/core/value.h"

namespace zb {

// How a stored name is compared with a given one.
enum class NameTest {
  kNameMatches,         // upper-cased stored name begins with the upper-cased given name
  kTrimmedNameMatches,  // the same after removing surrounding blanks on both sides
  kSameName,            // equal after removing surrounding blanks and upper-casing both
};

// True when `stored` passes `test` against `given`; false when either is not a string.
bool name_passes(NameTest test, const Value& stored, const Value& given);

// A resolution rule: which servers' records take part, and one test per level.
struct AddressRule {
  bool active_server_only;
  NameTest atom, shell, subshell;
};

// The ids an address resolved to. From the first level that matched nothing downwards the ids
// are nil.
struct SubshellIds {
  Value atom, shell, subshell;
  bool found() const { return !subshell.is_nil(); }
};

// Resolves the address (`atom`, `shell`, `subshell`) by `rule`.
SubshellIds resolve_address(const Value& atom, const Value& shell, const Value& subshell,
                            const AddressRule& rule);

// Position (0-based) of the record of the active server in `registry` whose trimmed name (slot
// `name_slot`) passes `matches` against the trimmed `name`: the first such record or the last,
// as `answers` was made. MatchCache::npos when none does or `name` is no string. `answers` keeps
// the answers of this one lookup over this one registry.
size_t find_active_named(MatchCache& answers, const Value& registry, int name_slot,
                         const Value& name,
                         bool (*matches)(std::string_view stored, std::string_view given));

// True when the electron record `var` is owned by the subshell `ids` (which must be found).
bool owned_by(const Value& var, const SubshellIds& ids);

// ZB_SELECT(kind, name) -> nil: kind 1 sets the active atom name, 2 the shell name, 3 the
// subshell name; any other kind changes nothing. The name is stored as given.
Value ZB_SELECT(Args args);
// ZB_GAAN() -> the active atom name (ZB_SYSMEM slot 1; the number 0 before any selection).
Value ZB_GAAN(Args args);
// ZB_GASN() -> the active shell name (slot 2).
Value ZB_GASN(Args args);
// ZB_GASSN() -> the active subshell name (slot 3).
Value ZB_GASSN(Args args);

void register_address_functions();

}  // namespace zb
