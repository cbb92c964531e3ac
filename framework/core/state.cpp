#include "framework/core/state.h"

#include "framework/core/functions.h"
#include "framework/core/globals.h"

namespace zb {

Value ZB_ON(Args) {
  set_global("ZB_VISIBLE", Value(false));
  set_global("ZB_SERVERS", Value::array());
  set_global("ZB_AS", Value(0));
  set_global("ZB_FLAG", Value(0));
  set_global("ZB_FLAG2", Value(0));
  set_global("ZB_FLAG3", Value(0));
  for (const char* name : {"ZB_RESISTANCES", "ZB_ATOMS", "ZB_SHELLS", "ZB_SUBSHELLS", "ZB_VARS",
                           "ZB_VESSELS", "ZB_VSATOMS", "ZB_REACTIONS", "ZB_RITEMS", "ZB_CIRCUITS",
                           "ZB_BRANCHES", "ZB_RES", "ZB_VETOS", "ZB_CHANNELS", "ZB_CONNECTIONS"})
    set_global(name, Value::array());

  Array mem;
  mem.reserve(SM_SIZE);
  for (int i = 0; i < 6; ++i) mem.emplace_back(0);  // 1-6
  mem.emplace_back("");                              // 7
  mem.emplace_back(1);                               // 8
  for (int i = 9; i <= 23; ++i) mem.emplace_back(0);
  mem.push_back(Value::array());                     // 24
  for (int i = 25; i <= 27; ++i) mem.emplace_back("");
  mem.emplace_back(1);                               // 28
  mem.emplace_back("");                              // 29
  mem.emplace_back(false);                           // 30
  mem.emplace_back(0);                               // 31
  mem.emplace_back("");                              // 32
  mem.emplace_back(true);                            // 33
  for (int i = 34; i <= 38; ++i) mem.emplace_back("");
  mem.emplace_back(0);                               // 39
  mem.emplace_back(false);                           // 40
  mem.emplace_back("");                              // 41
  for (int i = 42; i <= 44; ++i) mem.emplace_back(false);
  mem.push_back(Value::array());                     // 45
  mem.emplace_back(0);                               // 46
  for (int i = 47; i <= 50; ++i) mem.push_back(Value::array());
  for (int i = 51; i <= 54; ++i) mem.emplace_back(0);
  set_global("ZB_SYSMEM", Value::array_from(std::move(mem)));

  Value sssys = Value::array();
  for (int i = 0; i < 23; ++i) sssys.arr().push_back(Value::array());
  set_global("ZB_SSSYS", sssys);
  set_global("ZB_NETS", Value::array());

  sysmem(SM_ELEMENTS) = Value::array();
  sysmem(SM_VDF_FIELDS) = Value::array();

  for (const char* name : {"ZB_VDFSA", "ZB_AREAS", "ZB_IDLE", "ZB_CLASSES", "ZB_OBJECTS", "ZB_SAP",
                           "ZB_ESRES", "ZB_ESGOAL", "ZB_ESSTEP"})
    set_global(name, Value::array());
  return Value();
}

Value& sysmem(int n) {
  static Value& mem = global("ZB_SYSMEM");
  return slot(mem, n);
}

void register_state_functions() { register_function("ZB_ON", ZB_ON); }

}  // namespace zb
