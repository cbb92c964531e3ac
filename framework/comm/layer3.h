// VSL level 3: the layer-3 binding. A program reaches TCP servers through the TCP gateway, a
// separate framework program registered as the server "TCPIP" on the shared mailbox. Inside
// the program the gateway is represented by the layer-3 object "VSL3" of the class "VSL3",
// whose attributes hold the socket address and port, the data string and two switches, and
// whose methods turn each request into mailbox messages for "TCPIP" over the connection MYCON.
//
// ZB_SVSL("3") builds the IPC client (ZB_L3STARTUP) that declares all this in the active
// server; from then on the connection operations route a connect, send or disconnect to the
// layer-3 object when the peer has an access point. The object layer is reached through the
// function registry (ZB_NCLASS, ZB_OOP1, ZB_OOP2, ZB_CASMETHOD). Main thread only.
//
// Messages to the gateway, in order (data lines and vetos over MYCON):
//   connect  request "1"; data address; data port; veto "CONNECT"
//   listen   request "1"; data address; data port; veto "BIND";
//            veto "MULTISENDON" / "MULTISENDOFF"; veto "FEEDBACKON" / "FEEDBACKOFF"
//   send     data: the data string; veto "SENDDATA"
//   veto     data: the veto name; veto "SENDVETO"
//   close    veto "CLOSE"; disconnect "4"
#pragma once
#include <string>
#include <string_view>

#include "framework/core/value.h"

namespace zb {

// The file in the current folder that holds the VSL path at level 3.
inline constexpr std::string_view kVetoPathFile = "VETOPATH.TXT";

// ZB_L3STARTUP() -> nil: ZB_IPCLI().
Value ZB_L3STARTUP(Args args);

// ZB_IPCLI() -> nil: declares the IPC client in the active server, in this order: the data
// (atom DATA; shell K with subshells S, P (variable MYCON), D, F; shell L with subshell S and
// the variables Socket_Address, Socket_Port, DATASTR, Feedback, MultiSend, all type 1 and
// nil), the start reaction "CIRCUITS\SYS_C1\B1\STARTUP", circuit SYS_C1 with branch B1
// (CONNECT, SENDDATA, DATAARRIVAL, CLOSE, STARTUP, SENDVETO, NEW_CONNECTION, LISTEN) and
// branch B2 (MAIN), the veto DATA_ARRIVAL ("GENERAL", at SYS_C1\B1\DATAARRIVAL), the channels
// MY_INPUT_CHANNEL ("Input", DATA/K/S) and MY_OUTPUT_CHANNEL ("Output", DATA/K/D), the
// connection MYCON (type 1, those channels, variable DATA/K/P/MYCON, peer "TCPIP"), and the
// nine reactions muzSLC1 ... muzSLC10 (no 6); then calls the reaction at
// "Circuits\SYS_C1\B2\MAIN". Leaves ZB_FLAG 4, ZB_FLAG2 3, ZB_FLAG3 4. Calling it again
// declares everything a second time.
Value ZB_IPCLI(Args args);

// ZB_SSAP(server name) -> logical: hands the first access point of the same name to the
// layer-3 object (attributes SOCKET_ADDRESS and SOCKET_PORT); false when there is none.
Value ZB_SSAP(Args args);

// Requests to the layer-3 object. Each clears the layer-3 mode flag (ZB_SYSMEM slot 43) while
// the method runs, so that the method's own connects, sends and disconnects go to the
// mailbox, and sets it again afterwards. All return nil.
Value ZB_L3CON(Args args);  // () -> method CONNECT
Value ZB_L3DIS(Args args);  // () -> method CLOSE
Value ZB_L3SD(Args args);   // (data) -> DATASTR := data, method SENDDATA
Value ZB_L3SV(Args args);   // (veto) -> DATASTR := veto, method SENDVETO

// The reactions of the IPC client -> nil, registered under the names in brackets. "Only as a
// method": ipc_connect, ipc_send_data and ipc_send_veto do their work only while a method call
// is in progress (ZB_CASMETHOD), never when called in another way, for instance by the main
// loop.
Value ipc_connect(Args args);         // [MUZSLC1] CONNECT: open MYCON; data address, data port,
                                      // veto CONNECT
Value ipc_send_data(Args args);       // [MUZSLC2] SENDDATA: data DATASTR, veto SENDDATA
Value ipc_data_arrival(Args args);    // [MUZSLC3] DATAARRIVAL: nothing
Value ipc_close(Args args);           // [MUZSLC4] CLOSE: veto CLOSE, disconnect
Value ipc_startup(Args args);         // [MUZSLC5] STARTUP: level 2, VSL path from VETOPATH.TXT
Value ipc_send_veto(Args args);       // [MUZSLC7] SENDVETO: data DATASTR, veto SENDVETO
Value ipc_new_connection(Args args);  // [MUZSLC8] NEW_CONNECTION: a request is accepted
                                      // ("THERE ARE CONNECTION")
Value ipc_main(Args args);            // [MUZSLC9] MAIN: class and object VSL3, STARTUP,
                                      // FEEDBACK/MULTISEND false
Value ipc_listen(Args args);          // [MUZSLC10] LISTEN: open MYCON; address, port, BIND and
                                      // the two switches

// The VSL path held by `text` (the contents of VETOPATH.TXT): surrounding blanks removed, and
// at the end also line breaks (CR, LF) mixed with blanks.
std::string veto_path_text(std::string_view text);

void register_layer3_functions();

}  // namespace zb
