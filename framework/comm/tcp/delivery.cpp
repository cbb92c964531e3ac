#include "framework/comm/tcp/delivery.h"

#include <string>

#include "framework/comm/tcp/trace_lines.h"
#include "framework/comm/tcp/vars.h"
#include "framework/comm/vetos.h"
#include "framework/core/globals.h"
#include "framework/core/names.h"
#include "framework/core/servers.h"

namespace zb {
namespace {

// Slots of the data-model records under which a delivered line is filed.
enum DataRecordSlot : int {
  ATOM_ID = 2,         // ZB_ATOMS: atom id
  ATOM_NAME = 3,       //           atom name
  SHELL_ATOM = 2,      // ZB_SHELLS: id of the owning atom
  SHELL_ID = 3,        //            shell id
  SHELL_NAME = 4,      //            shell name
  SUBSHELL_ATOM = 2,   // ZB_SUBSHELLS: id of the owning atom
  SUBSHELL_SHELL = 3,  //               id of the owning shell
  SUBSHELL_ID = 4,     //               subshell id
  SUBSHELL_NAME = 5,   //               subshell name
};

// Electron type of a delivered line.
constexpr int kDataBlockType = 2;

const Value& active_index() {
  static Value& as = global("ZB_AS");
  return as;
}

// Slot `n` of `record`, or nil when the record is no array or too short.
const Value& field(const Value& record, int n) {
  if (!record.is_array() || record.arr().size() < static_cast<size_t>(n)) return nil_value();
  return record.arr()[static_cast<size_t>(n - 1)];
}

bool is_id(const Value& v, int64_t id) { return v.is_number() && v.integer() == id; }

// Calls, in registry order, the reaction of every veto of the active server that `matches`
// accepts; with `reason` > 0 the reason code is set before each call.
template <typename Matches>
void call_vetos(int reason, Matches matches) {
  if (!active_server_record().is_array()) return;
  for (size_t i = 0; i < global("ZB_VETOS").arr().size(); ++i) {
    const Value veto = global("ZB_VETOS").arr()[i];
    if (!field(veto, VETO_SERVER).same(active_index()) || !matches(field(veto, VETO_NAME))) {
      continue;
    }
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
const Value* first_record(const char* registry, Accepts accepts) {
  for (const Value& r : global(registry).arr()) {
    if (accepts(r)) return &r;
  }
  return nullptr;
}

bool file_data_block(const Value& line) {
  const Value& server = active_server_record();
  if (!server.is_array()) return false;
  const Value input = field(server, SRV_INPUT_CHANNEL);
  const Value* channel = first_record("ZB_CHANNELS", [&](const Value& ch) {
    return field(ch, CH_SERVER).same(active_index()) && value_same_name(field(ch, CH_NAME), input);
  });
  if (!channel) return false;
  const Value& atom_name = field(*channel, CH_ATOM);
  if (!atom_name.is_string()) return false;
  const Value* atom = first_record("ZB_ATOMS", [&](const Value& a) {
    const Value& name = field(a, ATOM_NAME);
    return name.is_string() && name_matches(trim(name.str()), trim(atom_name.str()));
  });
  if (!atom) return false;
  const int64_t atom_id = field(*atom, ATOM_ID).integer();
  const Value* shell = first_record("ZB_SHELLS", [&](const Value& s) {
    return is_id(field(s, SHELL_ATOM), atom_id) &&
           value_same_name(field(s, SHELL_NAME), field(*channel, CH_SHELL));
  });
  if (!shell) return false;
  const int64_t shell_id = field(*shell, SHELL_ID).integer();
  const Value* subshell = first_record("ZB_SUBSHELLS", [&](const Value& s) {
    return is_id(field(s, SUBSHELL_ATOM), atom_id) && is_id(field(s, SUBSHELL_SHELL), shell_id) &&
           value_same_name(field(s, SUBSHELL_NAME), field(*channel, CH_SUBSHELL));
  });
  if (!subshell) return false;
  const Value subshell_id = field(*subshell, SUBSHELL_ID);
  const int64_t id = next_id(SRV_ELECTRONS);
  Value& electrons = global("ZB_VARS");
  if (!electrons.is_array()) electrons = Value::array();
  electrons.arr().push_back(Value::array({active_index(), atom_id, shell_id, subshell_id, id,
                                          kDataBlockType, "DATA_BLOCK", line}));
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
