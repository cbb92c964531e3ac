/*
 * Runs the three registration functions of the object layer in turn, so callers need one entry
 * point.
 */
#include "framework/objects/objects.h"

#include "framework/objects/classes.h"
#include "framework/objects/dispatch.h"
#include "framework/objects/members.h"

namespace zb {

void register_object_functions() {
  register_class_functions();
  register_member_functions();
  register_dispatch_functions();
}

}  // namespace zb
