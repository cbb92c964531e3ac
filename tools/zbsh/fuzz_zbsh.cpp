// libFuzzer harness for the shell's evaluator: every input is run as a zbsh script, line by
// line, in one process that goes on after each error the way the interactive shell does.
// Lines that would leave the process (sockets, the shared mailbox, the endless main loop,
// files named by the script, the error log) are skipped, so a run stays in memory. `make fuzz`
// builds it with the word-mode targets (BUILD_FUZZERS) and runs it on the project's scripts;
// every build replays the committed corpus tools/zbsh/fuzz_corpus/ as part of the test suite.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "framework/core/frames.h"
#include "framework/core/globals.h"
#include "framework/core/names.h"
#include "framework/core/rterror.h"
#include "framework/core/state.h"
#include "platform/process/process.h"
#include "tools/zbsh/zbsh.h"

namespace {

struct LeftProcess {
  int code;
};

// Stems of the calls a fuzzed line may not make.
const char* const kSkipped[] = {
    "FIREON",   "VSL",          "BIND",      "CONNECT",  "SLEEP",    "SVSP",
    "L3",       "IPCLI",        "CVSER",     "ERRORSYS", "ERRORLOG", "HTML_",
    "UPLOAD",   "LOADSUBSHELL", "CVFILE",    "OVFILE",   "DBCREATE", "SYSRUN",
    "DOEVENTS", "RESTART",      "SHOWERROR", "SSAP",     "ACCEPT",   "CCONNECT",
};

bool skipped(const std::string& line) {
  const std::string up = zb::upper(line);
  for (const char* stem : kSkipped)
    if (up.find(stem) != std::string::npos) return true;
  return false;
}

std::vector<std::string>& start_globals() {
  static std::vector<std::string> names;
  return names;
}

}  // namespace

namespace {

// Starts the shell once, before the first input.
void start_once() {
  static const bool started = [] {
    zbsh::start({}, "fuzz.zb");
    zbsh::go_on_after_errors(true);
    // Every way out of the process comes back here instead.
    platform::process::set_exit_hook([](int code) { throw LeftProcess{code}; });
    std::ostringstream sink;
    zbsh::run_line("_SETERRORLOG(.F.)", 0, sink);
    // Room for what a script builds, without the fuzzer's memory limit being the finding.
    zb::size_limits() = zb::SizeLimits{1 << 20, 1 << 16};
    start_globals() = zb::global_names();
    return true;
  }();
  (void)started;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return -1;
  start_once();
  std::ostringstream out;
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  {
    zb::FrameGuard frame("MAIN");
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
      ++n;
      if (skipped(line)) continue;
      try {
        zbsh::run_line(line, n, out);
      } catch (const zbsh::ReportedError&) {
      } catch (const LeftProcess&) {
      }
      zbsh::forget_failed_run();
    }
  }
  // The next input starts from the framework's start again, with no global of this one left.
  std::vector<std::string> now = zb::global_names();
  const std::vector<std::string>& kept = start_globals();
  for (const std::string& name : now) {
    bool known = false;
    for (const std::string& k : kept) known = known || k == name;
    if (!known) zb::set_global(name, zb::Value());
  }
  try {
    zb::ZB_ON();
  } catch (const LeftProcess&) {
  }
  zbsh::forget_failed_run();
  return 0;
}
