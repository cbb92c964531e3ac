#include "framework/comm/tcp/delivery.h"

#include <string>

#include "framework/comm/tcp/trace_lines.h"
#include "framework/comm/tcp/vars.h"
#include "framework/comm/vetos.h"
#include "framework/core/names.h"
#include "framework/core/registries.h"
#include "framework/core/servers.h"
#include "framework/data/model.h"

namespace zb {
namespace {

bool is_id(const Value& v, int64_t id) { return v.is_number() && v.integer() == id; }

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
  call_vetos(reason, [&](const Value& name) { return value_same_name(name, receive_veto); });
}

// The first record of `registry` that `accepts`, or nullptr.
template <typename Accepts>
const Value* first_record(const Value& registry, Accepts accepts) {
  for (const Value& r : records(registry)) {
    if (accepts(r)) return &r;
  }
  return nullptr;
}

bool file_data_block(const Value& line) {
  const Value& server = active_server_record();
  if (!server.is_array()) return false;
  const Value input = field(server, SRV_INPUT_CHANNEL);
  const Value* channel = first_record(channels_registry(), [&](const Value& ch) {
    return of_active_server(ch) && value_same_name(field(ch, CH_NAME), input);
  });
  if (!channel) return false;
  const Value& atom_name = field(*channel, CH_ATOM);
  if (!atom_name.is_string()) return false;
  const Value* atom = first_record(atoms_registry(), [&](const Value& a) {
    const Value& name = field(a, AT_NAME);
    return name.is_string() && name_matches(trim(name.str()), trim(atom_name.str()));
  });
  if (!atom) return false;
  const int64_t atom_id = field(*atom, AT_ID).integer();
  const Value* shell = first_record(shells_registry(), [&](const Value& s) {
    return is_id(field(s, SH_ATOM), atom_id) &&
           value_same_name(field(s, SH_NAME), field(*channel, CH_SHELL));
  });
  if (!shell) return false;
  const int64_t shell_id = field(*shell, SH_ID).integer();
  const Value* subshell = first_record(subshells_registry(), [&](const Value& s) {
    return is_id(field(s, SS_ATOM), atom_id) && is_id(field(s, SS_SHELL), shell_id) &&
           value_same_name(field(s, SS_NAME), field(*channel, CH_SUBSHELL));
  });
  if (!subshell) return false;
  const int64_t id = next_id(SRV_ELECTRONS);
  append_record(vars_registry(),
                {active_server_index(), Value(atom_id), Value(shell_id), field(*subshell, SS_ID),
                 Value(id), Value(static_cast<int>(ET_DATA_BLOCK)), Value("DATA_BLOCK"), line});
  return true;
}

}  // namespace

Value ZB_VSL4CONNECTIONREQUEST(Args) {
  tcp::vars().request_accepted = Value(true);
  announce(1);
  return Value(true);
}

Value ZB_VSL4DATACOME(Args args) {
  const Value line = arg(args, 0);
  tcp::trace("Data : " + tcp::text_of(line));
  announce(2);
  file_data_block(line);
  return Value();
}

Value ZB_VSL4VETOCOME(Args args) {
  const Value name = arg(args, 0);
  const std::string text = tcp::text_of(name);
  tcp::trace("Veto : " + text);
  if (active_server_record().is_array()) server_slot(SRV_RECEIVED_VETO) = name;
  announce(3);
  const Value wanted(std::string(trim(text)));
  call_vetos(0, [&](const Value& veto_name) { return value_name_matches(veto_name, wanted); });
  return Value();
}

}  // namespace zb
