// Nets of servers and server addressing by type word.
//
// ZB_NETS holds one record per net: {name, type, members}. A "NETWORK" server creates a net
// named after itself when it starts and makes it the current net (ZB_SYSMEM SM_NET_NAME);
// servers of the ordinary types that start afterwards join the current net as members.
// Membership is by server name only. Nets and members are never removed. Main thread only.
#pragma once
#include <string>
#include <string_view>

#include "framework/core/value.h"

namespace zb {

// Slots of a net record in ZB_NETS.
enum NetSlot : int {
  NET_NAME = 1,     // the creating server's name, trimmed and upper-cased
  NET_TYPE = 2,     // ZB_SYSMEM SM_NET_TYPE when the net was created
  NET_MEMBERS = 3,  // array of member entries; the first is the creating server
  NET_SIZE = 3
};

// Slots of a member entry of a net.
enum NetMemberSlot : int {
  MEM_NAME = 1,   // server name
  MEM_TYPE = 2,   // server type number (ServerType)
  MEM_EIGEN = 3,  // eigenvalue
  MEM_SIZE = 3
};

// Server type numbers: the type string of a server record, trimmed and upper-cased, equal to
// one of the type words. 0 = none of them.
enum ServerType : int {
  ST_NONE = 0,
  ST_PROCEDURE = 1,    // "PROCEDURE"
  ST_CLASS = 2,        // "CLASS"
  ST_SLAVE = 3,        // "SLAVE"
  ST_MASTER = 4,       // "MASTER"
  ST_NETWORK = 5,      // "NETWORK"
  ST_CONNECTION = 6,   // "CONNECTION"
  ST_DATA = 7,         // "DATA"
  ST_CODE = 8,         // "CODE"
  ST_VETO = 9,         // "VETO"
  ST_SUPER_DATA = 10,  // "SUPER DATA"
  ST_SUPER_CODE = 11,  // "SUPER CODE"
  ST_SUPER_VETO = 12,  // "SUPER VETO"
  ST_DOUBLES = 13,     // "DOUBLES"
  ST_COUNT = 13
};

// The type number of a type string: trimmed and upper-cased, it must equal a type word
// exactly; anything else (a non-string too) gives ST_NONE.
int server_type_number(const Value& type);

// The type word of number `n` (1..13), "" for any other number.
std::string_view server_type_word(int n);

// ZB_SERNAME() -> the active server's name, trimmed and upper-cased; "" without an active
// server or when the name is not a string.
Value ZB_SERNAME(Args args = {});
// ZB_SERTYPE() -> the active server's type number, 0 when its type string is none of the type
// words or there is no active server.
Value ZB_SERTYPE(Args args = {});
// ZB_SEREIGEN() -> the active server's eigenvalue, unchanged; nil without an active server.
Value ZB_SEREIGEN(Args args = {});

// ZB_SNEWNET() -> nil: appends the net {ZB_SERNAME(), SM_NET_TYPE, {{ZB_SERNAME(), 5,
// ZB_SEREIGEN()}}} to ZB_NETS and makes it the current net.
Value ZB_SNEWNET(Args args = {});
// ZB_SASER(name, type number, eigenvalue) -> nil: appends the member to every net whose name is
// the same name as the current net; nothing when there is no current net.
Value ZB_SASER(Args args);

// ZB_GETNETNAME() -> the name of the first net (in creation order) that has a member whose name,
// trimmed and upper-cased, equals ZB_SERNAME(); "" when no net has.
Value ZB_GETNETNAME(Args args = {});
// ZB_GETNETTYPE() -> the type of that net, nil when no net has the active server.
Value ZB_GETNETTYPE(Args args = {});

// ZB_SETDS(function name), ZB_SETCS(...), ZB_SETVS(...), ZB_SETSS(...) -> nil: store the name of
// a start function of a net server (ZB_SYSMEM SM_NEXT_DS .. SM_NEXT_SS); ZB_SYSWORK of a
// "NETWORK" server calls each stored function once, in that order, and clears its slot.
Value ZB_SETDS(Args args);
Value ZB_SETCS(Args args);
Value ZB_SETVS(Args args);
Value ZB_SETSS(Args args);

// Registers the functions of this file.
void register_net_functions();

}  // namespace zb
