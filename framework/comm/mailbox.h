// The mailbox "ZB2.DBF" of the shared-file transport: writing messages, answering connection
// requests, the accepted-connection list, and the polling pass that takes one record per call.
//
// One record per message and addressee. Kinds: "1" connection request, "2" veto, "3" data,
// "4" disconnect. A connection's number is the record number of its request; records are
// never removed, only marked deleted, so record numbers stay stable. Main thread only.
#pragma once
#include <string_view>

#include "framework/core/value.h"
#include "platform/dbf/dbf.h"

namespace zb {

inline constexpr std::string_view kMailbox = "ZB2.DBF";

// Fields of a mailbox record (their use per kind is in mailbox.cpp).
inline constexpr const char* MB_OP_CODE = "OP_CODE";  // message kind "1".."4"
inline constexpr const char* MB_R1 = "ZB_R1";         // sender's server name
inline constexpr const char* MB_R2 = "ZB_R2";         // request: sender's type; else addressee
inline constexpr const char* MB_R3 = "ZB_R3";         // request: eigen value; veto name; data
inline constexpr const char* MB_R4 = "ZB_R4";         // request: addressee; else connection no.
inline constexpr const char* MB_R5 = "ZB_R5";         // "FALSE", "TRUE" once accepted

// Message kinds (OP_CODE).
inline constexpr const char* kOpRequest = "1";     // connection request
inline constexpr const char* kOpVeto = "2";        // veto
inline constexpr const char* kOpData = "3";        // data
inline constexpr const char* kOpDisconnect = "4";  // disconnect

// Width of a connection number written to ZB_R4 (right-aligned, leading blanks).
inline constexpr int kConnectionWidth = 10;

// ZB_VSL2WRITEMSG(op code, addressee, text) -> record number written, 0 when the table lock
// could not be had ("Lock Process Failed" printed) or the mailbox could not be opened. Opens
// the mailbox (or uses the open one) and leaves it open; the message carries the active
// server's name (and for a request its type and eigen value) and, for kinds 2-4, its current
// connection number (server slot 30). The record is committed to disk before the lock goes; a
// request's record number is marked as this process's presence (platform::dbf::hold_presence)
// before that, for as long as the process runs.
Value ZB_VSL2WRITEMSG(Args args);

// ZB_VSL2ANSWER(accepted) -> nil: answers the request being handled (server slot 28): ZB_R5
// becomes "TRUE" or "FALSE" under the record lock; accepting also adds the request to the
// accepted-connection list, makes it the current connection and the requester the only
// target. Closes the mailbox.
Value ZB_VSL2ANSWER(Args args);

// ZB_VSL2ICA(connection number) -> logical: the number is in the active server's
// accepted-connection list.
Value ZB_VSL2ICA(Args args);

// ZB_VSL2DFCA(connection number) -> nil: ends that connection on the receiving side: removes it
// from the accepted-connection list and marks its request record deleted, then returns to the
// record that was current. Uses the open mailbox (opening and closing it when none is open).
Value ZB_VSL2DFCA(Args args);

// ZB_CVSER() -> nil: one polling pass for the active server. Level 4 runs one TCP engine pass
// (ZB_VSL4ENGINE); level 2 examines the next mailbox record (see poll.cpp); other levels do
// nothing.
Value ZB_CVSER(Args args);

// --- shared by the message functions and the polling pass ---------------------------------

// Opens the mailbox (or selects the open shared table) and checks its fields; nullptr when it
// could not be opened and the error handler let the program go on.
platform::dbf::Table* open_mailbox();

// The field `name` of the current record, as stored (with its padding blanks).
std::string mailbox_field(const platform::dbf::Table& t, const char* name);

// Goes to record n and marks it deleted under its record lock ("Lock Process Failed" when the
// lock cannot be had). A number past the end marks nothing.
void mark_deleted(platform::dbf::Table& t, int64_t n);

// The numeric value of a connection number as stored in ZB_R4.
Value connection_number(std::string_view stored);

// True when `n` is in the accepted-connection list of the server record `server`.
bool connection_accepted(const Value& server, const Value& n);

void register_mailbox_functions();

}  // namespace zb
