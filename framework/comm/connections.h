// Connection operations: choose, open, send, close, accept and refuse, with the dispatch to the
// transport of the VSL level (1 local, 2 shared files, 3 = 2 with the layer-3 object, 4 TCP).
//
// The local transport is complete here. The other levels call the functions that their
// transports register (a missing transport is the run-time error "transport not available"):
//   level 2: ZB_VSL2WRITEMSG(op code, addressee, text) -> record number written (0 when the lock
//            failed), ZB_VSL2ANSWER(accepted) for ZB_ACCCON / ZB_REFCON, ZB_CVFILE();
//   level 3: ZB_L3STARTUP, ZB_SSAP(name), ZB_L3CON, ZB_L3SV(veto), ZB_L3SD(data), ZB_L3DIS,
//            ZB_OOP2("VSL3.LISTEN()");
//   level 4: ZB_VSL4STARTUP, ZB_VSL4CONNECT(address, port), ZB_VSL4SENDVETO(veto),
//            ZB_VSL4SENDDATA(data), ZB_VSL4ACCEPTCONNECTION, ZB_VSL4REFUSECONNECTION,
//            ZB_VSL4BIND(port).
#pragma once
#include "framework/core/value.h"

namespace zb {

Value ZB_SVSL(Args args);         // (level digits) -> nil
Value ZB_GVSL(Args args);         // () -> VSL level
Value ZB_SVSP(Args args);         // (path) -> nil
Value ZB_GVSP(Args args);         // () -> VSL path
Value ZB_SCC(Args args);          // (atom, shell, subshell, variable) -> logical
Value ZB_CCONNECT(Args args);     // () -> nil
Value ZB_CSV(Args args);          // (veto) -> nil, or false when not accepted
Value ZB_CSD(Args args);          // (data) -> nil, or false when not accepted
Value ZB_CDISCONNECT(Args args);  // () -> nil
Value ZB_ACCCON(Args args);       // () -> nil
Value ZB_REFCON(Args args);       // () -> nil
Value ZB_CONACC(Args args);       // () -> logical
Value ZB_STARTBIND(Args args);    // () -> nil
Value ZB_ENDBIND(Args args);      // () -> nil, no effect
Value ZB_RECVETO(Args args);      // (veto) -> nil: the receive veto
Value ZB_SENVETO(Args args);      // (veto) -> nil: the send veto
Value ZB_RTCON(Args args);        // () -> reason code is 1
Value ZB_RTSD(Args args);         // () -> reason code is 2
Value ZB_RTSV(Args args);         // () -> reason code is 3
Value ZB_RVNAME(Args args);       // () -> received veto name

// The VSL level as a number (ZB_SYSMEM slot 28).
int64_t vsl_level();

void register_connection_functions();

}  // namespace zb
