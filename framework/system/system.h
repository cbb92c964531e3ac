// Registration of the system-task and net functions with the function registry.
#pragma once

namespace zb {

// Registers every function of system tasks and nets (ZB_SYSADD ... ZB_SYSWORK, ZB_SNEWNET ...
// ZB_SETSS, ZB_SERNAME, ZB_SERTYPE, ZB_SEREIGEN). Idempotent.
void register_system_functions();

}  // namespace zb
