// The system calls the table layer writes with, replaceable so that tests can inject a failing
// write or flush. Internal to platform/dbf (and its tests).
#pragma once

#include <sys/types.h>

namespace platform::dbf::sys {

struct Calls {
  ssize_t (*pwrite)(int fd, const void* buf, size_t count, off_t offset);
  int (*fdatasync)(int fd);
};

// The calls in use (the real ones unless a test replaced them).
const Calls& calls();

// The real system calls.
Calls real_calls();

// Installs `replacement` for every later write; returns the previous set. Tests only.
Calls set_calls(const Calls& replacement);

}  // namespace platform::dbf::sys
