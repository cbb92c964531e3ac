/*
 * Keeps one process-wide pair of write and flush pointers, which starts as the system's own.
 */
#include "platform/dbf/syscalls.h"

#include <unistd.h>

namespace platform::dbf::sys {
namespace {
Calls g_calls{&::pwrite, &::fdatasync};
}  // namespace

const Calls& calls() { return g_calls; }

Calls real_calls() { return Calls{&::pwrite, &::fdatasync}; }

Calls set_calls(const Calls& replacement) {
  const Calls old = g_calls;
  // Not synchronised: no other thread may be using the calls meanwhile.
  g_calls = replacement;
  return old;
}

}  // namespace platform::dbf::sys
