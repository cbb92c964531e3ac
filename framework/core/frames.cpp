#include "framework/core/frames.h"

namespace zb::detail {

constinit FrameStack frame_stack;

}  // namespace zb::detail
