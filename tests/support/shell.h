// Test support: running a shell command and reading what it printed.
#pragma once
#include <stdio.h>
#include <sys/wait.h>

#include <string>

namespace zb::testing {

// Runs `command` through /bin/sh; returns its standard output and sets `status` to its exit
// status (-1 when it could not be started or did not exit normally).
inline std::string run_shell(const std::string& command, int& status) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) {
    status = -1;
    return out;
  }
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int raw = ::pclose(p);
  status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return out;
}

// True when `command` exits with status 0 (its output is discarded).
inline bool shell_succeeds(const std::string& command) {
  int status = 0;
  run_shell(command + " >/dev/null 2>&1", status);
  return status == 0;
}

}  // namespace zb::testing
