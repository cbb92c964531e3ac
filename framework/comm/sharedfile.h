// The shared tables of the file transport: where they lie, opening and closing the one shared
// table a process has open at a time, taking locks on them, and turning table failures into
// run-time errors. Also the table functions that programs use to make the tables.
//
// A shared table lies in the folder named by the VSL path (ZB_SYSMEM slot 29): VSL path + "\" +
// file name, mapped to a file-system path once, here. An empty VSL path is the root folder.
// Main thread only.
#pragma once
#include <chrono>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "framework/core/value.h"
#include "platform/dbf/dbf.h"

namespace zb {

// The server table and its fields.
inline constexpr std::string_view kServerTable = "ZB1.DBF";
inline constexpr const char* ST_NAME = "ZB_F1";   // server name
inline constexpr const char* ST_TYPE = "ZB_F2";   // server type
inline constexpr const char* ST_EIGEN = "ZB_F3";  // server eigen value

// ZB_OVFILE(file) -> nil: opens the shared table `file` from the VSL path in the first free work
// area (shared, read-write, the file's base name as alias) and remembers it in ZB_SYSMEM slots
// 40 and 41; when a shared table is open already, selects that one whatever file is named. A
// failed open is a run-time error (open error 21 with the OS code; OS code 32 and CANDEFAULT
// when another program holds the file exclusively); when the handler lets the program go on,
// nothing is open.
Value ZB_OVFILE(Args args);

// ZB_CVFILE() -> nil: closes the open shared table (releasing its locks), if any.
Value ZB_CVFILE(Args args);
// The same for C++ callers.
void close_shared_table();

// ZB_SMSR(reaction address) -> nil: sets the active server's start reaction (slot 32).
Value ZB_SMSR(Args args);

// DBCREATE(file, structure) -> nil: creates (or replaces) the table `file` with the fields of
// `structure`, an array of {name, type, width, decimals} (decimals may be left out). A bad
// structure is an argument error; a file that cannot be written is a create error (20).
Value DBCREATE(Args args);

// ZB_VSL2REGSERVER(name, type, eigen) -> nil: appends the server to "ZB1.DBF" under the table
// lock and commits, or prints "Lock Process Failed" and writes nothing; closes the table.
Value ZB_VSL2REGSERVER(Args args);

// The file-system path of the shared table `file`: VSL path + "\" + file, mapped. The result
// holds until the next call.
const std::string& shared_table_path(std::string_view file);

// ZB_OVFILE(file), then the open table after checking that it has every field of `fields` (a
// missing field is a run-time error naming it). nullptr when nothing could be opened or a
// field is missing and the error handler let the program go on (the table is then closed).
platform::dbf::Table* open_shared_table(std::string_view file,
                                        std::initializer_list<const char*> fields);

// The shared table `file` as this process last closed it (kept parked for the next open), or
// nullptr when it is not parked. Only its stamp may be taken.
const platform::dbf::Table* parked_shared_table(std::string_view file);

// Appends a record holding `values` to `t` (whose table lock the caller holds) and commits all
// open tables; when the commit fails the record is taken back, so that it is either committed
// or gone. Returns the first failure.
platform::dbf::Status append_committed(platform::dbf::Table& t,
                                       const platform::dbf::FieldBytes& values);

// The shared table opened through ZB_OVFILE, or nullptr when none is open.
platform::dbf::Table* current_shared_table();

// How long a table or record lock is waited for while the table does not change, and the pause
// between attempts.
inline constexpr std::chrono::milliseconds kLockPatience{2000};
inline constexpr std::chrono::microseconds kLockPause{100};

// Tries `take` (a table or record lock of `t`) until it succeeds, waiting in turn behind the
// programs that asked before; gives up when the table has not changed for kLockPatience (its
// holder is stuck, not busy), then prints the console line "Lock Process Failed" and returns
// false.
bool lock_or_report(platform::dbf::Table& t, const std::function<platform::dbf::Status()>& take);

// Hands a failed table operation to the error handler as a run-time error on `file` (open,
// read, write or create error with the OS code). Returns what a soft handler returns.
Value raise_table_error(const platform::dbf::Status& status, const std::string& file,
                        std::string operation);

// Text of a value for a character field: strings as they are, nil as "", others displayed.
std::string field_text(const Value& v);

void register_sharedfile_functions();

}  // namespace zb
