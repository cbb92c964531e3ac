/*
 * Feeds arbitrary bytes, as a mailbox table, first to the table layer and then to a polling
 * server. Both passes read the same path, ZB2.DBF in the caller's directory, so one directory
 * serves one run at a time. The result is the number of run-time errors the polling pass raised;
 * failures in the table walk are not counted.
 */
#include "tests/sharedfile/table_bytes.h"

#include <fstream>
#include <memory>

#include "framework/comm/vetos.h"
#include "framework/core/eval.h"
#include "framework/core/functions.h"
#include "framework/core/globals.h"
#include "framework/core/rterror.h"
#include "framework/core/servers.h"
#include "framework/core/state.h"
#include "framework/core/workareas.h"
#include "framework/framework.h"
#include "platform/dbf/dbf.h"

namespace zb::testing {
namespace {

// Thrown by the error handler to unwind out of the polling loop, which catches it.
struct Raised {};

// Reads every field of up to 64 records, then appends one record and commits.
void walk_table(const std::string& path) {
  std::unique_ptr<platform::dbf::Table> t;
  if (!platform::dbf::Table::open(path, platform::dbf::OpenMode::kShared, t).ok) return;
  const int64_t count = t->record_count();
  for (int64_t n = 1; n <= count && n <= 64; ++n) {
    if (!t->go_to(n).ok) continue;
    for (const auto& f : t->fields()) {
      std::string v;
      double d;
      t->read_field(f.name, v);
      t->read_number(f.name, d);
    }
    (void)t->deleted();
  }
  t->go_to(count + 1);
  // The append is tried only under the lock, and the write only when the table has a first field.
  if (t->lock_table().ok && t->append_blank().ok && !t->fields().empty()) {
    t->write_field(t->fields()[0].name, "1");
    t->commit();
  }
  t->unlock();
}

// A server RECEIVER that has accepted connections 1-8, with a receive veto whose reaction
// answers every request, polling the table from its first record.
void poll_table(const std::string& dir, int& errors) {
  // Registration happens once per process, however many inputs follow.
  static bool started = false;
  if (!started) {
    started = true;
    register_all_functions();
    register_function("ONRECV", [](Args) {
      if (eval("ZB_RTCON()").logical()) eval("ZB_ACCCON()");
      return Value();
    });
  }
  // A defaultable error yields false and polling goes on; any other ends the remaining passes.
  set_error_handler([&errors](const ErrorRecord& e) -> Value {
    ++errors;
    if (e.candefault) return Value(false);
    throw Raised{};
  });
  work_areas().close_all();
  ZB_ON();
  eval("ZB_SVSP(\"" + dir + "\")");
  ZB_NEWSERVER(std::vector<Value>{"RECEIVER", "Slave", "000"});  // at level 1: no server table
  eval("ZB_SVSL(\"2\")");
  set_global("ZB_FLAG3", Value(3));
  eval("ZB_NEWVETO(\"RECV\")");
  // The new veto is the last entry; its C, B and R match the path given to ZB_NEWR below.
  Value& v = global("ZB_VETOS").arr().back();
  slot(v, VETO_CIRCUIT) = Value("C");
  slot(v, VETO_BRANCH) = Value("B");
  slot(v, VETO_RESISTANCE) = Value("R");
  eval("ZB_NEWR(\"ONRECV()\", \"Circuits\\C\\B\\R\")");
  eval("ZB_RECVETO(\"RECV\")");
  server_slot(SRV_FIRST_PASS) = Value(false);
  server_slot(SRV_ACCEPTED_LIST) = Value::array({1, 2, 3, 4, 5, 6, 7, 8});
  try {
    for (int pass = 0; pass < 12; ++pass) eval("ZB_CVSER()");
  } catch (const Raised&) {
  }
  work_areas().close_all();
}

}  // namespace

int exercise_table_bytes(std::string_view bytes, const std::string& dir) {
  const std::string path = dir + "/ZB2.DBF";
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), bytes.size());
  walk_table(path);
  // The walk may have appended a record, so the input is written afresh for the poller.
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), bytes.size());
  int errors = 0;
  poll_table(dir, errors);
  return errors;
}

}  // namespace zb::testing
