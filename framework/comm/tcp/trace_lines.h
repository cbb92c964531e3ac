// The transport's console trace. The console belongs to the main thread; a thread that has a
// TraceRedirect in force hands its lines to the redirect's sink instead of printing them.
#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace zb::tcp {

// Prints a line break followed by `text`, or hands `text` to the calling thread's redirect.
void trace(std::string_view text);

// Prints " Error Code : " and, on the same console line, `code`. Main thread only.
void trace_error_code(int code);

// While alive, trace() on the constructing thread hands each line to `sink` instead of
// printing it. Not nestable; construct and destroy on the same thread.
class TraceRedirect {
 public:
  explicit TraceRedirect(std::function<void(std::string)> sink);
  ~TraceRedirect();
  TraceRedirect(const TraceRedirect&) = delete;
  TraceRedirect& operator=(const TraceRedirect&) = delete;

 private:
  std::function<void(std::string)> sink_;
};

}  // namespace zb::tcp
