// Circuits, branches and resistances: the per-server tree that the main loop fires.
//
// ZB_CIRCUITS, ZB_BRANCHES and ZB_RES are global arrays of records, appended in definition
// order and never removed. Levels are linked by ids, not positions: a branch belongs to the
// server's circuit created last before it, a resistance to the circuit and branch created last
// before it. The code of a resistance is the reaction registered under its address
// "Circuits\<circuit>\<branch>\<resistance>". Main thread only.
//
// The definition calls act by ZB_FLAG3: in mode 2 they build the tree (or set a property of
// the latest circuit or branch, the last record of its registry); in mode 3 the naming calls
// write the handler of the latest veto (the last record of ZB_VETOS) instead; in any other
// mode they do nothing. They return nil.
#pragma once
#include <string>

#include "framework/core/value.h"

namespace zb {

// Slots of a circuit record in ZB_CIRCUITS.
enum CircuitSlot : int {
  CIR_SERVER = 1,  // owning server's position in ZB_SERVERS
  CIR_ID = 2,      // circuit id: the server's circuits counter after it was incremented
  CIR_NAME = 3,    // circuit name
  CIR_MAIN = 4,    // main resistance address, "" = none
  CIR_SWITCH = 5,  // "ON" or "OFF"
  CIR_SIZE = 5
};

// Slots of a branch record in ZB_BRANCHES.
enum BranchSlot : int {
  BR_SERVER = 1,    // owning server's position
  BR_CIRCUIT = 2,   // id of the circuit it belongs to (0 when none existed)
  BR_ID = 3,        // branch id, counted per server
  BR_NAME = 4,      // branch name
  BR_PARALLEL = 5,  // parallel value, stored only
  BR_SWITCH = 6,    // "ON" or "OFF"
  BR_SIZE = 6
};

// Slots of a resistance record in ZB_RES.
enum ResistanceSlot : int {
  RES_SERVER = 1,   // owning server's position
  RES_CIRCUIT = 2,  // circuit id: the server's circuits counter at creation
  RES_BRANCH = 3,   // branch id: the server's branches counter at creation
  RES_ID = 4,       // resistance id, counted per server
  RES_NAME = 5,     // resistance name
  RES_SIZE = 5
};

// ZB_NEWCIRCUIT(name): mode 2 appends {ZB_AS, id, name, "", "OFF"} (trace screen when
// ZB_VISIBLE); mode 3 sets the latest veto's circuit name.
Value ZB_NEWCIRCUIT(Args args);
// ZB_MRESIS(address): mode 2 sets the latest circuit's main resistance address; mode 3 sets
// the latest veto's resistance name.
Value ZB_MRESIS(Args args);
// ZB_MSWITCH(value): mode 2 stores the value unchanged as the latest circuit's switch.
Value ZB_MSWITCH(Args args);
// ZB_NEWBRANCH(name): mode 2 appends {ZB_AS, circuits counter, id, name, 0, "OFF"} (trace
// screen when ZB_VISIBLE); mode 3 sets the latest veto's branch name.
Value ZB_NEWBRANCH(Args args);
// ZB_BPATO(value): mode 2 sets the latest branch's parallel value.
Value ZB_BPATO(Args args);
// ZB_BSWITCH(value): mode 2 stores the value unchanged as the latest branch's switch.
Value ZB_BSWITCH(Args args);
// ZB_NRESIS(name): mode 2 appends {ZB_AS, circuits counter, branches counter, id, name}
// (trace screen when ZB_VISIBLE); mode 3 sets the latest veto's resistance name.
Value ZB_NRESIS(Args args);

// ZB_WCIRCUIT(name): selects the active server's first circuit whose name is the same name
// (trimmed, upper-cased); no match keeps the selection.
Value ZB_WCIRCUIT(Args args);
// ZB_EWCIRCUIT(): ends the circuit selection.
Value ZB_EWCIRCUIT(Args args);
// ZB_SMRES(address): sets the selected circuit's main resistance address.
Value ZB_SMRES(Args args);
// ZB_SMSON(), ZB_SMSOFF(): switch the selected circuit "ON" / "OFF".
Value ZB_SMSON(Args args);
Value ZB_SMSOFF(Args args);
// ZB_WBRANCH(name): selects the active server's first branch of the selected circuit whose
// name is the same name; with no circuit selected, or no match, the selection is kept.
Value ZB_WBRANCH(Args args);
// ZB_EWBRANCH(): ends the branch selection.
Value ZB_EWBRANCH(Args args);
// ZB_SSON(), ZB_SSOFF(): switch the selected branch "ON" / "OFF".
Value ZB_SSON(Args args);
Value ZB_SSOFF(Args args);
// ZB_SPARALLEL(value): sets the selected branch's parallel value.
Value ZB_SPARALLEL(Args args);
// ZB_GBSS() -> the selected branch's switch, nil when no branch is selected.
Value ZB_GBSS(Args args);
// ZB_GPARALLEL() -> the selected branch's parallel value, nil when no branch is selected.
Value ZB_GPARALLEL(Args args);

// True when a switch value, trimmed and upper-cased, begins with "ON" (non-strings are off).
bool switch_on(const Value& v);

// "Circuits\" + circuit + "\" + branch + "\" + resistance (non-strings in display form).
std::string resistance_address(const Value& circuit, const Value& branch, const Value& res);
// The same address written into `out`, which keeps its storage from one call to the next.
void build_resistance_address(std::string& out, const Value& circuit, const Value& branch,
                              const Value& res);

void register_circuit_functions();

}  // namespace zb
