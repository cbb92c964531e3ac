// The main loop of a framework server program, the idle list, and the flags that steer them.
//
// ZB_FIREON cycles over the active server's circuit tree (circuits.h), calling by address
// (reactions.h) the reaction of every resistance of every switched-on branch of every
// switched-on circuit; between walks it runs the idle list and polls the transport. It keeps
// no state of its own: reactions steer it through the server record's shutdown flag, restart
// flag and firing direction, the tree's switches and main resistance addresses, and the idle
// list. Single-threaded: the loop and every reaction run on the thread that called ZB_FIREON
// (the main thread).
#pragma once
#include "framework/core/value.h"

namespace zb {

// Firing directions (server slot SRV_DIRECTION).
enum FiringDirection : int {
  FIRE_DOWN = 1,     // forward: resistances first to last
  FIRE_UP = 2,       // reverse: last to first
  FIRE_DOWN_UP = 3,  // the forward pass, then the reverse pass
  FIRE_UP_DOWN = 4,  // fires exactly like FIRE_UP
};

// ZB_FIREON() -> nil: the main loop. Calls the start reaction (server slot
// SRV_START_REACTION) when one is set, then ZB_SYSWORK() when a system-task layer has
// registered it (returning at once when it answers false), returns when ZB_CIRCUITS is empty,
// and otherwise cycles: ZB_DOEVENTS(), one transport poll (ZB_CVSER, see below), one walk of
// the tree. Returns only when the active server's shutdown flag is found set at one of the
// walk's tests. A restart flag found set abandons the walk, is cleared, and the walk starts
// again at the first circuit. Without an active server there is nothing to fire: returns nil.
//
// The transport poll records the current work area's alias and record number in ZB_SYSMEM
// (SM_RESTORE_ALIAS, SM_RESTORE_RECNO, SM_RESTORE_FLAG true), calls ZB_CVSER when it is
// registered, clears the three slots, and selects the remembered area and record again. When
// ZB_CVSER is not registered the poll does nothing at VSL level 1, and at any other level
// raises the run-time error "transport not available".
Value ZB_FIREON(Args args = {});

// ZB_DOEVENTS() -> nil: runs the idle list (ZB_IDLE) once, in order: for each entry ZB_AS is
// set to the entry's server and, unless that server's shutdown flag is set, the reaction at
// the entry's address is called. ZB_AS is restored at the end. Entries of a server that has
// shut down are skipped for the rest of the process; other servers' entries still run.
Value ZB_DOEVENTS(Args args = {});

// ZB_SLEEPT(seconds) -> nil: runs ZB_DOEVENTS() again and again until that many seconds (a
// string such as "0.2"; a number is taken as it is) have passed on the monotonic clock,
// sleeping at most kIdleStep between two runs, so that waiting costs next to no processor.
// A string holding no number, and a value of 0 or less, return at once.
Value ZB_SLEEPT(Args args);

// The longest sleep between two runs of the idle list while waiting.
inline constexpr double kIdleStep = 0.001;

// The environment variable that gives every pass of ZB_FIREON a minimum duration in
// milliseconds (default 0: passes follow each other without pause). The rest of a pass that
// ends early is spent as ZB_SLEEPT spends its time, and ends at once when the input wait (see
// set_input_wait) reports input.
inline constexpr const char* kPassMsVariable = "ZB_PASS_MS";

// The minimum pass duration in seconds that ZB_PASS_MS asks for; 0 when it is unset, not a
// whole number, or not positive.
double pass_seconds_from_environment();

// A transport that can wait for input installs a wait here: it waits up to `seconds` and
// returns true as soon as input is waiting. Without one, waiting is a plain sleep. Main thread.
using InputWait = bool (*)(double seconds);
void set_input_wait(InputWait wait);

// ZB_SHUTDOWN(), ZB_RESTART() -> nil: set the active server's shutdown / restart flag.
Value ZB_SHUTDOWN(Args args = {});
Value ZB_RESTART(Args args = {});

// ZB_SDDOWN(), ZB_SDUP(), ZB_SDDU(), ZB_SDUD() -> nil: set the active server's firing
// direction to 1, 2, 3 and 4; it takes effect at the next branch the loop examines.
Value ZB_SDDOWN(Args args = {});
Value ZB_SDUP(Args args = {});
Value ZB_SDDU(Args args = {});
Value ZB_SDUD(Args args = {});

// ZB_GACIRCUIT(), ZB_GABRANCH(), ZB_GARES(): where the loop is firing: the circuit name
// (0 before the loop first ran), the branch name or "No branch", the resistance name or
// "No resistance" (ZB_SYSMEM SM_FIRE_CIRCUIT, SM_FIRE_BRANCH, SM_FIRE_RES).
Value ZB_GACIRCUIT(Args args = {});
Value ZB_GABRANCH(Args args = {});
Value ZB_GARES(Args args = {});

// Accepted calls without effect: ZB_MEFIREON(), ZB_REPSTART(), ZB_REPEND(), ZB_SIC(value);
// each returns nil.
Value ZB_MEFIREON(Args args = {});
Value ZB_REPSTART(Args args = {});
Value ZB_REPEND(Args args = {});
Value ZB_SIC(Args args = {});

// The number of seconds a ZB_SLEEPT argument stands for: a number as it is; a string's
// leading decimal number (blanks, sign, digits, fraction), 0 when it holds none; 0 otherwise.
double sleep_seconds(const Value& v);

void register_mainloop_functions();

}  // namespace zb
