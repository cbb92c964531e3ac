#include "framework/core/mainloop.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "framework/core/circuits.h"
#include "framework/core/functions.h"
#include "framework/core/globals.h"
#include "framework/core/interrupt.h"
#include "framework/core/names.h"
#include "framework/core/reactions.h"
#include "framework/core/registries.h"
#include "framework/core/servers.h"
#include "framework/core/state.h"
#include "framework/core/workareas.h"
#include "platform/process/process.h"

namespace zb {
namespace {

// The globals the loop reads on every firing. Globals live for the process, so the references
// stay valid; reading through them costs no name lookup.
struct LoopGlobals {
  const Value& servers = servers_registry();
  const Value& as = as_global();
  Value& mem = global("ZB_SYSMEM");
  const Value& resistances = resistances_registry();
  const Value& idle = idle_registry();
};

const LoopGlobals loop_globals;

inline const LoopGlobals& globals() { return loop_globals; }

// Texts the loop stores again and again, made once.
const Value& empty_text() {
  static const Value v("");
  return v;
}
const Value& no_branch_text() {
  static const Value v("No branch");
  return v;
}
const Value& no_resistance_text() {
  static const Value v("No resistance");
  return v;
}

size_t count(const Value& registry) { return registry.items().size(); }

// Slot `n` of ZB_SYSMEM (the bound error when it has no such slot, as sysmem gives it).
Value& mem_slot(int n) {
  Value& mem = globals().mem;
  if (mem.is_array() && mem.items().size() >= static_cast<size_t>(n))
    return mem.arr()[static_cast<size_t>(n) - 1];
  return sysmem(n);
}

// Slot `n` of the active server's record; nil without an active server, and the bound error
// for a record too short to hold it.
[[gnu::noinline]] const Value& any_server_value(int n) {
  const Value& rec = active_server_record();
  if (!rec.is_array()) return nil_value();
  const Array& a = rec.items();
  return static_cast<size_t>(n) <= a.size() ? a[static_cast<size_t>(n) - 1] : slot(rec, n);
}

// The same, read directly while ZB_AS is an integer naming a record that has the slot.
inline const Value& server_value(int n) {
  const LoopGlobals& g = globals();
  if (g.as.is_int()) {
    const Array& all = g.servers.items();
    uint64_t i = static_cast<uint64_t>(g.as.integer()) - 1;
    if (i < all.size()) {
      const Array& a = all[i].items();
      if (static_cast<size_t>(n) <= a.size()) return a[static_cast<size_t>(n) - 1];
    }
  }
  return any_server_value(n);
}

void set_server_value(int n, Value v) {
  const Value& rec = active_server_record();
  if (rec.is_array()) slot(rec, n) = std::move(v);
}

bool shutdown_set() { return server_value(SRV_SHUTDOWN).logical(); }
bool restart_set() { return server_value(SRV_RESTART).logical(); }

int64_t direction() {
  const Value& d = server_value(SRV_DIRECTION);
  return d.is_number() ? d.integer() : 0;
}

// A complete record of the tree (`size` slots or more) owned by the active server.
bool owned(const Value& rec, int size) {
  const Array& r = rec.items();
  return r.size() >= static_cast<size_t>(size) && r[CIR_SERVER - 1].same(globals().as);
}

// The idle list, when it has entries (ZB_DOEVENTS does nothing for an empty one).
void run_idle_list() {
  if (!globals().idle.items().empty()) ZB_DOEVENTS();
}

// An address held in a slot: the string when it holds something besides blanks, else "".
std::string address_in(const Value& v) {
  if (!v.is_string() || trim(v.str()).empty()) return {};
  return v.str();
}

void call_address(const std::string& address) {
  if (!address.empty()) callr(address);
}

// One transport poll, with the application's work area remembered around it so that a
// reaction called from inside the poll can reselect it (reactions.h, restore_work_area).
void transport_poll() {
  static FunctionEntry* cvser = nullptr;
  if (!cvser) cvser = find_function("ZB_CVSER");
  auto& areas = work_areas();
  std::string alias = areas.alias();
  int64_t recno = areas.recno();
  sysmem(SM_RESTORE_FLAG) = Value(true);
  sysmem(SM_RESTORE_ALIAS) = alias.empty() ? empty_text() : Value(alias);
  sysmem(SM_RESTORE_RECNO) = Value(recno);
  if (cvser) {
    cvser->fn(Args());
  } else {
    const Value& level = sysmem(SM_VSL_LEVEL);
    if (level.is_number() && level.integer() != 1) call_transport("ZB_CVSER");
  }
  sysmem(SM_RESTORE_FLAG) = Value(false);
  sysmem(SM_RESTORE_ALIAS) = empty_text();
  sysmem(SM_RESTORE_RECNO) = Value(0);
  if (!alias.empty() && areas.select_alias(alias)) areas.go_to(recno);
}

enum class Walk { kDone, kRestart, kShutdown };

// What one branch's passes need of its circuit and branch.
struct BranchFiring {
  Value circuit_id, branch_id;
  Value circuit_name, branch_name;
  std::string main;     // main resistance address of the circuit, "" = none
  std::string start;    // start reaction address, "" = none
  std::string address;  // the resistance's address, rebuilt in place for each resistance
  size_t prefix = 0;    // the part of `address` before the resistance name

  // Starts the addresses of the branch's resistances: "Circuits\circuit\branch\".
  void set_branch(const Value& id, const Value& name) {
    branch_id = id;
    branch_name = name;
    build_resistance_address(address, circuit_name, branch_name, empty_text());
    prefix = address.size();
  }

  void set_address(const Value& resistance_name) {
    address.resize(prefix);
    append_text(address, resistance_name);
  }
};

bool in_branch(const Value& r, const BranchFiring& f) {
  return owned(r, RES_SIZE) && r.items()[RES_CIRCUIT - 1].same(f.circuit_id) &&
         r.items()[RES_BRANCH - 1].same(f.branch_id);
}

// Forward pass: for each resistance first to last, main, reaction, main, idle list, with the
// shutdown flag tested before each of these steps and after the last.
Walk forward_pass(BranchFiring& f) {
  const Value& resistances = globals().resistances;
  for (size_t i = 0; i < count(resistances); ++i) {
    if (in_branch(resistances.items()[i], f)) {
      Value& fired = mem_slot(SM_FIRE_RES);
      fired = resistances.items()[i].items()[RES_NAME - 1];
      f.set_address(fired);
      if (shutdown_set()) return Walk::kShutdown;
      call_address(f.main);
      if (shutdown_set()) return Walk::kShutdown;
      callr(f.address);
      if (shutdown_set()) return Walk::kShutdown;
      call_address(f.main);
      if (shutdown_set()) return Walk::kShutdown;
      run_idle_list();
      if (shutdown_set()) return Walk::kShutdown;
    }
    if (restart_set()) return Walk::kRestart;
  }
  return Walk::kDone;
}

// Reverse pass: for each resistance last to first, start reaction, reaction, main, idle
// list, then the shutdown test.
Walk reverse_pass(BranchFiring& f) {
  const Value& resistances = globals().resistances;
  for (size_t i = count(resistances); i > 0; --i) {
    if (in_branch(resistances.items()[i - 1], f)) {
      Value& fired = mem_slot(SM_FIRE_RES);
      fired = resistances.items()[i - 1].items()[RES_NAME - 1];
      f.set_address(fired);
      call_address(f.start);
      callr(f.address);
      call_address(f.main);
      run_idle_list();
      if (shutdown_set()) return Walk::kShutdown;
    }
    if (restart_set()) return Walk::kRestart;
  }
  return Walk::kDone;
}

Walk fire_branch(BranchFiring& f, int64_t dir) {
  if (dir == FIRE_DOWN || dir == FIRE_DOWN_UP) {
    Walk w = forward_pass(f);
    if (w != Walk::kDone) return w;
  }
  if (dir == FIRE_UP || dir == FIRE_DOWN_UP || dir == FIRE_UP_DOWN) return reverse_pass(f);
  return Walk::kDone;
}

Walk fire_circuit(const Value& c, const std::string& start) {
  BranchFiring f;
  f.circuit_id = c.items()[CIR_ID - 1];
  f.circuit_name = c.items()[CIR_NAME - 1];
  f.main = address_in(c.items()[CIR_MAIN - 1]);
  f.start = start;
  Value circuit_switch = c.items()[CIR_SWITCH - 1];
  sysmem(SM_FIRE_CIRCUIT) = f.circuit_name;
  sysmem(SM_FIRE_BRANCH) = no_branch_text();
  sysmem(SM_FIRE_RES) = no_resistance_text();
  call_address(f.main);
  if (shutdown_set()) return Walk::kShutdown;
  if (count(branches_registry()) == 0 || !switch_on(circuit_switch)) return Walk::kDone;
  for (size_t i = 0; i < count(branches_registry()); ++i) {
    int64_t dir = direction();
    Value b = branches_registry().items()[i];
    if (owned(b, BR_SIZE) && b.items()[BR_CIRCUIT - 1].same(f.circuit_id)) {
      f.set_branch(b.items()[BR_ID - 1], b.items()[BR_NAME - 1]);
      sysmem(SM_FIRE_BRANCH) = f.branch_name;
      if (count(resistances_registry()) != 0 && switch_on(b.items()[BR_SWITCH - 1])) {
        Walk w = fire_branch(f, dir);
        if (w != Walk::kDone) return w;
      }
    }
    if (restart_set()) return Walk::kRestart;
  }
  return Walk::kDone;
}

// One walk over the circuits; the count is re-read at every step, since reactions may add
// records while the walk runs.
Walk walk_circuits(const std::string& start) {
  for (size_t i = 0; i < count(circuits_registry()); ++i) {
    Value c = circuits_registry().items()[i];
    if (owned(c, CIR_SIZE)) {
      Walk w = fire_circuit(c, start);
      if (w != Walk::kDone) return w;
    }
    if (restart_set()) return Walk::kRestart;
  }
  return Walk::kDone;
}

InputWait& input_wait() {
  static InputWait wait = nullptr;
  return wait;
}

// Runs the idle list while the monotonic clock is before `end`, sleeping at most kIdleStep
// after each run. With `wake_on_input`, returns early once the input wait reports input.
void idle_until(double end, bool wake_on_input) {
  using platform::process::monotonic_seconds;
  while (monotonic_seconds() < end) {
    poll_interrupt();
    ZB_DOEVENTS();
    double step = std::min(end - monotonic_seconds(), kIdleStep);
    if (step <= 0) return;
    if (wake_on_input && input_wait()) {
      if (input_wait()(step)) return;
    } else {
      platform::process::pause_seconds(step);
    }
  }
}

// The system-task start. The system-task layer registers ZB_SYSWORK; a build without it has
// no start-up step, which is the same as an answer of true.
bool system_work_allows_loop() {
  FunctionEntry* syswork = find_function("ZB_SYSWORK");
  if (!syswork) return true;
  Value ok = syswork->fn(Args());
  return !(ok.is_logical() && !ok.logical());
}

}  // namespace

Value ZB_FIREON(Args) {
  if (!active_server_record().is_array()) return Value();
  std::string start = address_in(server_value(SRV_START_REACTION));
  call_address(start);
  if (!system_work_allows_loop()) return Value();
  if (count(circuits_registry()) == 0) return Value();
  const double pass = pass_seconds_from_environment();
  for (;;) {
    poll_interrupt();
    double begin = pass > 0 ? platform::process::monotonic_seconds() : 0;
    ZB_DOEVENTS();
    transport_poll();
    Walk w;
    while ((w = walk_circuits(start)) == Walk::kRestart) set_server_value(SRV_RESTART, false);
    if (w == Walk::kShutdown) return Value();
    if (pass > 0) idle_until(begin + pass, true);
  }
}

double pass_seconds_from_environment() {
  const char* text = std::getenv(kPassMsVariable);
  if (!text || !*text) return 0;
  char* end = nullptr;
  long ms = std::strtol(text, &end, 10);
  if (*end != '\0' || ms <= 0) return 0;
  return static_cast<double>(ms) / 1000.0;
}

void set_input_wait(InputWait wait) { input_wait() = wait; }

Value ZB_DOEVENTS(Args) {
  if (count(idle_registry()) == 0) return Value();
  ActiveServerGuard restore;
  for (size_t i = 0; i < count(idle_registry()); ++i) {
    Value entry = idle_registry().items()[i];
    if (!entry.is_array() || entry.items().size() < IS_ADDRESS) continue;
    as_global() = entry.items()[IS_SERVER - 1];
    if (shutdown_set()) continue;
    Value address = entry.items()[IS_ADDRESS - 1];
    ZB_CALLR(Args(&address, 1));
  }
  return Value();
}

double sleep_seconds(const Value& v) {
  if (v.is_number()) return v.number();
  if (!v.is_string()) return 0;
  std::string_view s = ltrim(v.str());
  size_t i = 0;
  std::string num;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) num += s[i++];
  bool digits = false;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') num += s[i++], digits = true;
  if (i < s.size() && s[i] == '.') {
    num += s[i++];
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') num += s[i++], digits = true;
  }
  return digits ? std::stod(num) : 0;
}

Value ZB_SLEEPT(Args args) {
  double seconds = sleep_seconds(arg(args, 0));
  if (!(seconds > 0) || !std::isfinite(seconds)) return Value();
  idle_until(platform::process::monotonic_seconds() + seconds, false);
  return Value();
}

Value ZB_SHUTDOWN(Args) {
  set_server_value(SRV_SHUTDOWN, true);
  return Value();
}

Value ZB_RESTART(Args) {
  set_server_value(SRV_RESTART, true);
  return Value();
}

Value ZB_SDDOWN(Args) {
  set_server_value(SRV_DIRECTION, Value(int64_t{FIRE_DOWN}));
  return Value();
}
Value ZB_SDUP(Args) {
  set_server_value(SRV_DIRECTION, Value(int64_t{FIRE_UP}));
  return Value();
}
Value ZB_SDDU(Args) {
  set_server_value(SRV_DIRECTION, Value(int64_t{FIRE_DOWN_UP}));
  return Value();
}
Value ZB_SDUD(Args) {
  set_server_value(SRV_DIRECTION, Value(int64_t{FIRE_UP_DOWN}));
  return Value();
}

Value ZB_GACIRCUIT(Args) { return sysmem(SM_FIRE_CIRCUIT); }
Value ZB_GABRANCH(Args) { return sysmem(SM_FIRE_BRANCH); }
Value ZB_GARES(Args) { return sysmem(SM_FIRE_RES); }

Value ZB_MEFIREON(Args) { return Value(); }
Value ZB_REPSTART(Args) { return Value(); }
Value ZB_REPEND(Args) { return Value(); }
Value ZB_SIC(Args) { return Value(); }

void register_mainloop_functions() {
  register_functions({
      {"ZB_FIREON", ZB_FIREON},
      {"ZB_DOEVENTS", ZB_DOEVENTS},
      {"ZB_SLEEPT", ZB_SLEEPT},
      {"ZB_SHUTDOWN", ZB_SHUTDOWN},
      {"ZB_RESTART", ZB_RESTART},
      {"ZB_SDDOWN", ZB_SDDOWN},
      {"ZB_SDUP", ZB_SDUP},
      {"ZB_SDDU", ZB_SDDU},
      {"ZB_SDUD", ZB_SDUD},
      {"ZB_GACIRCUIT", ZB_GACIRCUIT},
      {"ZB_GABRANCH", ZB_GABRANCH},
      {"ZB_GARES", ZB_GARES},
      {"ZB_MEFIREON", ZB_MEFIREON},
      {"ZB_REPSTART", ZB_REPSTART},
      {"ZB_REPEND", ZB_REPEND},
      {"ZB_SIC", ZB_SIC},
  });
}

}  // namespace zb
