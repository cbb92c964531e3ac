// The result of every platform call that can fail.
#pragma once

#include <string>

namespace platform {

// ok, or why not: the generic code the failure maps to for the framework (0 when the layer has
// none), the errno value of a failed system call (0 when the failure is not the system's, e.g.
// a malformed file) and a message naming the object and the reason.
struct Status {
  bool ok = true;
  int gen_code = 0;
  int os_code = 0;
  std::string message;
};

}  // namespace platform
