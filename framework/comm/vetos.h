// Vetos, channels, connections and access points: the communication end points of a server.
#pragma once
#include <string_view>

#include "framework/core/value.h"
#include "framework/data/channels.h"

namespace zb {

// Slots of a ZB_VETOS record.
enum VetoSlot : int {
  VETO_SERVER = 1,      // server index
  VETO_ID = 2,          // veto id (per server)
  VETO_NAME = 3,        // veto name, as passed
  VETO_TYPE = 4,        // veto type, e.g. "GENERAL"
  VETO_CIRCUIT = 5,     // circuit name of the veto's reaction address
  VETO_BRANCH = 6,      // branch name
  VETO_RESISTANCE = 7,  // resistance name
};

// Slots of a ZB_CONNECTIONS record. A ZB_CONSET value of kind k goes to slot 4 + k.
enum ConnectionSlot : int {
  CON_SERVER = 1,          // server index
  CON_ID = 2,              // connection id (per server)
  CON_NAME = 3,            // connection name
  CON_TYPE = 4,            // connection type
  CON_INPUT_CHANNEL = 5,   // kind 1: input channel name (0 = not set)
  CON_OUTPUT_CHANNEL = 6,  // kind 2: output channel name
  CON_FREE3 = 7,           // kind 3
  CON_FREE4 = 8,           // kind 4
  CON_VAR_ATOM = 9,        // kind 5: atom name of the connection's variable
  CON_VAR_SHELL = 10,      // kind 6
  CON_VAR_SUBSHELL = 11,   // kind 7
  CON_VAR_NAME = 12,       // kind 8: variable name
  CON_PEERS = 13,          // names of the peer servers (the target list when opened)
  CON_SIZE = 13
};

// Slots of a ZB_SAP access point.
enum SapSlot : int {
  SAP_SERVER = 1,   // server name
  SAP_ADDRESS = 2,  // host name or dotted IPv4 address
  SAP_PORT = 3,     // TCP port as decimal digits
};

// Definition calls; each acts only in its ZB_FLAG3 section (3 vetos and channels, 4
// connections) and returns nil.
Value ZB_NEWVETO(Args args);
Value ZB_VTYPE(Args args);
Value ZB_NEWCHANNEL(Args args);
Value ZB_CHTYPE(Args args);
Value ZB_NEWCONNECTION(Args args);
Value ZB_CONTYPE(Args args);
Value ZB_CONSET(Args args);
Value ZB_CONSERVER(Args args);

// ZB_DSAP(server name, address, port) -> nil: appends an access point.
Value ZB_DSAP(Args args);
// ZB_SICH(channel name) -> nil: sets the active server's input channel.
Value ZB_SICH(Args args);
// ZB_OPCH(channel name) -> logical: selects the channel's address and loads its subshell.
Value ZB_OPCH(Args args);
// ZB_CLOSECH() -> nil: writes the open subshell's variables back.
Value ZB_CLOSECH(Args args);
// ZB_CLEARCH() -> nil: deletes every electron of the current element list.
Value ZB_CLEARCH(Args args);
// Sender identity: ZB_SYSMEM slots 25, 26, 27.
Value ZB_GSSNAME(Args args);
Value ZB_GSSTYPE(Args args);
Value ZB_GSSEV(Args args);
// ZB_GVDEC() -> nil, no effect.
Value ZB_GVDEC(Args args);

// --- shared by the transports ------------------------------------------------------------

// Calls the veto's reaction through ZB_CALLR at "Circuits\" + circuit + "\" + branch + "\" +
// resistance, for the active server.
Value call_veto_reaction(const Value& veto);

// Position (1-based) in ZB_SERVERS of the first server whose name is the same name as `name`
// (exact = true) or name-matches it (exact = false); 0 when none.
int64_t find_server(const Value& name, bool exact);

// Position (1-based) in ZB_CONNECTIONS of the first complete connection record, of any server,
// whose variable atom, shell, subshell and name slots name-match `names` (four values, taken as
// ZB_SCC's arguments; a slot still holding the number 0 matches nothing); 0 when none.
int64_t find_connection(Args names);

// The first access point of ZB_SAP whose server name is the same name as `name`, as a copy;
// nil when there is none.
Value find_access_point(const Value& name);

// Position (0-based) in ZB_VETOS of the first complete veto record at or after position `from`
// that belongs to server `server` (position) and whose name is the same name as `name`;
// FirstIndex::npos when there is none.
size_t next_veto_named(int64_t server, const Value& name, size_t from);

// The last veto of server `server` (position) whose name name-matches `name`; nullptr if none.
const Value* last_veto_matching(int64_t server, const Value& name);

// How the mailbox files arriving data: every name, the channel's and its address's, by
// name-match, the address looked up among the records of every server.
inline constexpr ArrivalRule kMailboxArrival{
    NameTest::kNameMatches,
    {false, NameTest::kNameMatches, NameTest::kNameMatches, NameTest::kNameMatches}};

void register_veto_functions();

}  // namespace zb
