/*
 * Holds the flag in a function-local static that the C++ calls and the script call NETERR share.
 */
#include "framework/errors/neterr.h"

namespace zb {
namespace {
bool& flag() {
  static bool f = false;
  return f;
}
}  // namespace

bool net_error() { return flag(); }

void set_net_error(bool on) { flag() = on; }

Value NETERR(Args args) {
  bool was = flag();
  if (arg(args, 0).is_logical()) flag() = arg(args, 0).logical();
  return Value(was);
}

}  // namespace zb
