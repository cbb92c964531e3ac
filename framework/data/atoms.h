// The definition calls of the data model: atoms, shells, subshells, electrons and vessels.
//
// Each call routes its name by the mode flags ZB_FLAG, ZB_FLAG2 and ZB_FLAG3, evaluating three
// steps left to right, each on its own condition:
//
//   call            record step                     reaction-item step        channel step
//   ZB_NEWATOM      FLAG<4, FLAG2=1: FLAG=1 atom,   FLAG<4, FLAG2=2: type 2   FLAG3=3: slot 5
//                   FLAG=2 vessel atom entry                                  FLAG3=4: kind 5
//   ZB_NEWSHELL     FLAG=1: shell                   FLAG<4, FLAG2=2: type 3   slot 6 / kind 6
//   ZB_NEWSUBSHELL  FLAG=1: subshell                -                         slot 7 / kind 7
//   ZB_NEWVAR       FLAG=1: electron                -                         -
//   ZB_NEWVESSEL    FLAG<4, FLAG2=1: vessel         else FLAG<4, FLAG2=2: 1   -
//
// The channel step stores the name in the given slot of the latest channel (the last record of
// ZB_CHANNELS) in the veto and channel section (FLAG3 = 3), and in the connection section
// (FLAG3 = 4) hands it to ZB_CONSET(name, kind) through the function registry; until ZB_CONSET
// is registered it stores the name where ZB_CONSET would, slot 4 + kind of the latest connection.
// Without a latest record the step stores nothing.
//
// A new record takes its id from the active server's counter (incremented first) and its owner
// ids from the current counters: a shell belongs to the latest atom, and so on. Names are stored
// as passed. When ZB_VISIBLE is true each record step shows its trace screen. Main thread only.
#pragma once
#include "framework/core/value.h"

namespace zb {

// ZB_NEWATOM(name) -> nil: atom, vessel atom entry, reaction item, channel or connection slot.
Value ZB_NEWATOM(Args args);
// ZB_NEWSHELL(name) -> nil: shell and/or reaction item, channel or connection slot.
Value ZB_NEWSHELL(Args args);
// ZB_NEWSUBSHELL(name) -> nil: subshell, channel or connection slot.
Value ZB_NEWSUBSHELL(Args args);
// ZB_NEWVAR(name, type [, value]) -> nil: an electron of the latest subshell; with fewer than
// three arguments the value is the string "NULL", an explicit nil is stored as nil.
Value ZB_NEWVAR(Args args);
// ZB_NEWVESSEL(name) -> nil: vessel or reaction item of type 1.
Value ZB_NEWVESSEL(Args args);

// Appends an electron {ZB_AS, atom, shell, subshell, next electron id, type, name, value} to
// ZB_VARS, counting it on the active server, and returns its position. No trace screen.
size_t append_electron(const Value& atom, const Value& shell, const Value& subshell,
                       const Value& type, const Value& name, const Value& value);

void register_atom_functions();

}  // namespace zb
