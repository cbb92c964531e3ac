// Active calls of generated code: procedure name and current line on the generated-source
// scale. A guard pushes a frame on entry; a step marker sets the line as each visual step
// begins. Framework and platform calls push no frame. Main thread only.
#pragma once
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "framework/core/grow_stack.h"

namespace zb {

struct Frame {
  std::string_view procedure;  // e.g. "MYTRANSLATE"
  int line = 0;                // line being executed, 0 before the first step
};

namespace detail {
extern constinit GrowOnlyStack<Frame> frame_stack;
}  // namespace detail

// The stack of active calls, outermost first. Valid until a call is entered or left.
inline std::span<const Frame> active_calls() { return detail::frame_stack.view(); }

// Pushes a frame for `procedure` for the guard's lifetime. The name is not copied: it must
// outlive the guard (a literal, or the name a defined function keeps).
class FrameGuard {
 public:
  explicit FrameGuard(std::string_view procedure, int line = 0) : depth_(detail::frame_stack.live) {
    Frame& f = detail::frame_stack.push();
    f.procedure = procedure;
    f.line = line;
  }
  // A temporary string would be gone before the frame is read: such a call does not compile.
  template <typename S>
  requires(std::is_same_v<S, std::string>) FrameGuard(S&& procedure, int line = 0)
  = delete;
  ~FrameGuard() { detail::frame_stack.live = depth_; }
  FrameGuard(const FrameGuard&) = delete;
  FrameGuard& operator=(const FrameGuard&) = delete;

 private:
  size_t depth_;
};

// Sets the current line of the innermost active call (the step marker). No frame: no effect.
inline void step_line(int line) {
  GrowOnlyStack<Frame>& s = detail::frame_stack;
  if (s.live != 0) s.pool[s.live - 1].line = line;
}

}  // namespace zb
