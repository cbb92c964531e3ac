#include "framework/data/channels.h"

#include "framework/core/registries.h"
#include "framework/core/servers.h"
#include "framework/data/model.h"

namespace zb {

bool store_data_block(const Value& data, const ArrivalRule& rule) {
  const Value& server = active_server_record();
  if (!server.is_array()) return false;
  const Value& input = field(server, SRV_INPUT_CHANNEL);
  const Value* channel = first_record(channels_registry(), [&](const Value& ch) {
    return of_active_server(ch) && ch.items().size() >= CH_SUBSHELL &&
           name_passes(rule.channel, field(ch, CH_NAME), input);
  });
  if (!channel) return false;
  SubshellIds ids = resolve_address(field(*channel, CH_ATOM), field(*channel, CH_SHELL),
                                    field(*channel, CH_SUBSHELL), rule.address);
  if (!ids.found()) return false;
  const int64_t id = next_id(SRV_ELECTRONS);
  append_record(vars_registry(),
                {active_server_index(), ids.atom, ids.shell, ids.subshell, Value(id),
                 Value(static_cast<int>(ET_DATA_BLOCK)), Value("DATA_BLOCK"), data});
  return true;
}

}  // namespace zb
