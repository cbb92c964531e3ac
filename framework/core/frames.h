// Active calls of generated code: procedure name and current line on the generated-source
// scale. A guard pushes a frame on entry; a step marker sets the line as each visual step
// begins. Framework and platform calls push no frame. Main thread only.
#pragma once
#include <string_view>
#include <vector>

namespace zb {

struct Frame {
  std::string_view procedure;  // e.g. "MYTRANSLATE"
  int line = 0;                // line being executed, 0 before the first step
};

namespace detail {
extern constinit std::vector<Frame> frames;
}  // namespace detail

// The stack of active calls, outermost first.
inline const std::vector<Frame>& active_calls() { return detail::frames; }

// Pushes a frame for `procedure` for the guard's lifetime. The name is not copied: it must
// outlive the guard (a literal, or the name a defined function keeps).
class FrameGuard {
 public:
  explicit FrameGuard(std::string_view procedure, int line = 0) : depth_(detail::frames.size()) {
    detail::frames.push_back({procedure, line});
  }
  ~FrameGuard() { detail::frames.resize(depth_); }
  FrameGuard(const FrameGuard&) = delete;
  FrameGuard& operator=(const FrameGuard&) = delete;

 private:
  size_t depth_;
};

// Sets the current line of the innermost active call (the step marker). No frame: no effect.
inline void step_line(int line) {
  if (!detail::frames.empty()) detail::frames.back().line = line;
}

}  // namespace zb
