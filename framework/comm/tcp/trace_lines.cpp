/*
 * Routes trace lines to the console or, on a thread with a redirect, to that redirect's sink.
 */
#include "framework/comm/tcp/trace_lines.h"

#include "platform/console/console.h"

namespace zb::tcp {
namespace {

// Points into the live TraceRedirect of this thread, which is why that object must not be copied.
thread_local std::function<void(std::string)>* t_sink = nullptr;

}  // namespace

void trace(std::string_view text) {
  if (t_sink) {
    (*t_sink)(std::string(text));
    return;
  }
  platform::console::qout(text);
}

void trace_error_code(int code) {
  platform::console::qout(" Error Code : ");
  platform::console::qqout(std::to_string(code));
}

TraceRedirect::TraceRedirect(std::function<void(std::string)> sink) : sink_(std::move(sink)) {
  t_sink = &sink_;
}

TraceRedirect::~TraceRedirect() { t_sink = nullptr; }

}  // namespace zb::tcp
