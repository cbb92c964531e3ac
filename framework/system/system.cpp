/*
 * Delegates registration to the net and system-task modules, keeping no table itself.
 */
#include "framework/system/system.h"

#include "framework/system/nets.h"
#include "framework/system/systasks.h"

namespace zb {

void register_system_functions() {
  register_net_functions();
  register_systask_functions();
}

}  // namespace zb
