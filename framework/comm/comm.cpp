/*
 * Makes the communication functions callable by name, by running the registration of each of its
 * five parts in turn.
 */
#include "framework/comm/comm.h"

#include "framework/comm/connections.h"
#include "framework/comm/layer3.h"
#include "framework/comm/mailbox.h"
#include "framework/comm/sharedfile.h"
#include "framework/comm/vetos.h"

namespace zb {

void register_comm_functions() {
  register_veto_functions();
  register_connection_functions();
  register_sharedfile_functions();
  register_mailbox_functions();
  register_layer3_functions();
}

}  // namespace zb
