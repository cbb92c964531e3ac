/*
 * Carries connections, vetos and data from the active server to the peers of a selected
 * connection. The level held in system memory picks the path: level 4 calls the ZB_VSL4 transport
 * functions, level 2 writes mailbox messages or hands over to layer 3, and other levels deliver
 * inside this process by calling the target server's receive veto. ZB_SCC selects a connection,
 * and ZB_CCONNECT then fills the shared target list that ZB_CSV and ZB_CSD read. On the in-process
 * path those two send nothing until the peer has answered with ZB_ACCCON.
 */
#include "framework/comm/connections.h"

#include "framework/comm/mailbox.h"
#include "framework/comm/vetos.h"
#include "framework/core/functions.h"
#include "framework/core/globals.h"
#include "framework/core/names.h"
#include "framework/core/registries.h"
#include "framework/core/servers.h"
#include "framework/core/state.h"

namespace zb {
namespace {

Value& targets() { return sysmem(SM_TARGETS); }

// The argument is passed as a view of one value, so `a` must outlive the call.
Value call1(const char* fn, const Value& a) { return call_transport(fn, Args(&a, 1)); }

// Mode means that layer 3 was chosen through ZB_SVSL; link means that ZB_CCONNECT or ZB_STARTBIND
// has also found an access point.
bool l3_mode() { return sysmem(SM_L3_MODE).logical(); }
bool l3_link() { return sysmem(SM_L3_LINK).logical(); }

// Layer-3 routing of a level-2 operation: true when the request went to the layer-3 object.
// `set_link` says whether the link flag is set when an access point is found.
bool route_layer3(const char* fn, const Value* argument, bool set_link) {
  // With a link in place the access points are not probed again.
  if (l3_link() && l3_mode()) {
    argument ? call1(fn, *argument) : call_transport(fn);
    return true;
  }
  if (!l3_mode()) return false;
  // The loop runs over a copy, because a called function may change the target list. The first
  // name with an access point takes the whole request: `fn` is called once, not once per target.
  for (const Value& name : Array(targets().items())) {
    if (!call1("ZB_SSAP", name).logical()) continue;
    argument ? call1(fn, *argument) : call_transport(fn);
    if (set_link) sysmem(SM_L3_LINK) = Value(true);
    return true;
  }
  return false;
}

// Transports are reached by name: a program registers only the transports it links.
void close_shared() { call_transport("ZB_CVFILE"); }

// One mailbox message per target name, then the table is closed.
void write_messages(const char* op, const Value& text, bool remember_connection) {
  for (const Value& name : Array(targets().items())) {
    Value args[] = {Value(op), name, text};
    Value recno = call_transport("ZB_VSL2WRITEMSG", Args(args, 3));
    // With two targets whose messages become records 7 and 8, the connection number ends as 8 and
    // the accepted list gains both. A result of 0 or less is not remembered.
    if (remember_connection && recno.integer() > 0) {
      server_slot(SRV_CONNECTION_NO) = recno;
      Value& list = server_slot(SRV_ACCEPTED_LIST);
      if (!list.is_array()) list = Value::array();
      list.arr().push_back(recno);
    }
  }
  close_shared();
}

// Level 2 for sends and disconnects: empty target list, layer-3 routing, else the mailbox.
void level2_send(const char* op, const char* l3_fn, const Value* text) {
  // Without targets not even layer 3 is asked; the shared table is just closed.
  if (targets().items().empty()) return close_shared();
  if (route_layer3(l3_fn, text, false)) return;
  write_messages(op, text ? *text : Value(""), false);
}

// Level 4 sends: one call per target name, or one call with no target.
void level4_send(const char* fn, const Value& text) {
  size_t n = targets().items().size();
  for (size_t i = 0; i < (n ? n : 1); ++i) call1(fn, text);
}

// Local delivery announced to each target's receive veto, with reason `reason`.
void announce_locally(int reason, const Value* veto_name) {
  for (const Value& name : Array(targets().items())) {
    int64_t pos = find_server(name, false);
    if (!pos) continue;
    // The target is active for the rest of this pass, so the slots below are the receiver's and
    // not the sender's. They are filled before the reaction runs, since it reads them through
    // ZB_RTSD, ZB_RTSV and ZB_RVNAME.
    ActiveServerGuard active(pos);
    const Value* veto = last_veto_matching(pos, server_slot(SRV_RECV_VETO));
    server_slot(SRV_REASON) = Value(reason);
    if (veto_name) server_slot(SRV_RECEIVED_VETO) = *veto_name;
    if (veto) call_veto_reaction(*veto);
  }
}

// Positions count from 1, and 0 means no connection. With three records, position 3 gives
// items()[2], while 0, 4 or a value that is not a number gives nil.
const Value& connection_record() {
  const Value& pos = sysmem(SM_CONNECTION);
  const Value& all = connections_registry();
  if (!pos.is_number() || pos.integer() < 1 ||
      static_cast<size_t>(pos.integer()) > all.items().size())
    return nil_value();
  return all.items()[static_cast<size_t>(pos.integer() - 1)];
}

}  // namespace

int64_t vsl_level() { return sysmem(SM_VSL_LEVEL).integer(); }

Value ZB_SVSL(Args args) {
  const Value& given = arg(args, 0);
  Value level = given.is_string()   ? call_function("VAL", args.first(1))
                : given.is_number() ? given
                                    : Value(0);
  sysmem(SM_VSL_LEVEL) = level;
  // Level 3 is kept as level 2 plus the layer-3 mode, so ZB_GVSL answers 2 after ZB_SVSL("3") and
  // the switches on the level need no case for 3.
  if (level.integer() == 3) {
    sysmem(SM_VSL_LEVEL) = Value(2);
    sysmem(SM_L3_MODE) = Value(true);
    call_transport("ZB_L3STARTUP");
  } else if (level.integer() == 4) {
    call_transport("ZB_VSL4STARTUP");
  }
  return Value();
}

Value ZB_GVSL(Args) { return sysmem(SM_VSL_LEVEL); }

Value ZB_SVSP(Args args) {
  sysmem(SM_VSL_PATH) = arg(args, 0);
  return Value();
}

Value ZB_GVSP(Args) { return sysmem(SM_VSL_PATH); }

// When no connection is found, the earlier selection stays in place.
Value ZB_SCC(Args args) {
  int64_t pos = find_connection(args);
  if (pos == 0) return Value(false);
  sysmem(SM_CONNECTION) = Value(pos);
  return Value(true);
}

Value ZB_CCONNECT(Args) {
  const Value& c = connection_record();
  if (!c.is_array() || !active_server_record().is_array()) return Value();
  Value peers = slot(c, CON_PEERS);
  if (!peers.is_array()) peers = slot(c, CON_PEERS) = Value::array();
  targets() = peers;
  // The sender's identity is saved while it is still the active server. In-process delivery makes
  // the target active, and ZB_ACCCON then finds the caller by this name.
  sysmem(SM_SENDER_NAME) = server_slot(SRV_NAME);
  sysmem(SM_SENDER_TYPE) = server_slot(SRV_TYPE);
  sysmem(SM_SENDER_EV) = server_slot(SRV_EIGEN);
  server_slot(SRV_INPUT_CHANNEL) = slot(c, CON_INPUT_CHANNEL);
  switch (vsl_level()) {
    case 4:
      for (const Value& name : Array(targets().items()))
        for (const Value& ap : Array(global("ZB_SAP").items()))
          if (value_same_name(slot(ap, SAP_SERVER), name)) {
            Value a[] = {slot(ap, SAP_ADDRESS), slot(ap, SAP_PORT)};
            call_transport("ZB_VSL4CONNECT", Args(a, 2));
          }
      return Value();
    case 2:
      if (targets().items().empty()) return close_shared(), Value();
      // Setting the link here sends later requests straight to layer 3 until ZB_CDISCONNECT clears
      // it.
      if (route_layer3("ZB_L3CON", nullptr, true)) return Value();
      write_messages(kOpRequest, Value(""), true);
      return Value();
    default:
      for (const Value& name : Array(targets().items())) {
        int64_t pos = find_server(name, true);
        if (!pos) continue;
        // The reaction runs as the target server, so a ZB_ACCCON inside it marks the sender
        // accepted before ZB_CCONNECT returns.
        ActiveServerGuard active(pos);
        const Value* veto = last_veto_matching(pos, server_slot(SRV_RECV_VETO));
        server_slot(SRV_REASON) = Value(REASON_REQUEST);
        if (veto) call_veto_reaction(*veto);
      }
      return Value();
  }
}

Value ZB_CSV(Args args) {
  const Value& veto = arg(args, 0);
  if (vsl_level() == 4) return level4_send("ZB_VSL4SENDVETO", veto), Value();
  // This holds back only in-process sends: level 4 has already returned, and ZB_CONACC is true at
  // level 2.
  if (!ZB_CONACC({}).logical()) return Value(false);
  if (vsl_level() == 2) return level2_send(kOpVeto, "ZB_L3SV", &veto), Value();
  // Each target's receive veto runs first; the loop below then calls the target's own veto of the
  // sent name, if it has one.
  announce_locally(REASON_VETO, &veto);
  for (const Value& name : Array(targets().items())) {
    int64_t pos = find_server(name, false);
    if (!pos) continue;
    ActiveServerGuard active(pos);
    if (const Value* v = last_veto_matching(pos, veto)) call_veto_reaction(*v);
  }
  return Value();
}

Value ZB_CSD(Args args) {
  const Value& data = arg(args, 0);
  if (vsl_level() == 4) return level4_send("ZB_VSL4SENDDATA", data), Value();
  if (!ZB_CONACC({}).logical()) return Value(false);
  if (vsl_level() == 2) return level2_send(kOpData, "ZB_L3SD", &data), Value();
  // The receive veto is called before the block is stored, so storing does not depend on the
  // target having such a veto.
  announce_locally(REASON_DATA, nullptr);
  for (const Value& name : Array(targets().items())) {
    int64_t pos = find_server(name, false);
    if (!pos) continue;
    ActiveServerGuard active(pos);
    store_data_block(data, kMailboxArrival);
  }
  return Value();
}

Value ZB_CDISCONNECT(Args) {
  if (vsl_level() == 2) {
    if (targets().items().empty()) return close_shared(), Value();
    // An open link is cleared and closed directly, without looking for an access point. Level 2
    // leaves the selected connection and the targets as they are.
    if (l3_link()) {
      sysmem(SM_L3_LINK) = Value(false);
      call_transport("ZB_L3DIS");
      return Value();
    }
    if (route_layer3("ZB_L3DIS", nullptr, false)) return Value();
    write_messages(kOpDisconnect, Value(""), false);
    return Value();
  }
  sysmem(SM_CONNECTION) = Value(0);
  // A new empty list: the old one is the connection record's own peer list and stays intact.
  targets() = Value::array();
  return Value();
}

namespace {
Value answer(bool accept) {
  switch (vsl_level()) {
    case 4:
      return call_transport(accept ? "ZB_VSL4ACCEPTCONNECTION" : "ZB_VSL4REFUSECONNECTION");
    case 2:
      return call1("ZB_VSL2ANSWER", Value(accept)), Value();
    default: {
      // The answer goes into the record of the server that asked, not the active one, because
      // ZB_CONACC checks it there when that server sends. An unknown sender name changes nothing.
      int64_t pos = find_server(sysmem(SM_SENDER_NAME), false);
      if (pos)
        slot(servers_registry().items()[static_cast<size_t>(pos - 1)], SRV_ACCEPTED) =
            Value(accept);
      return Value();
    }
  }
}
}  // namespace

Value ZB_ACCCON(Args) { return answer(true); }
Value ZB_REFCON(Args) { return answer(false); }

Value ZB_CONACC(Args) {
  // Sends at level 2 do not wait for the peer's answer.
  if (vsl_level() == 2) return Value(true);
  const Value& s = active_server_record();
  return Value(s.is_array() && slot(s, SRV_ACCEPTED).logical());
}

Value ZB_STARTBIND(Args) {
  const Value& s = active_server_record();
  if (!s.is_array()) return Value();
  if (vsl_level() == 4) {
    Value ap = find_access_point(slot(s, SRV_NAME));
    if (ap.is_array()) call1("ZB_VSL4BIND", slot(ap, SAP_PORT));
    return Value();
  }
  // Below level 4 the server's own name is probed, and the link is set only if it has an access
  // point.
  if (call1("ZB_SSAP", slot(s, SRV_NAME)).logical()) {
    call1("ZB_OOP2", Value("VSL3.LISTEN()"));
    sysmem(SM_L3_LINK) = Value(true);
  }
  return Value();
}

Value ZB_ENDBIND(Args) { return Value(); }

// Only the name is kept. It is looked up at each in-process delivery, so the veto may be created
// after this call.
Value ZB_RECVETO(Args args) {
  if (active_server_record().is_array()) server_slot(SRV_RECV_VETO) = arg(args, 0);
  return Value();
}

Value ZB_SENVETO(Args args) {
  if (active_server_record().is_array()) server_slot(SRV_SEND_VETO) = arg(args, 0);
  return Value();
}

namespace {
// Without an active server, or while its reason is not a number, all three questions answer false.
Value reason_is(int code) {
  const Value& s = active_server_record();
  return Value(s.is_array() && slot(s, SRV_REASON).is_number() &&
               slot(s, SRV_REASON).integer() == code);
}
// Registered under six names below, so that programs calling them get nil.
Value nothing(Args) { return Value(); }
}  // namespace

Value ZB_RTCON(Args) { return reason_is(REASON_REQUEST); }
Value ZB_RTSD(Args) { return reason_is(REASON_DATA); }
Value ZB_RTSV(Args) { return reason_is(REASON_VETO); }

// In-process delivery writes this name only for vetos; a data message leaves the earlier name
// standing, so ZB_RTSV should be asked first.
Value ZB_RVNAME(Args) {
  const Value& s = active_server_record();
  return s.is_array() ? slot(s, SRV_RECEIVED_VETO) : Value();
}

void register_connection_functions() {
  register_functions({
      {"ZB_SVSL", ZB_SVSL},
      {"ZB_GVSL", ZB_GVSL},
      {"ZB_SVSP", ZB_SVSP},
      {"ZB_GVSP", ZB_GVSP},
      {"ZB_SCC", ZB_SCC},
      {"ZB_CCONNECT", ZB_CCONNECT},
      {"ZB_CSV", ZB_CSV},
      {"ZB_CSD", ZB_CSD},
      {"ZB_CDISCONNECT", ZB_CDISCONNECT},
      {"ZB_ACCCON", ZB_ACCCON},
      {"ZB_REFCON", ZB_REFCON},
      {"ZB_CONACC", ZB_CONACC},
      {"ZB_STARTBIND", ZB_STARTBIND},
      {"ZB_ENDBIND", ZB_ENDBIND},
      {"ZB_RECVETO", ZB_RECVETO},
      {"ZB_SENVETO", ZB_SENVETO},
      {"ZB_RTCON", ZB_RTCON},
      {"ZB_RTSD", ZB_RTSD},
      {"ZB_RTSV", ZB_RTSV},
      {"ZB_RVNAME", ZB_RVNAME},
      {"ZB_CBT", nothing},
      {"ZB_CET", nothing},
      {"ZB_CSIC", nothing},
      {"ZB_CSOC", nothing},
      {"ZB_CCPF", nothing},
      {"ZB_CCGF", nothing},
  });
}

}  // namespace zb
