/*
 * Owns the process's single set of work areas and returns to the alias and record saved in
 * ZB_SYSMEM when its restore flag is set.
 */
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
  if (!mem.is_array()) return;
  const Array& m = mem.items();
  if (m.size() < SM_SIZE || !m[SM_RESTORE_FLAG - 1].logical()) return;
  const Value& alias = m[SM_RESTORE_ALIAS - 1];
  if (!alias.is_string() || alias.str().empty()) return;
  // The saved record number belongs to that alias, so the move waits for a successful selection.
  if (work_areas().select_alias(alias.str())) work_areas().go_to(m[SM_RESTORE_RECNO - 1].integer());
}

}  // namespace zb
