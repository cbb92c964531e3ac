// The registries of the data model and their record layouts.
//
// Every registry is a global array of records created by ZB_ON; a record is an array of Values
// with 1-based slots, slot 1 being the server index (ZB_AS when the record was made). The helpers
// here read records tolerantly: a registry or record of the wrong shape reads as empty or nil,
// so a lookup over it finds nothing instead of failing. Main thread only.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "framework/core/registries.h"
#include "framework/core/value.h"

namespace zb {

// Slots of a ZB_ATOMS record.
enum AtomSlot : int {
  AT_SERVER = 1,  // server index
  AT_ID = 2,      // atom id
  AT_NAME = 3,    // atom name, as passed
};

// Slots of a ZB_SHELLS record.
enum ShellSlot : int {
  SH_SERVER = 1,  // server index
  SH_ATOM = 2,    // id of the owning atom
  SH_ID = 3,      // shell id
  SH_NAME = 4,    // shell name
};

// Slots of a ZB_SUBSHELLS record.
enum SubshellSlot : int {
  SS_SERVER = 1,  // server index
  SS_ATOM = 2,    // id of the owning atom
  SS_SHELL = 3,   // id of the owning shell
  SS_ID = 4,      // subshell id
  SS_NAME = 5,    // subshell name
};

// Slots of a ZB_VARS record (an electron).
enum VarSlot : int {
  VAR_SERVER = 1,    // server index
  VAR_ATOM = 2,      // id of the owning atom
  VAR_SHELL = 3,     // id of the owning shell
  VAR_SUBSHELL = 4,  // id of the owning subshell
  VAR_ID = 5,        // electron id
  VAR_TYPE = 6,      // electron type (ElectronType)
  VAR_NAME = 7,      // electron name
  VAR_VALUE = 8,     // value
  VAR_SIZE = 8
};

// Electron types (ZB_VARS slot 6).
enum ElectronType : int {
  ET_VARIABLE = 1,    // becomes a global on load; copied, moved and marked
  ET_DATA_BLOCK = 2,  // records of virtual data files, delivered data, stack entries
  ET_REFERENCE = 3,
};

// Slots of a ZB_VESSELS record.
enum VesselSlot : int {
  VS_SERVER = 1,  // server index
  VS_ID = 2,      // vessel id
  VS_NAME = 3,    // vessel name
};

// Slots of a ZB_VSATOMS record (an atom name placed in a vessel).
enum VesselAtomSlot : int {
  VA_SERVER = 1,  // server index
  VA_VESSEL = 2,  // id of the vessel
  VA_NAME = 3,    // atom name, as passed
};

// The registries are reached through their accessors in framework/core/registries.h.

// True when `v` is a number equal to `n`.
bool is_number_equal(const Value& v, int64_t n);

// The value of the mode flag global `name` as an integer (0 when it holds no number).
int64_t mode_flag(const char* name);

// The record at 1-based position `pos` of ZB_VARS when `pos` is a whole number designating one;
// nullptr otherwise (0, negative, fractional, beyond the end, not a number).
const Value* var_at(const Value& pos);

// A change counter for ZB_VARS: operations that change owner ids of existing records in place,
// or remove records, advance it, so that cached record positions can tell they are stale.
uint64_t vars_generation();
void note_vars_changed();

}  // namespace zb
