// Framework state: every global that ZB_ON creates, and the layout of ZB_SYSMEM.
#pragma once
#include "framework/core/value.h"

namespace zb {

// Slots of ZB_SYSMEM, the record of current values.
enum SysMem : int {
  SM_ATOM = 1,              // active address: atom name
  SM_SHELL = 2,             // active address: shell name
  SM_SUBSHELL = 3,          // active address: subshell name
  SM_ELEMENTS = 4,          // element list: positions in ZB_VARS
  SM_ELEMENT_CURSOR = 5,    // position in the element list, 0 = none
  SM_OPEN_LIST = 6,         // name of the global array serving as open element list, 0 = none
  SM_VDF_NAME = 7,          // name of the open virtual data file, "" = none
  SM_VDF_AREA = 8,          // work-area number for virtual data files
  SM_VDF_FIELDS = 9,        // field list of the open virtual data file
  SM_VDF_STRUCT_ATOM = 10,  // id of the atom holding the open file's structure
  SM_VDF_STRUCT_SHELL = 11,
  SM_VDF_STRUCT_SUBSHELL = 12,
  SM_VDF_RECNO = 13,     // current record number of the open virtual data file
  SM_VDF_RECCOUNT = 14,  // record count of the open virtual data file
  SM_VDF_REC_ATOM = 15,  // id of the atom holding the records
  SM_VDF_REC_SHELL = 16,
  SM_VDF_REC_SUBSHELL = 17,
  SM_SEARCH_RESULT = 18,  // result of the last record search
  SM_SEARCH_COND = 19,    // condition text of the last record search
  SM_FIRE_CIRCUIT = 20,   // name of the circuit being fired
  SM_FIRE_BRANCH = 21,    // name of the branch being fired
  SM_FIRE_RES = 22,       // name of the resistance being fired
  SM_CONNECTION = 23,     // current connection: position in ZB_CONNECTIONS, 0 = none
  SM_TARGETS = 24,        // target list: names of the servers sends go to
  SM_SENDER_NAME = 25,    // sender identity: name
  SM_SENDER_TYPE = 26,    // sender identity: type
  SM_SENDER_EV = 27,      // sender identity: eigenvalue
  SM_VSL_LEVEL = 28,      // VSL level 1, 2 or 4 (level 3 = 2 with SM_L3_MODE)
  SM_VSL_PATH = 29,       // VSL path: folder of the shared tables
  SM_SYS_SWITCH = 30,     // system-task switch
  SM_NET_TYPE = 31,       // type given to every new net
  SM_NET_NAME = 32,       // name of the current net
  SM_SYS_CONSENT = 33,    // system-task consent flag
  SM_NEXT_DS = 34,        // function called once on the next pass of a network server
  SM_NEXT_CS = 35,
  SM_NEXT_VS = 36,
  SM_NEXT_SS = 37,
  SM_RESTORE_ALIAS = 38,    // work-area alias selected when the shared-file pass began
  SM_RESTORE_RECNO = 39,    // record number current in that work area
  SM_SHARED_OPEN = 40,      // a shared table is open through ZB_OVFILE
  SM_SHARED_ALIAS = 41,     // alias of that shared table
  SM_RESTORE_FLAG = 42,     // true only while the main loop's shared-file pass runs
  SM_L3_MODE = 43,          // layer-3 mode flag
  SM_L3_LINK = 44,          // layer-3 link flag
  SM_VESSEL_LIST = 45,      // open vessel list: atom names
  SM_VESSEL_CURSOR = 46,    // cursor in the open vessel list
  SM_RITEM_VESSELS = 47,    // vessel items of the active reaction
  SM_RITEM_ATOMS = 48,      // atom items
  SM_RITEM_SHELLS = 49,     // shell items
  SM_RITEM_SUBSHELLS = 50,  // subshell items
  SM_RITEM_VESSEL_CURSOR = 51,
  SM_RITEM_ATOM_CURSOR = 52,
  SM_RITEM_SHELL_CURSOR = 53,
  SM_RITEM_SUBSHELL_CURSOR = 54,
  SM_SIZE = 54
};

// ZB_ON(): creates every framework global with its initial value. Cannot fail.
Value ZB_ON(Args args = {});

// The slot `n` of ZB_SYSMEM (bounds-checked).
Value& sysmem(int n);

// Registers ZB_ON with the function registry.
void register_state_functions();

}  // namespace zb
