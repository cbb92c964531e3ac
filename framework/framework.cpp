/*
 * Registers each subsystem's functions by name, once per process. The static flag is set before
 * the first registration starts, so a second call returns at once and adds nothing.
 */
#include "framework/framework.h"

#include "framework/comm/comm.h"
#include "framework/comm/tcp/tcp.h"
#include "framework/core/core.h"
#include "framework/data/data.h"
#include "framework/errors/errors.h"
#include "framework/objects/objects.h"
#include "framework/system/system.h"

namespace zb {

void register_all_functions() {
  static bool done = false;
  if (done) return;
  done = true;
  register_core_functions();
  register_comm_functions();
  register_tcp_functions();
  register_object_functions();
  register_system_functions();
  register_errors_functions();
  register_data_functions();
}

}  // namespace zb
