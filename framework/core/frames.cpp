#include "framework/core/frames.h"

namespace zb {
namespace {
constinit std::vector<Frame> frames;

std::vector<Frame>& stack() { return frames; }
}  // namespace

const std::vector<Frame>& active_calls() { return stack(); }

FrameGuard::FrameGuard(std::string_view procedure, int line) : depth_(stack().size()) {
  Frame& f = stack().emplace_back();
  f.procedure.assign(procedure);
  f.line = line;
}

FrameGuard::~FrameGuard() {
  while (stack().size() > depth_) stack().pop_back();
}

void step_line(int line) {
  if (!stack().empty()) stack().back().line = line;
}

}  // namespace zb
