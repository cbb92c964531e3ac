/*
 * Defines the call stack that guards share, constant-initialized before any dynamic initializer
 * runs.
 */
#include "framework/core/frames.h"

namespace zb::detail {

constinit GrowOnlyStack<Frame> frame_stack;

}  // namespace zb::detail
