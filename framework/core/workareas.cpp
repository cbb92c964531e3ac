#include "framework/core/workareas.h"

#include "framework/core/globals.h"
#include "framework/core/reactions.h"
#include "framework/core/state.h"

namespace zb {

platform::dbf::WorkAreas& work_areas() {
  static platform::dbf::WorkAreas areas;
  return areas;
}

void restore_work_area() {
  static Value& mem = global("ZB_SYSMEM");
  if (!mem.is_array() || mem.items().size() < SM_SIZE) return;
  const Value& flag = sysmem(SM_RESTORE_FLAG);
  const Value& alias = sysmem(SM_RESTORE_ALIAS);
  if (!flag.logical() || !alias.is_string() || alias.str().empty()) return;
  if (work_areas().select_alias(alias.str()))
    work_areas().go_to(sysmem(SM_RESTORE_RECNO).integer());
}

}  // namespace zb
