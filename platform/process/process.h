// Process-level services: ending the process, the clock.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace platform::process {

// Ends the process at once with `code` after flushing stdio. When a test has installed an exit
// hook, the hook runs instead (it normally throws to unwind the test); the call never returns.
[[noreturn]] void exit_process(int code);

// Replaces the exit action; an empty function restores the real exit. Main thread only.
void set_exit_hook(std::function<void(int)> hook);

// Local calendar date and time of day.
struct DateTime {
  int year, month, day, hour, minute, second;
};
DateTime now();

// Seconds since local midnight, with fractions.
double seconds_since_midnight();

// Monotonic seconds since an arbitrary start; unaffected by midnight or clock changes.
double monotonic_seconds();

// Suspends the calling thread for `seconds` (nothing for 0 or less); the thread uses no
// processor meanwhile. Any thread.
void pause_seconds(double seconds);

// Folder of the running program's file (no trailing slash), "." when it cannot be found.
std::string program_folder();

}  // namespace platform::process
