/*
 * Fills the main reaction's step map and then brings the program up to its window. INIT_LOMVAR
 * switches the framework on and records the map; MAIN sets the globals, registers two reactions
 * and enters the main one by address. Framework functions are reached by name through one small
 * helper. MAIN blocks in its last call, so whatever must exist while the window is open has to be
 * set before it.
 */
#include "app/startup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "app/stepmap_rows.h"
#include "framework/core/functions.h"
#include "framework/core/globals.h"
#include "framework/core/reactions.h"
#include "framework/core/servers.h"
#include "framework/core/state.h"
#include "framework/errors/errorlog.h"
#include "platform/codepage/codepage.h"
#include "platform/gui/application.h"
#include "platform/process/process.h"

namespace lomvar {
namespace {

zb::Value call(const char* fn, std::initializer_list<zb::Value> args) {
  std::vector<zb::Value> a(args);
  return zb::call_function(fn, zb::Args(a));
}

}  // namespace

void INIT_LOMVAR() {
  zb::ZB_ON();
  call("ZB_ESARES", {kMainAddress, kBaseLine});
  call("ZB_ESAGOAL", {kMainAddress, "Main"});
  for (const StepRow& row : main_reaction_steps()) {
    // A description that cannot be converted keeps its UTF-8 bytes, so the row is still recorded
    // and the map has no hole.
    std::string text = zb::codepage::utf8_to_cp1256(row.description).value_or(row.description);
    call("ZB_ESASTEP", {kMainAddress, zb::Value(text), row.first, row.last});
  }
}

zb::Value MAIN(zb::Args args) {
  // The frame comes first because the step_line calls below mark lines on the current procedure.
  zb::FrameGuard frame("MAIN", 40);
  zb::set_global("TRUE", zb::Value(true));
  zb::set_global("FALSE", zb::Value(false));
  zb::step_line(41);
  call("ZB_NEWSERVER", {"Server1", "Slave", "000"});
  zb::step_line(42);
  // SP1 takes argument 0 and SP8 argument 7; with three arguments, SP4 to SP8 become nil.
  for (int i = 1; i <= 8; ++i) zb::set_global("SP" + std::to_string(i), zb::arg(args, i - 1));
  zb::step_line(43);
  zb::set_global("ZB_FLAG3", zb::Value(1));
  zb::set_global("ZB_FLAG", zb::Value(1));
  zb::set_global("ZB_FLAG2", zb::Value(1));
  zb::step_line(44);
  zb::set_global("ZB_FLAG", zb::Value(4));
  zb::set_global("ZB_FLAG2", zb::Value(3));
  zb::set_global("ZB_FLAG3", zb::Value(2));
  zb::step_line(45);
  call("ZB_NEWCIRCUIT", {"Main"});
  call("ZB_NEWBRANCH", {"Main"});
  call("ZB_NRESIS", {"Main"});
  zb::step_line(46);
  // The flags end as ZB_FLAG 4, ZB_FLAG2 3 and ZB_FLAG3 3.
  zb::set_global("ZB_FLAG3", zb::Value(3));
  zb::step_line(47);
  call("ZB_NEWR", {"WIN32EVENTS()", "WIN32EVENTS"});
  call("ZB_ADDRES", {"WIN32EVENTS"});
  zb::step_line(48);
  // Must precede callr, which finds the reaction by this address.
  call("ZB_NEWR", {"R_LOMVAR_18zenk1()", kMainAddress});
  zb::step_line(49);
  zb::callr(kMainAddress);
  return zb::Value();
}

zb::Value WIN32EVENTS(zb::Args) {
  zb::gui::process_waiting_events();
  return zb::Value();
}

zb::Value STARTSERVER(zb::Args) {
  zb::FrameGuard frame("STARTSERVER", 50);
  return zb::call_function("ZB_FIREON");
}

void register_startup_functions() {
  zb::register_functions(
      {{"MAIN", MAIN}, {"WIN32EVENTS", WIN32EVENTS}, {"STARTSERVER", STARTSERVER}});
}

}  // namespace lomvar
