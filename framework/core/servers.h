// Servers: the identity under which a framework program runs, and its per-server state.
#pragma once
#include "framework/core/value.h"

namespace zb {

// Slots of a server record in ZB_SERVERS.
enum ServerSlot : int {
  SRV_NAME = 1,             // server name
  SRV_TYPE = 2,             // server type word, e.g. "Slave"
  SRV_EIGEN = 3,            // eigenvalue, e.g. "000"
  SRV_ATOMS = 4,            // atoms counter
  SRV_SHELLS = 5,           // shells counter
  SRV_SUBSHELLS = 6,        // subshells counter
  SRV_ELECTRONS = 7,        // electrons counter
  SRV_VESSELS = 8,          // vessels counter
  SRV_REACTIONS = 9,        // reactions counter
  SRV_CIRCUITS = 10,        // circuits counter
  SRV_BRANCHES = 11,        // branches counter
  SRV_RESISTANCES = 12,     // resistances counter
  SRV_VETOS = 13,           // vetos counter
  SRV_CHANNELS = 14,        // channels counter
  SRV_CONNECTIONS = 15,     // connections counter
  SRV_SHUTDOWN = 16,        // shutdown flag
  SRV_RESTART = 17,         // restart flag
  SRV_DIRECTION = 18,       // firing direction 1..4
  SRV_SEL_CIRCUIT = 19,     // selected circuit: position in ZB_CIRCUITS, 0 = none
  SRV_SEL_BRANCH = 20,      // selected branch: position in ZB_BRANCHES, 0 = none
  SRV_INPUT_CHANNEL = 21,   // input channel name
  SRV_ACCEPTED = 22,        // connection accepted flag
  SRV_RECV_VETO = 23,       // receive veto name
  SRV_SEND_VETO = 24,       // send veto name
  SRV_REASON = 25,          // reason code (REASON_...)
  SRV_RECEIVED_VETO = 26,   // received veto name
  SRV_MAIL_POS = 27,        // mailbox read position
  SRV_REQUEST_REC = 28,     // mailbox record of the last connection request
  SRV_ACCEPTED_LIST = 29,   // accepted-connection list: mailbox record numbers
  SRV_CONNECTION_NO = 30,   // mailbox record number of the current connection
  SRV_FIRST_PASS = 31,      // first-pass flag of the mailbox
  SRV_START_REACTION = 32,  // address of the start reaction
  SRV_CLASSES = 33,         // classes counter
  SRV_OBJECTS = 34,         // objects counter
  SRV_WITH_NAME = 35,       // name of the "with" object
  SRV_WITH_ID = 36,         // id of the "with" object
  SRV_METHOD_CALL = 37,     // method-call flag
  SRV_CURRENT_OBJECT = 38,  // name of the current object
  SRV_SIZE = 38
};

// Why a server's receive-veto reaction is called (server slot 25).
inline constexpr int REASON_REQUEST = 1;  // a connection request
inline constexpr int REASON_DATA = 2;     // data arrived
inline constexpr int REASON_VETO = 3;     // a veto arrived

// ZB_NEWSERVER(name, type, eigenvalue) -> nil: creates a server record, makes it active, and
// registers it in "ZB1.DBF" when the shared-file transport is selected.
Value ZB_NEWSERVER(Args args);

// The active server's record, or nil when there is none (ZB_AS 0 or out of range).
const Value& active_server_record();

// Slot `n` of the active server's record (bounds-checked; a run-time error without a server).
Value& server_slot(int n);

// Adds 1 to the counter in slot `n` of the active server and returns the new value (the id
// of the record being made). Without an active server the id is 0 and nothing is counted.
int64_t next_id(int n);

void register_server_functions();

}  // namespace zb
