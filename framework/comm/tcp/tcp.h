// The TCP line protocol between framework programs (VSL level 4): the transport's functions
// and their registration.
#pragma once
#include "framework/comm/tcp/accept_thread.h"
#include "framework/comm/tcp/delivery.h"
#include "framework/comm/tcp/engine.h"
#include "framework/comm/tcp/operations.h"

namespace zb {

// Registers every ZB_VSL4* function of the TCP transport.
void register_tcp_functions();

}  // namespace zb
