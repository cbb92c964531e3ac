/*
 * Ends the process, reads the clocks, sleeps and finds the program's folder through POSIX calls
 * and Linux's /proc. The functions are independent, except that exit_process runs the hook that
 * set_exit_hook stored.
 */
#include "platform/process/process.h"

#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <ctime>
#include <thread>

namespace platform::process {
namespace {
std::function<void(int)>& exit_hook() {
  static std::function<void(int)> hook;
  return hook;
}
}  // namespace

void exit_process(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  // If the hook returns, _exit still ends the process. It skips atexit handlers and stdio
  // flushing, hence the flushes above.
  if (exit_hook()) exit_hook()(code);
  _exit(code);
}

void set_exit_hook(std::function<void(int)> hook) { exit_hook() = std::move(hook); }

DateTime now() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

double seconds_since_midnight() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  std::tm tm{};
  localtime_r(&ts.tv_sec, &tm);
  return tm.tm_hour * 3600.0 + tm.tm_min * 60.0 + tm.tm_sec + ts.tv_nsec / 1e9;
}

double monotonic_seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void pause_seconds(double seconds) {
  // Written this way round so that NaN returns too.
  if (!(seconds > 0)) return;
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

std::string program_folder() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  // readlink adds no terminator; n gives the length.
  if (n <= 0) return ".";
  std::string path(buf, static_cast<size_t>(n));
  auto slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

}  // namespace platform::process
