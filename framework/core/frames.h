// Active calls of generated code: procedure name and current line on the generated-source
// scale. A guard pushes a frame on entry; a step marker sets the line as each visual step
// begins. Framework and platform calls push no frame. Main thread only.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace zb {

struct Frame {
  std::string procedure;  // e.g. "MYTRANSLATE"
  int line = 0;           // line being executed, 0 before the first step
};

// The stack of active calls, outermost first.
const std::vector<Frame>& active_calls();

// Pushes a frame for `procedure` for the guard's lifetime.
class FrameGuard {
 public:
  explicit FrameGuard(std::string_view procedure, int line = 0);
  ~FrameGuard();
  FrameGuard(const FrameGuard&) = delete;
  FrameGuard& operator=(const FrameGuard&) = delete;

 private:
  size_t depth_;
};

// Sets the current line of the innermost active call (the step marker). No frame: no effect.
void step_line(int line);

}  // namespace zb
