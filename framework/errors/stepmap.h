// The step map: which visual step of the generated program each source line belongs to.
//
// Three global tables, created empty by ZB_ON and only appended to:
//   ZB_ESRES  rows {reaction address, base line}
//   ZB_ESGOAL rows {reaction address, goal text}
//   ZB_ESSTEP rows {reaction address, description, first offset, last offset}
// A step covers the lines base + first to base + last, both inclusive. Addresses compare as
// the same name (trimmed, upper-cased); the first matching row wins. Main thread only.
#pragma once
#include <string>
#include <string_view>

#include "framework/core/value.h"

namespace zb {

// Slots of a ZB_ESRES row.
enum StepResSlot : int {
  ESR_ADDRESS = 1,  // reaction address
  ESR_BASE = 2,     // source line just before the reaction's first line
};

// Slots of a ZB_ESGOAL row.
enum StepGoalSlot : int {
  ESG_ADDRESS = 1,  // reaction address
  ESG_GOAL = 2,     // goal text
};

// Slots of a ZB_ESSTEP row.
enum StepSlot : int {
  ESS_ADDRESS = 1,      // reaction address
  ESS_DESCRIPTION = 2,  // the step's description
  ESS_FIRST = 3,        // first offset from the base line
  ESS_LAST = 4,         // last offset, inclusive
};

// ZB_ESARES(address, base line) -> nil: appends a row to ZB_ESRES; no checks.
Value ZB_ESARES(Args args);
// ZB_ESAGOAL(address, goal) -> nil: appends a row to ZB_ESGOAL; no checks.
Value ZB_ESAGOAL(Args args);
// ZB_ESASTEP(address, description, first, last) -> nil: appends a row to ZB_ESSTEP; no checks.
Value ZB_ESASTEP(Args args);

// The step-map text for one active call: the procedure `procedure` executing source line
// `line`. The call is attributed to the first reaction of ZB_RESISTANCES (any server) whose
// call string is the same name as procedure + "()", or to the last registered reaction when
// none is. When the line falls into a step of that reaction's address (and the address has a
// goal), the text is
//   CR LF " Called From: " " Goal: " goal CR LF " Step: " description CR LF
//   " Resistance: " address CR LF " ( " NAME() " , " line " ) " CR LF
// and otherwise "" (also with an empty registry).
std::string step_map_text(std::string_view procedure, double line);

// ZB_ESMAP(procedure name, line) -> string: step_map_text for the call.
Value ZB_ESMAP(Args args);

}  // namespace zb
