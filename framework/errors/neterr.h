// The table layer's network-error flag: set by the error handler when a table open meets a
// sharing violation or an append cannot take the table lock, so the code that tried it sees
// the failure without a report. Main thread only.
#pragma once
#include "framework/core/value.h"

namespace zb {

// The flag; false at start.
bool net_error();

// Sets the flag. The error handler sets it; code that opens a table or appends a record clears
// it before it tries, so that afterwards the flag tells whether that attempt failed.
void set_net_error(bool on);

// NETERR([lNew]) -> logical: the flag as it was before the call; a logical argument becomes
// its new value (NETERR(.F.) clears it).
Value NETERR(Args args);

}  // namespace zb
