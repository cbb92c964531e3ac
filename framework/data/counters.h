// Counter queries: the per-server record counters of the active server (server record slots
// 4-15). Because ids are counter values, each also gives the id of the latest record of its kind.
// Without an active server each returns 0. Main thread only.
#pragma once
#include "framework/core/value.h"

namespace zb {

Value ZB_AC(Args args);      // atoms counter (slot 4)
Value ZB_SC(Args args);      // shells counter (slot 5)
Value ZB_SSC(Args args);     // subshells counter (slot 6)
Value ZB_EC(Args args);      // electrons counter (slot 7)
Value ZB_VC(Args args);      // vessels counter (slot 8)
Value ZB_RC(Args args);      // reactions counter (slot 9)
Value ZB_CC(Args args);      // circuits counter (slot 10)
Value ZB_BC(Args args);      // branches counter (slot 11)
Value ZB_RESC(Args args);    // resistances counter (slot 12)
Value ZB_VETOSC(Args args);  // vetos counter (slot 13)
Value ZB_CHC(Args args);     // channels counter (slot 14)
Value ZB_CONC(Args args);    // connections counter (slot 15)

// The counter in server-record slot `n` of the active server, 0 without one.
Value server_counter(int n);

void register_counter_functions();

}  // namespace zb
