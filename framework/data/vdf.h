// Virtual data files: small in-memory tables built from the data model. A file is registered
// under a name with two addresses: a details subshell whose variables define the fields (a
// variable named FIELD_TYPE_WIDTH gives field FIELD of type TYPE, width WIDTH as a string), and
// a data subshell whose electrons are the records, in ZB_VARS order. The open file lives in
// ZB_SYSMEM slots 7-19. Nothing is written to disk.
//
// Records made by ZB_ADDNR are data blocks named "DATA_BLOCK" holding an array of one value per
// field: "" for type C, 0 for type N (a type counts as C or N when, upper-cased, it begins with
// that letter), nil for any other type. ZB_LR copies the current record's fields into globals
// named after the fields (nil for fields the record's array lacks); ZB_UR copies them back.
// Search conditions are expressions of the evaluator reading those globals. Main thread only.
#pragma once
#include "framework/core/value.h"

namespace zb {

// Slots of a ZB_VDFSA record (a registration).
enum VdfSlot : int {
  VDF_NAME = 1,          // file name
  VDF_DETAILS_ATOM = 2,  // details address
  VDF_DETAILS_SHELL = 3,
  VDF_DETAILS_SUBSHELL = 4,
  VDF_DATA_ATOM = 5,  // data address
  VDF_DATA_SHELL = 6,
  VDF_DATA_SUBSHELL = 7,
};

// Slots of a ZB_AREAS record, one per actual open.
enum AreaSlot : int {
  AREA_NUMBER = 1,  // the active area number at the open
  AREA_VDF = 2,     // the name given to ZB_OVDF
};

// Slots of a field definition in ZB_SYSMEM slot 9.
enum FieldSlot : int {
  FLD_NAME = 1,   // text before the first underscore
  FLD_TYPE = 2,   // text between the first and the second underscore
  FLD_WIDTH = 3,  // everything after the second underscore
};

// The last registration of ZB_VDFSA whose name begins with `name` (case and blanks as they
// are); nullptr when none does.
const Value* find_vdf_registration(const Value& name);

// ZB_NVDF(name, details atom, shell, subshell, data atom, shell, subshell) -> nil: registers a
// file (appends to ZB_VDFSA, names as passed).
Value ZB_NVDF(Args args);
// ZB_OVDF(name) -> nil: opens the last registration whose name begins with the given one (case
// and blanks as they are). Does nothing when the open file's name begins with the given name,
// or when no registration matches. Addresses resolve over every server by upper-cased
// begins-with; a level that resolves to nothing leaves id 0, and a file whose data subshell does
// not resolve has no records and takes none. The field list is appended to (ZB_CVDF empties it);
// no record is current; the count is that of the data subshell's electrons of any type.
Value ZB_OVDF(Args args);
// ZB_CVDF() -> nil: no open file (slot 7 ""), area 0, empty field list.
Value ZB_CVDF(Args args);
// ZB_SAREA(n) -> nil: the active area number, stored as given. ZB_GAANUM() -> it.
Value ZB_SAREA(Args args);
Value ZB_GAANUM(Args args);
// ZB_GAVDFNAME() -> the open file's name ("" when none).
Value ZB_GAVDFNAME(Args args);
// ZB_ADDNR() -> nil: appends a blank record to the data subshell; it becomes current.
Value ZB_ADDNR(Args args);
// ZB_DELTR() -> nil: removes the current record from ZB_VARS; current and count drop by one.
// Nothing without a current record or when fewer records exist.
Value ZB_DELTR(Args args);
// Record navigation, never leaving 0 .. count: first (only when there are records), last,
// next (not past the count), previous (not below 1).
Value ZB_GOTOFR(Args args);
Value ZB_GOTOLR(Args args);
Value ZB_GOTONR(Args args);
Value ZB_GOTOPR(Args args);
// ZB_GRN() -> current record number (0 = none). ZB_GRC() -> record count.
Value ZB_GRN(Args args);
Value ZB_GRC(Args args);
// ZB_LR() -> nil: each field's global (created when missing) := the current record's value.
Value ZB_LR(Args args);
// ZB_UR() -> nil: the current record's value of each field := its global, when that exists; a
// shorter value array is first padded with nil to one value per field.
Value ZB_UR(Args args);
// ZB_SEARABOUT(condition) -> nil: remembers the condition and searches from the first record,
// loading each record's fields before evaluating it; ends on the first match with ZB_TAR() true,
// else on the last record with false. A condition that is no string, or whose result is not
// logical, is the argument error; a syntax error is the evaluator's.
Value ZB_SEARABOUT(Args args);
// ZB_SEAROTHER() -> nil: continues the last search after the current record; false when there
// is no further record or no search has run.
Value ZB_SEAROTHER(Args args);
// ZB_TAR() -> the result of the last search (the number 0 before any).
Value ZB_TAR(Args args);

void register_vdf_functions();

}  // namespace zb
