// Reactions of the data model: named records of the active server listing the vessels, atoms,
// shells and subshells that take part in them. They hold no code and are never called (the
// callable reactions are those of ZB_RESISTANCES).
//
// ZB_AR opens a reaction and spreads its items over four lists kept in ZB_SYSMEM, one per item
// kind, each with its own cursor (slots 47-50, cursors 51-54). Navigation stops at the ends;
// current-name queries give "" when the list has no current entry. Main thread only.
#pragma once
#include "framework/core/value.h"

namespace zb {

// Slots of a ZB_REACTIONS record.
enum DataReactionSlot : int {
  DR_SERVER = 1,  // server index
  DR_ID = 2,      // reaction id (server record slot 9 after adding 1)
  DR_NAME = 3,    // reaction name, as passed
};

// Slots of a ZB_RITEMS record.
enum ReactionItemSlot : int {
  RI_SERVER = 1,    // server index
  RI_REACTION = 2,  // id of the owning reaction: the latest reaction when the item was made
  RI_TYPE = 3,      // item type (ReactionItemType), stored unchecked
  RI_NAME = 4,      // item name, as passed
};

// Reaction item types.
enum ReactionItemType : int {
  RT_VESSEL = 1,
  RT_ATOM = 2,
  RT_SHELL = 3,
  RT_SUBSHELL = 4,
};

// ZB_NEWREACTION(name) -> nil: a reaction of the active server; it becomes the latest one.
Value ZB_NEWREACTION(Args args);
// ZB_NEWRITEM(name, type) -> nil: an item of the latest reaction (owner id 0 before any).
Value ZB_NEWRITEM(Args args);
// ZB_AR(name) -> nil: opens the last reaction of the active server whose trimmed, upper-cased
// name begins with the given one treated alike; an unmatched name leaves four empty lists.
// Does nothing while ZB_REACTIONS is empty.
Value ZB_AR(Args args);
// ZB_UNAR() -> nil: four empty lists, four cursors 0.
Value ZB_UNAR(Args args);

// Vessel items: count, current name, first, last, next, previous.
Value ZB_GRVC(Args args);
Value ZB_GRVN(Args args);
Value ZB_RGTFV(Args args);
Value ZB_RGTLV(Args args);
Value ZB_RGTNV(Args args);
Value ZB_RGTPV(Args args);
// Atom items.
Value ZB_GRAC(Args args);
Value ZB_GRAN(Args args);
Value ZB_RGTFA(Args args);
Value ZB_RGTLA(Args args);
Value ZB_RGTNA(Args args);
Value ZB_RGTPA(Args args);
// Shell items.
Value ZB_GRSC(Args args);
Value ZB_GRSN(Args args);
Value ZB_RGTFS(Args args);
Value ZB_RGTLS(Args args);
Value ZB_RGTNS(Args args);
Value ZB_RGTPS(Args args);
// Subshell items.
Value ZB_GRSSC(Args args);
Value ZB_GRSSN(Args args);
Value ZB_RGTFSS(Args args);
Value ZB_RGTLSS(Args args);
Value ZB_RGTNSS(Args args);
Value ZB_RGTPSS(Args args);

void register_datareaction_functions();

}  // namespace zb
