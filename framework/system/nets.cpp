/*
 * Keeps the nets in the global ZB_NETS and the current net's name in ZB_SYSMEM. ZB_SNEWNET adds a
 * net with the active server as its first member and makes it current; ZB_SASER then adds members
 * to the nets of that name, so it has no effect before a current net is set. ZB_GETNETNAME and
 * ZB_GETNETTYPE go the other way, from the active server's name to the first net that has it.
 */
#include "framework/system/nets.h"

#include <array>

#include "framework/core/functions.h"
#include "framework/core/globals.h"
#include "framework/core/names.h"
#include "framework/core/servers.h"
#include "framework/core/state.h"

namespace zb {
namespace {

// The position fixes the number: index i holds type i + 1, so "SLAVE" at index 2 is 3. Keep the
// order in step with ServerType; a missing word would leave an empty entry that a blank type
// matches.
constexpr std::array<std::string_view, ST_COUNT> kTypeWords = {
    "PROCEDURE", "CLASS", "SLAVE",      "MASTER",     "NETWORK",    "CONNECTION", "DATA",
    "CODE",      "VETO",  "SUPER DATA", "SUPER CODE", "SUPER VETO", "DOUBLES"};

// The global is looked up once, but its kind is checked on every call, so a value that is not an
// array is replaced by an empty one before use.
Value& nets() {
  static Value& n = global("ZB_NETS");
  if (!n.is_array()) n = Value::array();
  return n;
}

// Slot `n` of the active server's record, or nil when there is no active server.
const Value& active_slot(int n) { return field(active_server_record(), n); }

std::string active_name() {
  const Value& name = active_slot(SRV_NAME);
  return name.is_string() ? upper(trim(name.str())) : std::string();
}

// The first net, in creation order, with a member named like the active server.
const Value* net_of_active_server() {
  std::string me = active_name();
  for (const Value& net : nets().items()) {
    const Value& members = field(net, NET_MEMBERS);
    // A record without a member array is passed over, so it cannot stop the search.
    if (!members.is_array()) continue;
    for (const Value& m : members.items()) {
      const Value& name = field(m, MEM_NAME);
      if (name.is_string() && upper(trim(name.str())) == me) return &net;
    }
  }
  return nullptr;
}

Value set_start_function(int sysmem_slot, Args args) {
  sysmem(sysmem_slot) = arg(args, 0);
  return Value();
}

}  // namespace

int server_type_number(const Value& type) {
  if (!type.is_string()) return ST_NONE;
  std::string word = upper(trim(type.str()));
  for (size_t i = 0; i < kTypeWords.size(); ++i)
    if (word == kTypeWords[i]) return static_cast<int>(i) + 1;
  return ST_NONE;
}

std::string_view server_type_word(int n) {
  // The check must come before the cast: n = 0 would otherwise turn into a huge index.
  if (n < 1 || n > ST_COUNT) return "";
  return kTypeWords[static_cast<size_t>(n - 1)];
}

Value ZB_SERNAME(Args) { return Value(active_name()); }

Value ZB_SERTYPE(Args) { return Value(server_type_number(active_slot(SRV_TYPE))); }

Value ZB_SEREIGEN(Args) { return active_slot(SRV_EIGEN); }

Value ZB_SNEWNET(Args) {
  std::string name = active_name();
  // The type is written as ST_NETWORK whatever the active server's own type string says.
  Value member = Value::array({Value(name), Value(static_cast<int>(ST_NETWORK)), ZB_SEREIGEN()});
  // No check for an existing net of this name is made, so a second call adds a second record.
  nets().arr().push_back(Value::array({Value(name), sysmem(SM_NET_TYPE), Value::array({member})}));
  sysmem(SM_NET_NAME) = Value(name);
  return Value();
}

Value ZB_SASER(Args args) {
  const Value& current = sysmem(SM_NET_NAME);
  if (!current.is_string() || trim(current.str()).empty()) return Value();
  for (const Value& net : nets().items()) {
    // The loop does not stop at the first hit: nets sharing the current name each get an entry,
    // built anew for each of them.
    if (!value_same_name(field(net, NET_NAME), current)) continue;
    const Value& members = field(net, NET_MEMBERS);
    if (!members.is_array()) continue;
    members.arr().push_back(Value::array({arg(args, 0), arg(args, 1), arg(args, 2)}));
  }
  return Value();
}

Value ZB_GETNETNAME(Args) {
  const Value* net = net_of_active_server();
  return net ? field(*net, NET_NAME) : Value("");
}

Value ZB_GETNETTYPE(Args) {
  const Value* net = net_of_active_server();
  return net ? field(*net, NET_TYPE) : Value();
}

Value ZB_SETDS(Args args) { return set_start_function(SM_NEXT_DS, args); }
Value ZB_SETCS(Args args) { return set_start_function(SM_NEXT_CS, args); }
Value ZB_SETVS(Args args) { return set_start_function(SM_NEXT_VS, args); }
Value ZB_SETSS(Args args) { return set_start_function(SM_NEXT_SS, args); }

void register_net_functions() {
  register_functions({{"ZB_SERNAME", ZB_SERNAME},
                      {"ZB_SERTYPE", ZB_SERTYPE},
                      {"ZB_SEREIGEN", ZB_SEREIGEN},
                      {"ZB_SNEWNET", ZB_SNEWNET},
                      {"ZB_SASER", ZB_SASER},
                      {"ZB_GETNETNAME", ZB_GETNETNAME},
                      {"ZB_GETNETTYPE", ZB_GETNETTYPE},
                      {"ZB_SETDS", ZB_SETDS},
                      {"ZB_SETCS", ZB_SETCS},
                      {"ZB_SETVS", ZB_SETVS},
                      {"ZB_SETSS", ZB_SETSS}});
}

}  // namespace zb
