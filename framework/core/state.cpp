/*
 * Puts the framework's globals into their starting state and gives access to the slots of
 * ZB_SYSMEM. ZB_ON fills that record from a table listing just the slots that differ from 0, then
 * stores it as a global. sysmem later reads and writes the same global by slot number. Calling
 * ZB_ON again replaces the values, so earlier servers, registries and current values are dropped.
 */
#include "framework/core/state.h"

#include <utility>

#include "framework/core/functions.h"
#include "framework/core/globals.h"

namespace zb {
namespace {

// How a ZB_SYSMEM slot starts.
enum class Start { kOne, kText, kFalse, kTrue, kArray };

// Every ZB_SYSMEM slot that does not start as the number 0.
constexpr std::pair<SysMem, Start> kSysmemStart[] = {
    {SM_ELEMENTS, Start::kArray},      {SM_VDF_NAME, Start::kText},
    {SM_VDF_AREA, Start::kOne},        {SM_VDF_FIELDS, Start::kArray},
    {SM_TARGETS, Start::kArray},       {SM_SENDER_NAME, Start::kText},
    {SM_SENDER_TYPE, Start::kText},    {SM_SENDER_EV, Start::kText},
    {SM_VSL_LEVEL, Start::kOne},       {SM_VSL_PATH, Start::kText},
    {SM_SYS_SWITCH, Start::kFalse},    {SM_NET_NAME, Start::kText},
    {SM_SYS_CONSENT, Start::kTrue},    {SM_NEXT_DS, Start::kText},
    {SM_NEXT_CS, Start::kText},        {SM_NEXT_VS, Start::kText},
    {SM_NEXT_SS, Start::kText},        {SM_RESTORE_ALIAS, Start::kText},
    {SM_SHARED_OPEN, Start::kFalse},   {SM_SHARED_ALIAS, Start::kText},
    {SM_RESTORE_FLAG, Start::kFalse},  {SM_L3_MODE, Start::kFalse},
    {SM_L3_LINK, Start::kFalse},       {SM_VESSEL_LIST, Start::kArray},
    {SM_RITEM_VESSELS, Start::kArray}, {SM_RITEM_ATOMS, Start::kArray},
    {SM_RITEM_SHELLS, Start::kArray},  {SM_RITEM_SUBSHELLS, Start::kArray},
};

// A fresh value for `start`: every array slot gets an array of its own.
Value initial_value(Start start) {
  switch (start) {
    case Start::kOne:
      return Value(1);
    case Start::kText:
      return Value("");
    case Start::kFalse:
      return Value(false);
    case Start::kTrue:
      return Value(true);
    case Start::kArray:
      return Value::array();
  }
  // Every enumerator returns above; this gives the function a result for a value outside the
  // enumeration.
  return Value(0);
}

}  // namespace

Value ZB_ON(Args) {
  set_global("ZB_VISIBLE", Value(false));
  set_global("ZB_SERVERS", Value::array());
  // 0 means no active server, since positions in ZB_SERVERS start at 1.
  set_global("ZB_AS", Value(0));
  set_global("ZB_FLAG", Value(0));
  set_global("ZB_FLAG2", Value(0));
  set_global("ZB_FLAG3", Value(0));
  for (const char* name : {"ZB_RESISTANCES", "ZB_ATOMS", "ZB_SHELLS", "ZB_SUBSHELLS", "ZB_VARS",
                           "ZB_VESSELS", "ZB_VSATOMS", "ZB_REACTIONS", "ZB_RITEMS", "ZB_CIRCUITS",
                           "ZB_BRANCHES", "ZB_RES", "ZB_VETOS", "ZB_CHANNELS", "ZB_CONNECTIONS"})
    set_global(name, Value::array());

  // Starting all slots at 0 lets the table stay short. The length comes from SM_SIZE, which must
  // cover the highest slot number because the loop below writes without a bounds check.
  Array mem(SM_SIZE, Value(0));
  // Slot numbers are 1-based: SM_ELEMENTS is 4, so its array goes into mem[3].
  for (const auto& [n, init] : kSysmemStart) mem[static_cast<size_t>(n - 1)] = initial_value(init);
  set_global("ZB_SYSMEM", Value::array_from(std::move(mem)));

  Value sssys = Value::array();
  // Value::array() is called in each round so that the 23 lists are separate; adding to one must
  // not show up in another.
  for (int i = 0; i < 23; ++i) sssys.arr().push_back(Value::array());
  set_global("ZB_SSSYS", sssys);
  set_global("ZB_NETS", Value::array());

  for (const char* name : {"ZB_VDFSA", "ZB_AREAS", "ZB_IDLE", "ZB_CLASSES", "ZB_OBJECTS", "ZB_SAP",
                           "ZB_ESRES", "ZB_ESGOAL", "ZB_ESSTEP"})
    set_global(name, Value::array());
  return Value();
}

Value& sysmem(int n) {
  // Looked up once and kept, which works because ZB_ON gives the global a new value while the
  // reference still leads to it.
  static Value& mem = global("ZB_SYSMEM");
  return slot(mem, n);
}

void register_state_functions() { register_function("ZB_ON", ZB_ON); }

}  // namespace zb
