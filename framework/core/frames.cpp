#include "framework/core/frames.h"

namespace zb::detail {

constinit std::vector<Frame> frames;

}  // namespace zb::detail
