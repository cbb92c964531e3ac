#include "framework/core/frames.h"

namespace zb {
namespace {
std::vector<Frame>& stack() {
  static std::vector<Frame> s;
  return s;
}
}  // namespace

const std::vector<Frame>& active_calls() { return stack(); }

FrameGuard::FrameGuard(std::string_view procedure, int line) : depth_(stack().size()) {
  Frame& f = stack().emplace_back();
  f.procedure.assign(procedure);
  f.line = line;
}

FrameGuard::~FrameGuard() {
  if (stack().size() > depth_) stack().resize(depth_);
}

void step_line(int line) {
  if (!stack().empty()) stack().back().line = line;
}

}  // namespace zb
