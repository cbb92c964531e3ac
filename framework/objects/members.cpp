/*
 * Turns text addresses into lists of names. split_text cuts the address, a lookup narrows from the
 * outer part to the inner one among the active server's records, and a scan of one registry then
 * collects the names in its order. attribute_names leaves the lookup to resolve_address, while
 * method_names calls first_named twice, the found circuit limiting the branch. A too short address
 * gives nullopt and a miss an empty array, a difference that the ZB_HOOP calls drop.
 */
#include "framework/objects/members.h"

#include "framework/core/circuits.h"
#include "framework/core/first_index.h"
#include "framework/core/functions.h"
#include "framework/core/globals.h"
#include "framework/core/names.h"
#include "framework/core/registries.h"
#include "framework/data/address.h"
#include "framework/data/model.h"

namespace zb {
namespace {

// Upper-cased `stored` begins with upper-cased `given`; non-strings match nothing.
bool upper_begins(const Value& stored, std::string_view given) {
  return stored.is_string() && name_matches(stored.str(), given);
}

// The first record of the active server in `registry` whose `owner_slot` holds `owner` (when
// `owner_slot` is not 0) and whose name passes upper_begins; nullptr when none does. `answers`
// keeps the answers for that registry.
const Value* first_named(MatchCache& answers, const Value& registry, int owner_slot,
                         const Value& owner, int name_slot, std::string_view name) {
  // The key holds the active server, the owner and the name, but neither slot number. Each pairing
  // of registry and slots therefore needs a MatchCache of its own, or answers to different
  // questions would share a key.
  static std::string query;
  query.clear();
  append_key_part(query, as_global());
  append_key_part(query, owner);
  query += name;
  size_t p = answers.find(registry, query, [&](const Value& rec) {
    return of_active_server(rec) && (!owner_slot || field(rec, owner_slot).same(owner)) &&
           upper_begins(field(rec, name_slot), name);
  });
  return p == MatchCache::npos ? nullptr : &registry.items()[p];
}

// Folds nullopt into an empty array, so script callers cannot tell a short address from one that
// names nothing.
Value to_array(std::optional<Array> names) {
  return names ? Value::array_from(std::move(*names)) : Value::array();
}

}  // namespace

std::vector<std::string> split_text(std::string_view text, std::string_view separator) {
  std::vector<std::string> parts;
  // An empty separator would be found at `start` every time without moving it on, so the loop
  // would never end.
  if (separator.empty()) return {std::string(text)};
  size_t start = 0;
  for (size_t at; (at = text.find(separator, start)) != std::string_view::npos;
       start = at + separator.size())
    parts.emplace_back(text.substr(start, at - start));
  // The rest after the last separator is added even when empty, so n separators give n + 1 parts:
  // "a..b." gives "a", "", "b", "".
  parts.emplace_back(text.substr(start));
  return parts;
}

std::optional<Array> attribute_names(std::string_view address) {
  std::vector<std::string> parts = split_text(address, ":");
  // Parts after the third are ignored: "DATA:L:S:X" reads like "DATA:L:S".
  if (parts.size() < 3) return std::nullopt;
  AddressRule rule{true, NameTest::kTrimmedNameMatches, NameTest::kTrimmedNameMatches,
                   NameTest::kTrimmedNameMatches};
  SubshellIds ids = resolve_address(Value(parts[0]), Value(parts[1]), Value(parts[2]), rule);
  Array names;
  if (!ids.found()) return names;
  for (const Value& var : records(vars_registry()))
    if (of_active_server(var) && owned_by(var, ids) &&
        is_number_equal(field(var, VAR_TYPE), ET_VARIABLE))
      names.push_back(field(var, VAR_NAME));
  return names;
}

std::optional<Array> method_names(std::string_view address) {
  std::vector<std::string> parts = split_text(address, "\\");
  if (parts.size() < 2) return std::nullopt;
  Array names;
  static MatchCache circuit_answers(MatchCache::Wins::kFirst);
  static MatchCache branch_answers(MatchCache::Wins::kFirst);
  // Only the first matching circuit is used. If it lacks the branch, the result is empty even when
  // a later circuit with the same beginning has one.
  const Value* circuit =
      first_named(circuit_answers, circuits_registry(), 0, Value(), CIR_NAME, parts[0]);
  if (!circuit) return names;
  const Value& circuit_id = field(*circuit, CIR_ID);
  const Value* branch =
      first_named(branch_answers, branches_registry(), BR_CIRCUIT, circuit_id, BR_NAME, parts[1]);
  if (!branch) return names;
  const Value& branch_id = field(*branch, BR_ID);
  for (const Value& res : records(resistances_registry()))
    if (of_active_server(res) && field(res, RES_CIRCUIT).same(circuit_id) &&
        field(res, RES_BRANCH).same(branch_id))
      names.push_back(field(res, RES_NAME));
  return names;
}

Value ZB_HOOP1(Args args) {
  const Value& text = arg(args, 0);
  const Value& sep = arg(args, 1);
  // Nil and "" differ here: nil splits at ".", while "" leaves the text whole.
  std::string separator = sep.is_nil() ? "." : text_of(sep);
  Value parts = Value::array();
  for (std::string& p : split_text(text.is_string() ? text.str() : "", separator))
    parts.arr().emplace_back(std::move(p));
  return parts;
}

Value ZB_HOOP2(Args args) {
  const Value& address = arg(args, 0);
  return address.is_string() ? to_array(attribute_names(address.str())) : Value::array();
}

Value ZB_HOOP3(Args args) {
  const Value& address = arg(args, 0);
  return address.is_string() ? to_array(method_names(address.str())) : Value::array();
}

void register_member_functions() {
  register_functions({{"ZB_HOOP1", ZB_HOOP1}, {"ZB_HOOP2", ZB_HOOP2}, {"ZB_HOOP3", ZB_HOOP3}});
}

}  // namespace zb
