#include "framework/comm/tcp/delivery.h"

#include <string>

#include "framework/comm/tcp/trace_lines.h"
#include "framework/comm/tcp/vars.h"
#include "framework/comm/vetos.h"
#include "framework/core/first_index.h"
#include "framework/core/names.h"
#include "framework/core/registries.h"
#include "framework/core/servers.h"
#include "framework/core/trace.h"
#include "framework/data/model.h"

namespace zb {
namespace {

// Calls, in registry order, the reaction of every veto of the active server that `matches`
// accepts; with `reason` > 0 the reason code is set before each call.
template <typename Matches>
void call_vetos(int reason, Matches matches) {
  if (!active_server_record().is_array()) return;
  for (size_t i = 0; i < records(vetos_registry()).size(); ++i) {
    const Value veto = records(vetos_registry())[i];
    if (!of_active_server(veto) || !matches(field(veto, VETO_NAME))) continue;
    if (reason > 0) server_slot(SRV_REASON) = Value(reason);
    call_veto_reaction(veto);
  }
}

void announce(int reason) {
  if (!active_server_record().is_array()) return;
  const Value receive_veto = server_slot(SRV_RECV_VETO);
  const int64_t server = as_global().integer();
  for (size_t i = 0;; ++i) {
    i = next_veto_named(server, receive_veto, i);
    if (i == FirstIndex::npos) return;
    const Value veto = records(vetos_registry())[i];
    if (reason > 0) server_slot(SRV_REASON) = Value(reason);
    call_veto_reaction(veto);
  }
}

// The channel by same name; the atom by trimmed name-match, shell and subshell by same name,
// among the records of every server.
constexpr ArrivalRule kTcpArrival{
    NameTest::kSameName,
    {false, NameTest::kTrimmedNameMatches, NameTest::kSameName, NameTest::kSameName}};

}  // namespace

Value ZB_VSL4CONNECTIONREQUEST(Args) {
  tcp::vars().request_accepted = Value(true);
  announce(REASON_REQUEST);
  return Value(true);
}

Value ZB_VSL4DATACOME(Args args) {
  const Value line = arg(args, 0);
  tcp::trace("Data : " + visible(text_of(line)));
  announce(REASON_DATA);
  store_data_block(line, kTcpArrival);
  return Value();
}

Value ZB_VSL4VETOCOME(Args args) {
  const Value name = arg(args, 0);
  const std::string text = text_of(name);
  tcp::trace("Veto : " + visible(text));
  if (active_server_record().is_array()) server_slot(SRV_RECEIVED_VETO) = name;
  announce(REASON_VETO);
  const Value wanted(std::string(trim(text)));
  call_vetos(0, [&](const Value& veto_name) { return value_name_matches(veto_name, wanted); });
  return Value();
}

}  // namespace zb
