/*
 * Files arriving data under the active server. A channel record is picked by name, its atom, shell
 * and subshell names are resolved to ids, and a record holding the data is appended to the vars
 * registry. Name searches go through caches kept across calls, and both search paths refuse
 * incomplete records, so the address slots can be read without a further check.
 */
#include "framework/data/channels.h"

#include "framework/core/first_index.h"
#include "framework/core/names.h"
#include "framework/core/registries.h"
#include "framework/core/servers.h"
#include "framework/data/model.h"

namespace zb {

namespace {

// A record of six slots is refused, as CH_SUBSHELL is slot 7.
bool complete(const Value& ch) { return ch.is_array() && ch.items().size() >= CH_SUBSHELL; }

bool channel_key(const Value& ch, std::string& scratch, std::string_view& key) {
  return complete(ch) && trimmed_slot_key<CH_NAME>(ch, scratch, key);
}

}  // namespace

const Value* find_channel(NameTest test, const Value& name) {
  if (!name.is_string()) return nullptr;
  const Value& registry = channels_registry();
  size_t p;
  if (test == NameTest::kSameName) {
    static FirstIndex index(CH_SERVER, channel_key, FirstIndex::Case::kFold);
    p = index.find(registry, trim(name.str()), as_global());
  } else {
    static MatchCache answers[2] = {MatchCache(MatchCache::Wins::kFirst),
                                    MatchCache(MatchCache::Wins::kFirst)};
    static std::string query;
    // The buffer outlives the call, so it is emptied first. The server goes in ahead of the name
    // because the predicate depends on it: one name asked under two servers needs two cached
    // answers.
    query.clear();
    append_key_part(query, as_global());
    query += name.str();
    p = answers[test == NameTest::kNameMatches ? 0 : 1].find(registry, query, [&](const Value& ch) {
      return of_active_server(ch) && complete(ch) && name_passes(test, field(ch, CH_NAME), name);
    });
  }
  return p == FirstIndex::npos ? nullptr : &registry.items()[p];
}

bool store_data_block(const Value& data, const ArrivalRule& rule) {
  const Value& server = active_server_record();
  if (!server.is_array()) return false;
  const Value* channel = find_channel(rule.channel, field(server, SRV_INPUT_CHANNEL));
  if (!channel) return false;
  SubshellIds ids = resolve_address(field(*channel, CH_ATOM), field(*channel, CH_SHELL),
                                    field(*channel, CH_SUBSHELL), rule.address);
  if (!ids.found()) return false;
  // Drawn after the address has resolved, so data that cannot be filed uses up no electron id.
  const int64_t id = next_id(SRV_ELECTRONS);
  append_record(vars_registry(),
                {active_server_index(), ids.atom, ids.shell, ids.subshell, Value(id),
                 Value(static_cast<int>(ET_DATA_BLOCK)), Value("DATA_BLOCK"), data});
  return true;
}

}  // namespace zb
